#pragma once
#include "shifts/ShiftTimes.h"
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>
#include <vector>

namespace korva::platform {
class Connection;
}

// Class teams (hr_tm_DutyClass): a rotation of default shift classes, each running a cycle of
// days, with a rest-day type and up to ten deduction segments. The checks run on plain values;
// the save and the delete write through the settings engine, each with its guards in the same
// transaction as its write. No widget here: the class team screen stands on it.
namespace korva::shifts {

// ---- Checks on plain values ----

// One default shift class of a rotation and its stored union swipe window.
struct RotationEntry {
    QString code;
    SwipeWindow window;
};

// The rotation (in order, closed into a cycle) may be scheduled day after day: the window of
// each shift class ends at least a minute before the window of the next one starts on the
// following day; after the rest pseudo-shift the next shift class starts `cycle` days later.
// With one shift class, or a cycle above 1, no shift class may have a window of a day or more.
// A shift class (other than rest) without a readable window refuses the rotation.
bool CheckContinuousScheduling(const std::vector<RotationEntry>& rotation, int cycle);

// False when the rotation is the rest pseudo-shift alone.
bool CheckNotOnlyRest(const QStringList& rotationCodes);

// A deduction segment: times of day; one whose begin is not before its end runs past midnight.
struct SegmentSpan {
    QString code;
    QTime begin;
    QTime end;
};
// True when the segment conflicts with none of the chosen ones (itself, by code, excepted):
// a shared boundary conflicts, so does any overlap, across midnight included.
bool CheckTimeUselessConflict(const SegmentSpan& segment, const std::vector<SegmentSpan>& chosen);

// At most this many deduction segments per class team.
constexpr int kMaxTeamSegments = 10;

enum class TeamFocus { None, EdtCode, EdtName, EdtPeriod, LstClass, LstTimeUseless };
struct TeamRefusal {
    QString message;
    TeamFocus focus = TeamFocus::None;
};

// Code, name and, with two or more shift classes chosen, the cycle.
std::optional<TeamRefusal> CheckTeamInput(const QString& code, const QString& name, int selectedShifts,
                                          const QString& cycleText);

// ---- The record ----

struct ClassTeam {
    QString code;         // cCode
    QString name;         // vName
    QStringList rotation; // vDefaultBc, shift codes in rotation order
    int cycle = 0;        // iShiftCycle
    QString restType;     // cRestType
    QStringList segments; // vTimeUseless, segment codes
};

// The class team of that code; nullopt when there is none. Throws DbError.
std::optional<ClassTeam> LoadClassTeam(platform::Connection& c, const QString& code);

// The editor of a class team as the screen holds it: the chosen list entries by their names.
struct TeamInput {
    int editMode = 1;         // 1 add, 2 modify
    QString code;             // EdtCode as typed
    QString name;             // EdtName
    QStringList shiftNames;   // selected LstClass entries, top to bottom
    QString cycleText;        // EdtPeriod
    QStringList segmentNames; // selected LstTimeUseless entries, top to bottom
    QString restTypeName;     // CmbRestDayType, empty when nothing is chosen
    QString teamKey;          // modify: key of the selected TvwTeam node ("r" + code)
};

enum class TeamSaveResult {
    Saved,   // written
    Refused, // a check refused; nothing written, the edit goes on
    Failed,  // the write failed; nothing written, the edit goes on
    Gone,    // modify: the class team no longer exists
};

// Every check of the save in its order, then the uniqueness tests and the write in one
// transaction. Every refusal or failure has been shown when it returns; refusal (when given)
// names the control for the focus. With one shift class the cycle is stored as 0.
TeamSaveResult SaveClassTeam(const TeamInput& input, TeamRefusal* refusal = nullptr);

// Deletes the class team unless a person names it, checked in the same transaction as the
// delete. The refusal or failure message, empty when deleted.
QString DeleteClassTeam(const QString& code);

// Deletes a shift class (its periods with it) unless the schedule, a rule or a class team
// uses it, checked in the same transaction as the delete. The refusal or failure message,
// empty when deleted. categoryCode is the shift's category (tree key "r" + category + code).
QString DeleteShiftClass(const QString& categoryCode, const QString& code);

} // namespace korva::shifts
