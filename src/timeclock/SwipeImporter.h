#pragma once
#include "timeclock/InterfaceConfig.h"
#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <functional>

namespace korva::platform {
class Connection;
}

// The card-swipe file import without widgets: a request in, a result out. The screens show the
// messages; the benchmark and the tests call it directly.
namespace korva::timeclock {

struct ImportRequest {
    korva::platform::Connection* connection = nullptr;
    InterfaceConfig config;  // data file, layout, description lines, flag value
    QString logFolder;       // folder of the day's error log; empty: no log
    QDateTime serverTime;    // invalid: taken from the database server
    // Progress in per cent (0-100), called now and then while the file is read and written.
    std::function<void(int percent)> progress;
    // Called once the import holds the account's swipes for writing, before it reads the stored
    // ones (a test holds two imports at this point).
    std::function<void()> locked;
    // The classic edition's import (see ClassicSwipeIntake); its test for attendance persons
    // is narrowed by personScope, a condition on hr_hi_person with its values.
    bool classic = false;
    QString personScope;
    QVariantList personScopeParams;
};

struct ImportResult {
    enum Outcome {
        Imported,            // committed (possibly with rejected lines)
        NoAttendancePersons, // nobody takes attendance
        NoFileOrLayout,      // settings without data file or layout
        BadLayout,           // the layout string cannot be read
        FileMissing,         // no such file
        FileUnreadable,      // not a regular file, not readable, or a read error midway
        NotText,             // binary data
        EmptyFile,           // no line at all
        NoData,              // no data line (blank and description lines only)
        Failed,              // a database step failed: nothing written
    };
    Outcome outcome = Failed;
    bool busy = false;         // Failed: another clerk's write kept this one waiting too long
    qint64 lines = 0;          // data lines read (not blank, not a description)
    qint64 inserted = 0;       // raw swipes written (one per holder of the card)
    qint64 replaced = 0;       // hand swipes (bEffect 0) deleted because an inserted swipe replaces them
    qint64 alreadyStored = 0;  // swipes whose card, minute and person were stored already
    qint64 repeats = 0;        // the same card and minute again in the file
    qint64 mergedAway = 0;     // dropped by the minimum swipe distance
    qint64 flagSkipped = 0;    // lines with another attendance flag (not logged)
    qint64 unknownCard = 0;    // rejected: no attendance person holds the card
    qint64 sealed = 0;         // rejected: inside a sealed period (the last sealed day included)
    qint64 badTime = 0;        // rejected: no readable date and time
    qint64 otherError = 0;     // rejected: anything else (an overlong line)
    qint64 rejected() const { return unknownCard + sealed + badTime + otherError; }
    QDateTime serverTime;
    QString logPath;
    bool logFailed = false;    // some log line could not be written (the import stands)
    QString logError;
    QString error;             // what failed, for the developer
    bool ok() const { return outcome == Imported; }
};

ImportResult ImportSwipeFile(const ImportRequest& request);

// Attendance persons in the register (rCheckInFlag 1, bTakeTm 1).
qint64 CountAttendancePersons(korva::platform::Connection& conn);
// The database server's clock ("select getdate()"); this machine's clock for the embedded file.
QDateTime ServerTime(korva::platform::Connection& conn);
// The minimum swipe distance in minutes ('SignTimeSpace'); 0 when absent or unreadable.
int SignTimeSpace(korva::platform::Connection& conn);
// Last day of the latest sealed period; invalid when none is sealed.
QDate SealedEndDate(korva::platform::Connection& conn);

} // namespace korva::timeclock
