/*
 * Takes one time-clock file from settings to stored swipes and holds the small database queries
 * the import needs. ImportSwipeFile checks the settings, prepares one of two intakes, cuts the
 * file line by line and hands each card and minute to that intake, whose write step ends the
 * import. The intakes hold a reference to the same ImportResult, so counters, outcome and error
 * gather there and an early return hands back what was set so far. The order is fixed: prepare,
 * open the log, add lines, write, finish the log.
 */
#include "timeclock/SwipeImporter.h"
#include "host/Messages.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/services/Clock.h"
#include "procedures/ComputeInputs.h"
#include "timeclock/ClassicSwipeIntake.h"
#include "timeclock/FileLayout.h"
#include "timeclock/SwipeIntake.h"
#include "timeclock/SwipeLine.h"
#include <QFile>
#include <QFileInfo>
#include <algorithm>

using korva::platform::Connection;
using korva::platform::DbError;

namespace korva::timeclock {

qint64 CountAttendancePersons(Connection& conn) {
    return conn.scalar(QStringLiteral("SELECT count(*) FROM hr_hi_person WHERE rCheckInFlag = 1 AND bTakeTm = 1"))
        .toLongLong();
}

QDateTime ServerTime(Connection& conn) {
    if (!conn.isPostgres())
        return korva::platform::Clock::now();
    // LOCALTIMESTAMP(0) has no zone and is rounded to whole seconds; an unreadable answer falls
    // back to this machine's clock.
    const QDateTime t = korva::platform::dateTimeFromDb(
        conn.scalar(QStringLiteral("SELECT to_char(LOCALTIMESTAMP(0), 'YYYY-MM-DD HH24:MI:SS') AS now")));
    return t.isValid() ? t : korva::platform::Clock::now();
}

int SignTimeSpace(Connection& conn) {
    const QVariant v =
        conn.scalar(QStringLiteral("SELECT vvalue FROM hr_tm_Parameters WHERE ccode = 'SignTimeSpace'"));
    bool ok = false;
    // " 5 " gives 5, while "2.5", "-3" and a missing row all give 0.
    const int n = v.toString().trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// SwipeIntake asks twice: in prepare, to refuse sealed swipes while reading, and in write under
// its transaction, to catch a period sealed in between.
QDate SealedEndDate(Connection& conn) {
    // Inside a write the periods stay locked against sealing until it ends (a seal in flight is
    // waited for, then read).
    if (conn.transactionDepth() > 0)
        procedures::loadSealedDates(conn);
    // With no sealed period max() yields NULL, hence an invalid date, which callers must test
    // before adding days to it.
    return korva::platform::dateFromDb(
        conn.scalar(QStringLiteral("SELECT max(dEndDate) AS dEndDate FROM hr_tm_Period WHERE bSeal = 1")));
}

ImportResult ImportSwipeFile(const ImportRequest& req) {
    ImportResult r;
    if (!req.connection || !req.connection->isOpen()) {
        r.error = QStringLiteral("no open connection");
        return r;
    }
    Connection& conn = *req.connection;
    const InterfaceConfig& cfg = req.config;
    auto report = [&](int percent) {
        if (req.progress)
            req.progress(std::clamp(percent, 0, 100));
    };

    if (cfg.KqFileName.trimmed().isEmpty() || cfg.FileFormat.trimmed().isEmpty()) {
        r.outcome = ImportResult::NoFileOrLayout;
        return r;
    }
    const LayoutParse layout = ParseFileFormat(cfg.FileFormat);
    if (!layout.ok()) {
        r.outcome = ImportResult::BadLayout;
        return r;
    }
    const LineLayout cutter = LineLayout::compile(layout.items, cfg.FlagValue);

    // Both intakes are built but only the chosen one is prepared and fed.
    SwipeIntake intake(conn, r);
    ClassicSwipeIntake classic(conn, r);
    if (req.classic ? !classic.prepare(req.serverTime, req.personScope, req.personScopeParams)
                    : !intake.prepare(req.serverTime))
        return r;

    const QFileInfo info(cfg.KqFileName);
    if (!info.exists()) {
        r.outcome = ImportResult::FileMissing;
        r.error = QStringLiteral("no such file");
        return r;
    }
    // Opening a named pipe waits for a writer and a device may never end: only a regular file
    // (or a link to one) is read.
    if (!info.isFile()) {
        r.outcome = ImportResult::FileUnreadable;
        r.error = QStringLiteral("not a regular file");
        return r;
    }
    QFile file(cfg.KqFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        r.outcome = ImportResult::FileUnreadable;
        r.error = file.errorString();
        return r;
    }
    const qint64 fileSize = file.size();
    if (fileSize == 0) {
        r.outcome = ImportResult::EmptyFile;
        return r;
    }
    SwipeFileLines lines(file);
    if (lines.looksBinary()) {
        r.outcome = ImportResult::NotText;
        return r;
    }
    // Opened after the file tests, so a missing or binary file sets no log path, and before the
    // first line, since rejections are logged as they occur. The log's day comes from the server
    // time that prepare stored.
    if (!req.classic)
        intake.openLog(req.logFolder);

    auto process = [&](const QString& text, bool overlong) {
        ++r.lines;
        const QStringView line = TrimBlanks(text);
        if (req.classic) {
            if (overlong)
                return classic.rejectOther();
            const CutLine cut = CutSwipeLine(line, cutter);
            if (!cut.flagMatches) {
                ++r.flagSkipped;
                return;
            }
            if (!cut.timeValid && classic.known(cut.card))
                return classic.rejectBadTime();
            return classic.add(cut.card, cut.minute);
        }
        if (overlong)
            return intake.rejectOther(line);
        const CutLine cut = CutSwipeLine(line, cutter);
        if (!cut.flagMatches) {
            ++r.flagSkipped;
            return;
        }
        // An unknown card is the line's first fault, before a bad time.
        if (!cut.timeValid && intake.known(cut.card))
            return intake.rejectBadTime(line);
        // May be reached with an invalid time, but only for an unknown card, which add rejects
        // before it looks at the minute.
        intake.add(cut.card, cut.minute, line);
    };

    QString line, pending;
    bool overlong = false, pendingOverlong = false, havePending = false, firstSeen = false;
    qint64 fileLines = 0;
    while (lines.next(line, overlong)) {
        ++fileLines;
        // Every 65,536 lines; reading fills 0 to 60 per cent, so half the bytes give 30. The
        // division relies on the empty-file return above.
        if ((fileLines & 0xFFFF) == 0)
            report(static_cast<int>(lines.bytesRead() * 60 / fileSize));
        if (TrimBlanks(line).isEmpty())
            continue; // blank lines are no data, wherever they stand
        if (!firstSeen) {
            firstSeen = true;
            if (cfg.DesFirst)
                continue;
        }
        if (!cfg.DesEnd) {
            process(line, overlong);
            continue;
        }
        // The last line may be a description: hold each line back until the next one comes.
        if (havePending)
            process(pending, pendingOverlong);
        // The line still held when the loop ends is the closing description and is dropped. With
        // DesFirst and DesEnd set, four lines H, A, B, F process only A and B.
        pending = line;
        pendingOverlong = overlong;
        havePending = true;
    }
    // The loop also ends on a read error, so this test must precede the write, or half a file
    // would be imported as whole.
    if (lines.readError()) {
        r.outcome = ImportResult::FileUnreadable;
        r.error = file.errorString();
        return r;
    }
    file.close();
    if (fileLines == 0) {
        r.outcome = ImportResult::EmptyFile;
        return r;
    }
    // Lines skipped for their flag count in r.lines, so a file holding only those still goes on to
    // the write.
    if (r.lines == 0) {
        r.outcome = ImportResult::NoData;
        return r;
    }
    report(60);

    if (req.classic) {
        classic.write(req.progress, req.locked); // the outcome is in r
        return r;
    }
    if (!intake.write(req.progress, req.locked))
        return r;
    // Reached only after the commit, so a failed write leaves the log without its closing summary.
    intake.finishLog();
    return r;
}

} // namespace korva::timeclock
