#pragma once
#include "business/BusinessStore.h"
#include "business/WOTEditRequest.h"
#include <QDate>
#include <QString>
#include <QTime>

namespace korva::platform {
class Connection;
}
namespace korva::host {
class IDayResultWindow;
}

namespace korva::business {

// The rules of the overtime entry dialog, without widgets.

// Clears the value variables of a new entry; the mode variables stay.
void InitWOTEditFields(WOTEditRequest& r);
// Clears the times, offsets and allowances; hours, date, type and texts stay.
void ClearWOTTimes(WOTEditRequest& r);

// Which timing fields a compute type uses (the dialog enables exactly these).
struct WOTFieldsInUse {
    bool hours = true;
    bool hoursZero = false; // type 4: the hours show "0"
    bool window = false;    // window begin and end with both day offsets
    bool onOff = false;     // on-duty and off-duty times
    bool allowances = false;
    bool known = true;      // a type outside 1..6 changes nothing
};
WOTFieldsInUse FieldsOfComputeType(int computeType);

// The dialog's fields as OK finds them (texts as typed).
struct WOTEditFields {
    QString persons;
    QString hours;
    QDate date;
    QString typeName, reason, app, mem;
    QTime scTime, onTime, offTime, ecTime;
    QString onOffset, offOffset; // the day-offset combos' texts ("" when none chosen)
    QString delay, leaveEarly, card0, card1;
};

enum class WOTField { None, Persons, Hours, Date, Type, WindowBegin, OnTime, Delay, LeaveEarly, Card0, Card1 };

// The first refusal of OK, or acceptance (empty message).
struct WOTVerdict {
    QString message;
    WOTField focus = WOTField::None;
    bool accepted() const { return message.isEmpty(); }
};

// OK's checks in their order: persons, hours and their limits, type, the window of types 2 to 5
// (order, 24 hours, type 3's on and off and allowances, sealed date), the conflicts with the
// persons' shift windows and other overtime, the surplus day. Copies the fields into r as it goes;
// on acceptance sets blnOkPress and, for the surplus entry, clears the window's blnSucceedOV.
// window: the day result window the entry comes from, or null. Throws DbError when a read fails.
WOTVerdict CheckWOTEntry(platform::Connection& conn, WOTEditRequest& r, const WOTEditFields& f,
                         host::IDayResultWindow* window);

// The swipe window of an entry on the calendar, seconds of a wall clock; invalid when a time is
// missing or the date unreadable.
struct WOTWindow {
    bool valid = false;
    qint64 begin = 0, end = 0;
};
WOTWindow EntryWindow(const WOTEditRequest& r);

enum class WOTConflict { None, Shift, Overtime };
// The first conflict of the window with the persons' shift windows of the days within four days
// of date (rest days left out), then with their overtime windows of types 2 to 5 (the modified
// record left out). Persons: those of r.strTable for a new entry, r.cPsn_Num otherwise. Touching
// windows conflict. Two reads for all persons. Throws DbError.
WOTConflict FindWOTConflict(platform::Connection& conn, const WOTEditRequest& r, const QDate& date,
                            const WOTWindow& window);

// The conflicts of a new or modified swipe window (types 2 to 5) tested again inside the caller's
// write transaction, under the lock every writer of a shift or an overtime window takes: a shift
// or window another clerk saved since the dialog's test counts. The dialog's message, "" when none.
// Throws DbError.
QString WOTWindowConflictAtSave(platform::Connection& conn, const WOTEditRequest& r);

// The record of a person as the accepted entry gives it (the insert's columns by compute type).
// typeCode: the code of r.strTypeName.
OvertimeRecord RecordOfEntry(const WOTEditRequest& r, const QString& psnNum, const QString& typeCode);

// The code of an overtime type by name; "" when there is none. Throws DbError.
QString OvertimeTypeCode(platform::Connection& conn, const QString& name);

// The save of a workbench entry: one record per person of r.strTable through the store in one
// transaction, then the table emptied. persons: how many were written (0: none in the table,
// nothing done).
struct WOTSaveResult {
    bool ok = false;
    QString message; // for the clerk when not ok
    int persons = 0;
};
WOTSaveResult SaveWOTEntry(platform::Connection& conn, const WOTEditRequest& r);

// ---- modify
// Puts the stored overtime record key into r for a modify (hours by compute type: the
// registered hours, type 6 the actual hours, type 4 none). False when the record is gone.
// Throws DbError.
bool LoadWOTRecord(platform::Connection& conn, const QString& key, WOTEditRequest& r);
// Writes r back to record key as the modify of its compute type says, in one transaction.
WriteResult SaveWOTModify(platform::Connection& conn, const QString& key, const WOTEditRequest& r);

} // namespace korva::business
