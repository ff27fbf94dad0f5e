#pragma once
#include <QtGlobal>
#include <functional>

namespace korva::platform {

// Marks a place where this thread may wait for another session (a statement, a loop asking for
// a lock): tests watch what the clerk sees while it lasts. Marks nest; the outermost counts.
// Nothing but a thread-local test when nobody watches.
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

// Tests: watches the marks of the calling thread. probe runs on that thread as each outermost
// mark begins (the thread does nothing else until the mark ends); its answer is published with
// the mark's serial for watchedWait(), which any thread may call. An empty probe stops watching.
void watchWaits(std::function<int()> probe);

struct WatchedWait {
    quint64 serial = 0;   // 0: the watched thread is in no mark
    qint64 startedMs = 0; // on a monotonic clock (QDeadlineTimer::current)
    int probe = 0;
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
