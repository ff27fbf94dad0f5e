#pragma once
#include "shifts/ShiftTimes.h"
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>
#include <vector>

// Checking and saving a shift class as the shift class editor holds it: the rules without the
// screen. The screen fills a DutyInput from its controls, calls SaveDuty and puts the focus
// where a refusal says; every message goes through the information box.
namespace korva::shifts {

// One period frame of the editor. Offsets are list indexes: 0 前一天, 1 当天, 2 后一天.
struct PeriodInput {
    QTime onTime;      // DTPStartTime
    int onIndex = 1;   // CmbStart
    QTime offTime;     // DTPOverTime
    int offIndex = 1;  // CmbEnd
    QTime swipeBegin;  // DTPStartCard
    QTime swipeEnd;    // DTPOverCard
    QString noSwipe;   // EdtZeroCard  -> nAbsent0
    QString oneSwipe;  // EdtOneCard   -> nAbsent1
    QString maxLate;   // EdtMaxLate   -> nMaxDelay
    QString lateTime;  // EdtLateTime  -> nAbsent3
    QString maxQuit;   // EdtMaxQuit   -> nMaxLeave
    QString quitTime;  // EdtQuitTime  -> nAbsent2
};

enum DutyEditMode { DutyBrowse = 0, DutyAdd = 1, DutyModify = 2 };

// The shift fields and the used periods (1 to 3; period 1 always, 2 and 3 when ticked).
struct DutyInput {
    int editMode = DutyAdd;
    int timeType = 0;         // 0 normal, 1 temporary
    QString code;             // EdtCode
    QString name;             // EdtName
    QString categoryKey;      // key of the selected tree node: "r" + category (+ shift code)
    QString manHours;         // EdtTime
    bool reCount = false;     // ChkReCount
    bool delay = false;       // ChkDelay
    QString overtimeType;     // CmbType: the selected item's name, empty when none
    QTime overtimeStart;      // DTPStart
    QTime overtimeEnd;        // DTPEnd
    std::vector<PeriodInput> periods;
};

// The control a refusal puts the focus on; period is the frame (1 to 3) for frame controls.
enum class DutyControl {
    None, EdtZeroCard, EdtOneCard, EdtMaxLate, EdtLateTime, EdtMaxQuit, EdtQuitTime, CmbStart,
    EdtCode, EdtName, EdtTime, CmbType, DTPStart, DTPEnd, DTPStartCard
};
struct DutyRefusal {
    QString message;
    DutyControl focus = DutyControl::None;
    int period = 0;
};

// The absence unit (time unit 5) as the period checks apply it.
struct AbsenceUnit {
    bool useMinimum = false; // bUseMinValue
    double minimum = 0;      // nMinValue
    int unit = 2;            // iUnit: 1 day, else hour
};

// A period row of the editor's hidden grid SGrdTimePeriod (no header row): 0 number,
// 1 on time, 2 off time, 3 on day, 4 off day, 5 swipe begin, 6 swipe end, 7 no-swipe absence,
// 8 one-swipe absence, 9 maximum lateness, 10 lateness absence, 11 maximum early leave,
// 12 early-leave absence, 13 rest time. Times "HH:mm:ss", days "前一天"/"当天"/"后一天".
using PeriodRow = QStringList;

// Input checks of the six boxes of frame i; nullopt when they pass. A box that holds no number
// is refused with the save's general failure text.
std::optional<DutyRefusal> CheckPeriodInput(const PeriodInput& p, int i, const AbsenceUnit& unit);
// Period i's on instant must be later than period i-1's by at least a second (i is 2 or 3).
std::optional<DutyRefusal> CheckPeriodOrder(const PeriodInput& previous, const PeriodInput& p, int i);
// On before off, a swipe window of at most a day, then the overlap rule against the rows
// already in the grid.
std::optional<DutyRefusal> CheckPeriodOverlap(const PeriodInput& p, int i, const std::vector<PeriodRow>& grid);
// The grid row of frame i.
PeriodRow PeriodToRow(const PeriodInput& p, int i);
// ChkDay: some row has an on or off day other than 当天.
bool CrossDay(const std::vector<PeriodRow>& grid);
// The shift fields and the late off-duty overtime window against the last grid row.
std::optional<DutyRefusal> CheckDutyInput(const DutyInput& d, const std::vector<PeriodRow>& grid);

// Every check, then the shift row, its periods and the union window in one transaction on the
// session connection. True when all was written; on a refusal or failure the message has been
// shown, nothing is left behind and refusal (when given) tells where the focus goes.
// grid receives the period rows as saved (or as far as the checks got).
bool SaveDuty(const DutyInput& d, std::vector<PeriodRow>* grid = nullptr, DutyRefusal* refusal = nullptr);

// Rewrites the union window of the shift class from its stored periods, inside the caller's
// transaction when one is open. False (with the save's failure message) when it failed.
bool UpdateDutySwipeWindow(const QString& code);

} // namespace korva::shifts
