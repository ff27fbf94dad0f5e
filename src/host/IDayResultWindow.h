#pragma once
#include <QDate>
#include <QString>

class QAction;

namespace korva::host {

// The entry the overtime entry dialog handed back for surplus swipes: the workbench writes one
// overtime record per person from it.
struct SurplusOvertimeEntry {
    QString strTable; // the work table of the persons (the same as strTempPsn)
    // blnOkPress false after Cancel.
    bool blnOkPress = false;
    int iComputeType = 0; // 2 to 5
    double dblTime = 0;
    QString strDate; // "YYYY/MM/DD"
    QString strTypeName, strReason, strApp, strMem;
    QString strOnTime, strOffTime, strSCTime, strECTime; // "hh:mm:ss"
    int intKua1 = 0, intKua2 = 0;                        // day offsets -1, 0, 1
    double dblDelay = 0, dblLeaveEarly = 0, dbl0Card = 0, dbl1Card = 0, dblRest = 0;
};

// What a daily result workbench offers the dialogs and other subsystems that work on it
// (overtime entry, batch modify, make-up dialogs, printing). Several may be open at once: the
// opener hands its own window to each dialog, which works on that one only.
class IDayResultWindow {
public:
    virtual ~IDayResultWindow() = default;

    QDate dFrom, dEnd;                    // the range in use, set by GetDateScale
    int intReturn = 0;                    // make-up business dialogs: 100 done, 0 cancelled
    bool blnSucceedOV = false;            // the overtime entry dialog runs for surplus swipes
    QDate datUnwantedDay;                 // day of the surplus swipes being turned into overtime or a shift
    QString strTempPsn;                   // person work table of the overtime entry dialog
    SurplusOvertimeEntry surplusOvertime; // what that dialog handed back last

    virtual void TbrMain_ButtonClick(QAction* button) = 0;
    // The dates of the chosen scale into dFrom and dEnd; false (with the message) leaves them.
    virtual bool GetDateScale() = 0;
    virtual void GetUnWangtedCardData(const QDate& first, const QDate& last) = 0;
    virtual void GetDelayCardData(const QDate& first, const QDate& last) = 0;
    virtual void ShowDayWorkResult(const QDate& first, const QDate& last, int page) = 0;
    virtual void ShowDayOverTimeResult(const QDate& first, const QDate& last, int page) = 0;
    // The active formulas of the result table over the current persons and range; false with
    // the message shown.
    virtual bool ComputeByFormula(const QString& resultTable) = 0;
    // Closes the window; cancel 1 when it stayed open, unloadMode the mode of the close.
    virtual void ExitForm(int& cancel, int& unloadMode) = 0;
};

} // namespace korva::host
