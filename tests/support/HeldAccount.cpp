/*
 * Measures how a clerk's command waits on a held account, and runs tables of such commands.
 * ClerkWaitWatch gathers from two sides: a sampler thread counts looks at the cursor per
 * statement, while the busy observer records the length of each wait that ended busy. Both maps
 * are keyed by the wait's serial and filled under one mutex; the totals join them, so samples of
 * statements that did not end busy are left out. runBusyWriters prepares a screen, runs the act
 * under the hold, stops the watch, then compares messages and stored data.
 */
#include "HeldAccount.h"
#include "host/LibraryState.h"
#include "platform/data/StatementError.h"
#include "platform/data/WaitWatch.h"
#include "platform/services/Edition.h"
#include <QCursor>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <chrono>

namespace korva::test {

QString busyAfter(const QString& lead) {
    return lead + QLatin1Char('\n') + platform::busyText();
}

ClerkWaitWatch::ClerkWaitWatch() {
    // The probe gives 1 only for an override cursor of the wait shape; having no override cursor
    // counts as 0.
    platform::watchWaits([] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor && cursor->shape() == Qt::WaitCursor ? 1 : 0;
    });
    platform::setBusyObserver([this] {
        const platform::LastWait w = platform::lastWaitMark();
        const qint64 now = QDeadlineTimer::current().deadline();
        const std::lock_guard lock(m_mutex);
        // Told at once as the statement fails: a mark that ended a while ago was not this wait's.
        if (w.serial == 0 || (w.endedMs != 0 && now - w.endedMs > 50)) {
            ++m_unwatched;
            return;
        }
        // A wait still running has endedMs 0 and is measured up to now. One started at 1000 and
        // ended at 1300 gives 300 ms, even if this runs at 1320.
        m_waits[w.serial] = (w.endedMs ? w.endedMs : now) - w.startedMs;
    });
    m_sampler = std::thread([this] {
        while (!m_stop.load()) {
            if (const platform::WatchedWait w = platform::watchedWait(); w.serial != 0) {
                const std::lock_guard lock(m_mutex);
                // A serial seen for the first time starts with zero counts. They start over when
                // waiting first turns true: after 5 looks at a running statement, the first
                // waiting look leaves taken at 1.
                Samples& s = m_samples[w.serial];
                // The statement ran until the database said it waits: the wait is from there.
                if (w.waiting && !s.waiting)
                    s = {0, 0, true};
                ++s.taken;
                s.bare += w.probe == 1 ? 0 : 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

// The destructor calls this again, hence the flag: joining the thread a second time would throw.
// The observer captures this, so it has to be cleared before the watch is gone.
void ClerkWaitWatch::stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    m_stop.store(true);
    m_sampler.join();
    platform::setBusyObserver({});
    platform::watchWaits({});
}

// A wait that the sampler missed between two looks has no entry in m_samples and adds nothing.
int ClerkWaitWatch::samples() const {
    const std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& [mark, length] : m_waits)
        if (auto it = m_samples.find(mark); it != m_samples.end())
            n += it->second.taken;
    return n;
}

int ClerkWaitWatch::bareSamples() const {
    const std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& [mark, length] : m_waits)
        if (auto it = m_samples.find(mark); it != m_samples.end())
            n += it->second.bare;
    return n;
}

qint64 ClerkWaitWatch::waitedMs() const {
    const std::lock_guard lock(m_mutex);
    qint64 total = 0;
    for (const auto& [mark, length] : m_waits)
        total += length;
    return total;
}

void ClerkWaitWatch::expectWaitUnderTheCursor(int bounds) const {
    EXPECT_GT(waits() + m_unwatched, 0) << "no statement met the hold";
    EXPECT_EQ(m_unwatched, 0) << "a wait where no mark tells it";
    EXPECT_GT(samples(), 0) << "no sample taken during the wait";
    EXPECT_EQ(bareSamples(), 0) << "waited under the plain arrow: " << bareSamples() << " of " << samples()
                                << " samples";
    // With a bound of 300 ms, bounds 1 allows 300 + 150 = 450 ms in all, and bounds 2 allows 750
    // ms.
    const int bound = host::sessionConnection().busyTimeoutMs();
    EXPECT_LE(waitedMs(), bound * bounds + bound / 2) << "waited " << waits() << " times, " << waitedMs()
                                                      << " ms in all, for a bound of " << bound << " ms";
}

namespace {
// Also false when the account cannot be opened; the row then runs instead of being skipped.
bool isPostgres(const QString& account) {
    platform::Connection c;
    return c.open(account) && c.isPostgres();
}
} // namespace

void runBusyWriters(const std::vector<BusyWriter>& rows, const QString& account,
                    platform::ScriptedMessageBox& msg,
                    const std::function<QVariant(const QString&)>& scalar) {
    for (const BusyWriter& row : rows) {
        if (!row.pgMeetsIt && isPostgres(account))
            continue;
        for (platform::Edition edition : row.editions) {
        SCOPED_TRACE(std::string(row.command) + " -> " + row.writer +
                     (edition == platform::Edition::Classic ? " (classic)" : " (korva)"));
        platform::setEdition(edition);
        msg.clear();
        const std::function<void()> act = row.prepare();
        ASSERT_TRUE(act) << "the screen could not be made ready";
        ASSERT_TRUE(msg.shown().empty()) << msg.lastPrompt().toStdString();
        // Read before the hold is taken, since under it this read could have to wait too.
        const QVariant before = scalar(row.written);
        // The clerk waits once, under the wait cursor all the time, then reads why.
        ClerkWaitWatch watch;
        if (row.holdsItself) {
            act();
        } else {
            // The hold ends with this block: its destructor rolls back, and the reads and second
            // save below need the account free.
            HeldAccount held(account, row.pgTables);
            ASSERT_TRUE(held.held()) << held.error().toStdString();
            act();
        }
        watch.stop();
        watch.expectWaitUnderTheCursor(row.bounds);
        // Every message the clerk read says so, and at least one did (questions answered on the
        // way are the command's own).
        QStringList said;
        for (const platform::ScriptedMessageBox::Shown& box : msg.shown())
            if ((box.buttons & 0x7) == 0)
                said << box.prompt;
        EXPECT_FALSE(said.isEmpty()) << "a failure shown as nothing";
        for (const QString& s : said)
            EXPECT_EQ(s.toStdString(), row.expected.toStdString()) << said.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(scalar(row.written), before) << "written while held: " << row.written.toStdString();
        if (row.after)
            row.after();
        if (row.savedAgain.isValid()) {
            msg.clear();
            (row.saveAgain ? row.saveAgain : act)();
            EXPECT_TRUE(msg.shown().empty()) << "saved again: " << msg.lastPrompt().toStdString();
            // Numbers compare as doubles, so an expected int 5 matches a stored 5.0; other types
            // compare as text.
            const QVariant now = scalar(row.written);
            if (row.savedAgain.typeId() == QMetaType::Double || row.savedAgain.typeId() == QMetaType::Int)
                EXPECT_DOUBLE_EQ(now.toDouble(), row.savedAgain.toDouble())
                    << "saved again: " << row.written.toStdString();
            else
                EXPECT_EQ(now.toString().toStdString(), row.savedAgain.toString().toStdString())
                    << "saved again: " << row.written.toStdString();
        }
        }
    }
    platform::setEdition(platform::Edition::Korva);
}

} // namespace korva::test
