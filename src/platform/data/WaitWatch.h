#pragma once
#include <QtGlobal>
#include <functional>

namespace korva::platform {

// Marks a place where this thread may wait for another session (a statement, a loop asking for
// a lock). Marks nest; the outermost counts. When the database says the statement waits
// (waiting()), the wait cursor shows until the outermost mark ends, whichever screen, dialog or
// command the statement serves. Tests watch what the clerk sees while a mark lasts.
class WaitMark {
public:
    WaitMark();
    ~WaitMark();
    WaitMark(const WaitMark&) = delete;
    WaitMark& operator=(const WaitMark&) = delete;

private:
    bool m_counted = false;
    bool m_outer = false;
};

// Called where this thread starts waiting for another session's lock, inside a mark: the wait
// cursor on (on the window system's thread), kept to the end of the outermost mark. Outside
// every mark it does nothing.
void waiting();

// Tests: watches the marks of the calling thread. probe runs on that thread as each outermost
// mark begins and again when its statement starts waiting (the thread does nothing else until
// the mark ends); its answer is published with the mark's serial for watchedWait(), which any
// thread may call. An empty probe stops watching.
void watchWaits(std::function<int()> probe);

struct WatchedWait {
    quint64 serial = 0;   // 0: the watched thread is in no mark
    qint64 startedMs = 0; // on a monotonic clock (QDeadlineTimer::current)
    int probe = 0;
    // The database said the statement waits (waiting()): the probe is the one taken then.
    bool waiting = false;
};
WatchedWait watchedWait();

// On the watched thread: the mark it is in, or the last one it left (ended 0 while it lasts).
struct LastWait {
    quint64 serial = 0;
    qint64 startedMs = 0;
    qint64 endedMs = 0;
};
LastWait lastWaitMark();

} // namespace korva::platform
