#pragma once
#include "host/IDayResultWindow.h"
#include <QStringList>

namespace korva::platform {
class Connection;
}

namespace korva::daily {

// Makes a connection-private work table of person codes (one column cPsn_num) and writes each
// code once, in one transaction; its name. Throws DbError (nothing is left made).
QString SavePickedPersons(platform::Connection& conn, const QStringList& codes);

struct SurplusOvertimeWrite {
    bool ok = false;
    QString message; // the refusal, for the clerk
    QString reason;  // a database failure, for the log
    int written = 0;
    QDate date; // the overtime date written
};

// One overtime record per person of the work table, all with the entry's date, times and hours,
// laid out by its compute type (2 to 5; any other writes nothing), in one transaction. A window
// that conflicts with a person's shift or overtime window, saved meanwhile too, is refused with
// the overtime entry's message and nothing is written.
SurplusOvertimeWrite WriteSurplusOvertime(platform::Connection& conn, const QString& personTable,
                                          const host::SurplusOvertimeEntry& entry);

} // namespace korva::daily
