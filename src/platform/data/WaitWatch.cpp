#include "platform/data/WaitWatch.h"
#include "platform/controls/WaitCursor.h"
#include <QDeadlineTimer>
#include <atomic>
#include <optional>

namespace korva::platform {

namespace {
thread_local int t_depth = 0;
// The wait cursor a waiting statement put up, taken down as its outermost mark ends.
thread_local std::optional<WaitCursor> t_cursor;

thread_local bool t_watched = false;
thread_local std::function<int()> t_probe;
thread_local int t_watchedDepth = 0;
thread_local LastWait t_last;

std::atomic<quint64> s_nextSerial{1};
// The watched thread's current mark: serial written last on begin, cleared first on end, so a
// reader that sees the same serial before and after reading the rest read one mark's values.
std::atomic<quint64> s_serial{0};
std::atomic<qint64> s_started{0};
// The probe's answer, with kWaiting once the statement waits.
std::atomic<int> s_probe{0};
constexpr int kWaiting = 1 << 16;

qint64 nowMs() {
    return QDeadlineTimer::current().deadline();
}
} // namespace

WaitMark::WaitMark() {
    ++t_depth;
    if (!t_watched)
        return;
    m_counted = true;
    if (t_watchedDepth++ > 0)
        return;
    m_outer = true;
    t_last = {s_nextSerial.fetch_add(1), 0, 0};
    s_probe.store(t_probe ? t_probe() : 0);
    t_last.startedMs = nowMs();
    s_started.store(t_last.startedMs);
    s_serial.store(t_last.serial);
}

WaitMark::~WaitMark() {
    if (--t_depth == 0)
        t_cursor.reset();
    if (!m_counted || !t_watched)
        return;
    --t_watchedDepth;
    if (!m_outer)
        return;
    s_serial.store(0);
    t_last.endedMs = nowMs();
}

void waiting() {
    if (t_depth == 0)
        return;
    if (!t_cursor)
        t_cursor.emplace();
    if (t_watched && t_watchedDepth > 0 && t_probe)
        s_probe.store(t_probe() | kWaiting);
}

void watchWaits(std::function<int()> probe) {
    t_watched = static_cast<bool>(probe);
    t_probe = std::move(probe);
    t_watchedDepth = 0;
    t_last = {};
    s_serial.store(0);
}

WatchedWait watchedWait() {
    WatchedWait w;
    const quint64 before = s_serial.load();
    if (before == 0)
        return w;
    w.startedMs = s_started.load();
    const int probe = s_probe.load();
    if (s_serial.load() != before)
        return {};
    w.serial = before;
    w.probe = probe & ~kWaiting;
    w.waiting = (probe & kWaiting) != 0;
    return w;
}

LastWait lastWaitMark() {
    return t_last;
}

} // namespace korva::platform
