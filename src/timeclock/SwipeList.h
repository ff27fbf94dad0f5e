#pragma once
#include "host/PagedQuery.h"
#include "procedures/WallClock.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace korva::platform {
class Connection;
class Recordset;
} // namespace korva::platform

// The swipe list of the swipe workbench without widgets: the statement of a page, the rows read
// for the page shown (the values a write-back compares against), their texts in the grid's 11
// columns, and which change commands the page allows.
namespace korva::timeclock {

// One swipe as the list read it. Nullable columns keep NULL apart from empty text, so that a
// write-back compares with exactly what was read.
struct SwipeListRow {
    qint64 uRecordId = 0;
    QString cPsn_Num, cPsn_Name, vCardNo;
    korva::procedures::Instant dDateTime = korva::procedures::kNoInstant;
    QVariant bManual;     // NULL reads as 0 on screen
    int iFlag = 0;
    QVariant cOptPsn_Num; // text or NULL
    QVariant dSysTime;    // "YYYY-MM-DD HH:MM:SS" or NULL
    QString cUser_Name;   // of the operator
    QVariant vRemark;     // text or NULL
    QVariant vReason;     // text or NULL
    QString vDescription; // of the reason
};

// Grid columns of the list, in order.
enum SwipeColumn {
    ColPsnNum = 0, ColPsnName, ColCardNo, ColDate, ColTime, ColManual, ColFlag, ColOperator, ColSysTime,
    ColRemark, ColReason, SwipeColumnCount
};
const QStringList& SwipeColumnHeaders();

// The page statement over the persons of a work table (cPsn_Num, cPsn_Name) and the whole days
// from..to: the operator's name, the reason's description, ordered by person and newest first.
// Empty when the table name is no plain name or a date is missing.
korva::host::PageQuery SwipeListQuery(const QString& personTable, const QDate& from, const QDate& to);

// The rows of a page read with that statement.
std::vector<SwipeListRow> SwipeRowsOf(const korva::platform::Recordset& page);
// The 11 texts of a row in the grid.
QStringList SwipeRowTexts(const SwipeListRow& row);

// True when a swipe of the rows is dated on or before the latest sealed day (SealedEndDate).
bool RowsTouchSealed(const std::vector<SwipeListRow>& rows, const QDate& latestSealedEnd);

// Modify, Delete, Abolish, Import and Supplement after a page fill: an empty page leaves
// Import and Supplement to the span's sealed state and the three changes off; a page with rows
// allows all five unless one of its swipes is sealed.
struct ChangeCommands {
    bool Modify = false, Delete = false, Abolish = false, Import = false, Supplement = false;
};
ChangeCommands ChangeCommandsFor(bool pageEmpty, bool spanSealed, bool pageSealed);

} // namespace korva::timeclock
