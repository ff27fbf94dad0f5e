#pragma once
#include "host/PagedQuery.h"
#include "host/Paging.h"
#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QVariantList>

namespace korva::daily {

// The 21 result fields of a day row the lists never let be edited, in their order.
const QStringList& FixedResultFields();
// The twelve shift-period times and swipes, shown "yyyy-mm-dd hh:mm".
const QStringList& ShiftTimeFields();

// The day results of the persons of a work table within [from, end], in the columns of the
// operator's column set (its select, from and order lists as LoadColumnItems gives them). The
// person's name comes from the person register, nstatus2 rides along unshown, and the rows are
// ordered by the order list and the duty date. Nothing (an empty query) without a usable work
// table.
host::PageQuery DayResultQuery(const QString& selectList, const QString& fromClause, const QString& orderList,
                               const QString& personTable, const QDate& from, const QDate& end);

// The overtime results of the persons of a work table whose overtime date lies in [from, end],
// both ends included, by person, date and begin time. A result whose overtime type or the
// person's department is missing is still listed.
host::PageQuery OverTimeResultQuery(const QString& personTable, const QDate& from, const QDate& end);

// Columns of the overtime list.
enum OverTimeColumn {
    OtCode = 0,
    OtName,
    OtDept,
    OtDate,
    OtType,
    OtBegin,
    OtStartCard,
    OtEndCard,
    OtEnd,
    OtManHours,
    OtHours,
    OtSubHours,
    OtRemark,
    OtComputeType,
    OtRecordId,
    OverTimeColumnCount
};
// Captions of the 15 columns.
const QStringList& OverTimeCaptions();
// The 15 cell texts of one record read by OverTimeResultQuery. Begin and end are the overtime
// date plus the time of day plus the day offset, for compute types 2 to 6 only.
QStringList OverTimeCells(const QVariantList& record);
// The date plus a time of day ("HH:MM" or "HH:MM:SS") plus whole days; invalid when the time
// cannot be read.
QDateTime OverTimeMoment(const QDate& day, const QString& timeOfDay, int dayOffset);

// What the toolbar of the daily result workbench shows.
enum class DaySituation {
    Opened,          // just opened
    ListShown,       // Show or a tab switch
    Correcting,      // results being corrected
    AfterCorrection, // after Save or Cancel of a correction
    AfterRun,        // after a computation run
};
struct DayToolbarInput {
    DaySituation situation = DaySituation::Opened;
    int tab = 0;
    bool sealed = false;       // the range touches a sealed period (tabs 0 and 1)
    bool columnBefore = false; // Column's state before, kept where the table says so
    host::PageButtonStates pages;
};
// Every button key the workbench switches, in toolbar order.
const QStringList& DayToolbarKeys();
// The enabled keys for a situation (Output, Ref and Help always among them), in toolbar order.
QStringList DayToolbarEnabled(const DayToolbarInput& in);

} // namespace korva::daily
