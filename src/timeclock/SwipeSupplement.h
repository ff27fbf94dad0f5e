#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <vector>

namespace korva::platform {
class Connection;
}

// Supplementary swipes by hand, without widgets: from the schedule (one swipe at the on and one
// at the off time of every shift period of each scheduled day) or one typed date and time for
// every person. Rows are written through SwipeRepository in one transaction.
namespace korva::timeclock {

struct SupplementPerson {
    QString code, card, name;
};

struct SupplementRequest {
    enum class Mode { FromSchedule, Typed };
    Mode mode = Mode::FromSchedule;
    std::vector<SupplementPerson> persons;
    QDate start, end; // from the schedule: the duty dates, both included
    QDate date;       // typed: the swipe's date
    QTime time;       // typed: its time; the seconds are dropped unless kept
    bool keepSeconds = false;
    QString remark;   // trimmed before it is written
    QString reasonCode;
    QString operatorId;
    QDateTime serverTime; // invalid: read from the database server
};

struct SupplementResult {
    enum class Outcome { Written, NoPersons, Sealed, BadOrder, BadRemark, Failed };
    Outcome outcome = Outcome::Written;
    int inserted = 0;
    int skipped = 0; // already stored for that person, card and minute (or twice in the run)
    QString error;   // the database's text, for the log
    bool ok() const { return outcome == Outcome::Written; }
};

// Checks (sealed span or date, start after end, a remark no database stores exactly) and writes.
// Nothing is written unless all is.
SupplementResult SupplementSwipes(korva::platform::Connection& conn, const SupplementRequest& request);

// The persons of a work table with cPsn_Num, cPsn_Name and vCardNo, in code order. Throws DbError.
std::vector<SupplementPerson> SupplementPersonsOfTable(korva::platform::Connection& conn, const QString& table);
// Attendance persons by code with their cards and names, in code order. Throws DbError.
std::vector<SupplementPerson> SupplementPersonsByCode(korva::platform::Connection& conn, const QStringList& codes);

} // namespace korva::timeclock
