#pragma once
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace korva::platform {
class Connection;
}

// The automatic run without widgets: who gets which shift on which date of a range, from the
// class teams' rotations and the rules' default shifts, and the one transaction that writes it.
namespace korva::scheduling {

using platform::Connection;

constexpr int AutoMaxDays = 99;

// A class team's rotation: its shift codes in turn, each held for `cycle` working days.
struct Rotation {
    QStringList shifts; // the trimmed vDefaultBc split on blanks
    int cycle = 1;      // iShiftCycle; Null, 0 or less count as 1
    // Rotation days on offer (n x c); 0 without shifts.
    int days() const { return static_cast<int>(shifts.size()) * cycle; }
    // The shift of the k-th working date (from 0) of a team started on rotation day `start`
    // (from 1); rest dates are not counted.
    QString shiftOn(int start, int k) const;
    static Rotation parse(const QString& defaultBc, const QVariant& shiftCycle);
};

struct RotationTeam {
    QString code, restType;
    Rotation rotation;
};

// A person of the scheduling person table.
struct RotationPerson {
    QString code, name, deptCode;
    QString team;        // trimmed; blank counts as none
    QString rule;        // trimmed rtbmRule
    QString defaultDuty; // of the person's rule (rule '00' when none)
    QString restType;    // of the person's rule
};

struct RotationInput {
    QDate from, to;
    std::vector<RotationPerson> persons;
    QHash<QString, RotationTeam> teams;    // every class team on file, by code
    QSet<QString> rules;                   // every rule code on file
    QHash<QString, QSet<QDate>> restDates; // by rest-day type, inside the range
};
// Reads the persons of the scheduling person table (in its order), the class teams, the rules
// and the rest dates of the range. Throws DbError.
RotationInput ReadRotationInput(Connection& c, const QString& personsTable, const QDate& from, const QDate& to);

struct LeftOutPerson {
    QString code, name, reason;
};

struct RotationPlan {
    struct Row {
        int person = 0; // index into RotationInput::persons
        QDate date;
        QString dutyCode;
    };
    std::vector<Row> rows;
    std::vector<int> written;           // persons whose range is rewritten, in input order
    std::vector<LeftOutPerson> leftOut; // persons whose rows stay as they were
};

// Teams of persons that will be rotated, in code order: each needs a start day.
std::vector<RotationTeam> TeamsToStart(const RotationInput& input);
// The persons that will be written and the ones left out with the reason (no start day needed).
RotationPlan PlanPersons(const RotationInput& input);
// The rows: a member of a team works its rotation from the team's start day (1 when not given)
// on the dates that are no rest dates of the team's type; a person without team works the
// rule's default shift on the dates that are no rest dates of the rule's type.
RotationPlan PlanRotation(const RotationInput& input, const QHash<QString, int>& startDays);

struct RotationResult {
    enum Outcome { Written, Conflict, RestDaysFailed, Sealed, Failed } outcome = Failed;
    int rows = 0; // rotation and default-shift rows (rest rows not counted)
};
// One transaction: the asked overtime deleted, the range of the written persons deleted, the
// rows inserted, the shift-overlap check, the rest rows; a conflict or any failure rolls all of
// it back. The day-result defaults must be loaded. RestDaysFailed: the rest rows failed and
// have said so. Sealed: a day of the range is sealed, nothing was written.
// writtenTable is MakeWrittenPersonsTable's.
RotationResult WriteRotation(Connection& c, const RotationInput& input, const RotationPlan& plan,
                             const QString& writtenTable, const std::vector<qint64>& overtimeToDelete = {});

// A work table (cpsn_num, cPsn_Name, cDepCode) of the plan's written persons. Throws DbError.
QString MakeWrittenPersonsTable(Connection& c, const RotationInput& input, const RotationPlan& plan);
// Some row of the table's persons lies in the range. Throws DbError.
bool HasRowsInRange(Connection& c, const QString& personsTable, const QDate& from, const QDate& to);

// The closing note naming the persons left out; "" when there are none.
QString LeftOutMessage(const std::vector<LeftOutPerson>& leftOut);

} // namespace korva::scheduling
