#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace korva::host {
class IDayResultWindow;
}

namespace korva::business {

// What an opener hands the overtime entry dialog "加班登记" (form tbmWOTEdit) and reads back
// after it closed. The opener owns it; the dialog works on it while open, so every value
// outlives the dialog. Only a new entry clears the values (InitWOTEditFields).
//
// Openers:
//   workbench add      blnNew, blnShowNeed, iFromFlag 100, help 40000203, strTable: the dialog
//                      saves each accepted entry itself and stays open for the next
//   workbench modify   !blnNew, blnShowNeed, iFromFlag 100, strRecordID, cPsn_Num and the values;
//                      blnOkPress: the opener writes the values back
//   surplus swipes     blnNew, !blnShowNeed, iFromFlag 8, help 40000204, window: the day result
//                      window that opens it, strTable: that window's person table (set
//                      blnSucceedOV on the window first); blnOkPress: the opener inserts the records
struct WOTEditRequest {
    bool blnNew = true;
    short iComputeType = 1; // 1 to 6
    double dblTime = 0;     // hours as entered
    QString strDate;        // "YYYY/MM/DD"
    QString strTypeName;    // vName of hr_tm_OverTimeType
    QString strReason, strApp, strMem;
    QString strOnTime, strOffTime, strSCTime, strECTime; // "hh:mm:ss"
    double dblDelay = 0, dblLeaveEarly = 0; // minutes (type 3)
    double dbl0Card = 0, dbl1Card = 0;      // hours deducted (type 3)
    double dblRest = 0;                     // no field: stays 0
    short intKua1 = 0, intKua2 = 0;         // day offsets -1, 0, 1
    bool blnOkPress = false;
    bool blnShowNeed = true;
    short iFromFlag = 100;  // 8: surplus swipes of the day result window
    QString strTable;       // the opener's connection-private person work table (cPsn_Num), a plain name
    QString strRecordID;    // modify: uRecordID
    QString cPsn_Num;       // modify: the record's person
    int helpContext = 40000203;
    // The day result window the surplus swipes come from: its swipes' day and persons, never
    // those of another window open beside it.
    host::IDayResultWindow* window = nullptr;
    // An opener that writes the accepted entry itself gives the write here: it runs at OK with the
    // values taken, and returns "" once written or what the clerk is told; the dialog then stays
    // open with everything typed.
    std::function<QString(WOTEditRequest&)> writeAtOk;
};

// Makes the form registered as "tbmWOTEdit" and shows it modally over owner on request.
// Returns request.blnOkPress.
bool ShowWOTEdit(WOTEditRequest& request, QWidget* owner);

} // namespace korva::business
