#pragma once
#include "business/BusinessStore.h"
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>

namespace korva::platform {
class Connection;
}

namespace korva::business {

// The business entry dialog's public variables: what the workbench sets before showing it and
// reads back after it. Owned by the workbench, so they outlive a showing.
struct UDProcessVars {
    QString strRecordID; // edit: the record's key
    QString strTable;    // the person work table (a plain name of this session's work tables)
    int intDealtype = 2; // 2 leave, 3 trip, 4 vacation, 5 overtime taken as rest, 6 quota
    QString strPsnName, strDepName;
    QString strPsnNum; // edit: the record's own person code (namesakes)

    QString strLTypeName, strLBeginDT, strLEndDT;
    double dblLHours = 0;
    QString strLAppName, strLReason, strLRem;
    int intLLast = 0;

    QString strETypeName, strEBeginDT, strEEndDT;
    double dblEDays = 0;
    QString strEAppName, strEReason, strERem;
    int intELast = 0;

    QString strHTypeName, strHBeginDT, strHEndDT;
    double dblHDays = 0;
    QString strHAppName, strHRem;
    int intHLast = 0;

    QString strHPTypeName, strHPBeginDT, strHPEndDT;
    double dblHPTotal = 0, dblHPRested = 0;
    QString strHPRem;
    int intHPLast = 0;
    QString strHPYear;

    bool blnOkPress = false;
    bool blnNew = true;

    QString strWOTtoRestBeginDT, strWOTtoRestEndDT;
    double dblWOTtoRestDays = 0;
    QString strWOTtoRestAppName, strWOTtoRestRem;
    int intWOTtoRestLast = 0;

    QString strStart, strEnd;
    bool bCompute = false;
    // One amount text per person of strTable, keyed by the trimmed code, in the table's order.
    QList<QPair<QString, QString>> colpersontime;

    QString strVacRateTable;         // the workbench's formula quota table (kind 6 with bCompute)
    bool blnOverwriteQuotas = false; // kind 6: the clerk agreed to replace the persons' quotas

    // A new record: names, types, texts and the edited key emptied; every begin and end today
    // ("YYYY/MM/DD"); amounts and flags 0. The opener's settings stay.
    void ResetDealFields(const QDate& today);
    // colpersontime's amount of a person, "" when it has none.
    QString personTime(const QString& code) const;
};

// ---- durations
// "00:00:00" for an empty text; else hour, minute and second of the date-time without leading
// zeros ("0:0:0" for a date alone).
QString TimeOfDateText(const QString& text);
// The unit of a time unit row: true when it counts days. Throws DbError; a missing row refuses
// (std::runtime_error with the message for the clerk).
bool UnitInDays(platform::Connection& conn, int unitCode);
// bIncludeRest of the type named typeName in the kind's type table (2, 3, 4): 0 or 1. Throws
// DbError when it cannot be read.
int GetIncludeRest(platform::Connection& conn, int kind, const QString& typeName);
// One person's amount of a span in the unit of unitCode (1 leave, 2 vacation, 3 trip, 4 rest),
// as the day computation will carry it. Throws DbError when a read fails: unread is no 0.
double ComputeDealTime(platform::Connection& conn, int unitCode, const QString& beginDate,
                       const QString& beginTime, const QString& endDate, const QString& endTime,
                       const QString& psnNum, bool includeRest);
// What a new vacation or rest entry stores for the work table's persons, as its box shows it:
// the first person's amount, in code order, of those the span comes to something for; 0 when it
// comes to nothing for all of them. Throws DbError when a read fails.
double ComputeTableDealTime(platform::Connection& conn, int unitCode, const QString& beginDate,
                            const QString& beginTime, const QString& endDate, const QString& endTime,
                            const QString& table, bool includeRest);
// The person whose schedule gives the duration shown: the first name of the box (leave and
// trips) among the work table's persons, else the table's first person; "" when none.
QString GetPsnNumsByNames(platform::Connection& conn, const QString& table, const QString& nameBox);

// What the amount box holds at OK: its text and the text of the last computation (Tag).
struct AmountBox {
    QString text, tag;
    bool typed() const { return text.trimmed() != tag.trimmed(); }
};
// Rebuilds colpersontime for the kind's page: the typed amount for every person, or each
// person's computed amount. Returns "" or the refusal for the clerk (a typed amount that is no
// number, a missing time unit row, an unreadable person table).
QString ComputePersonTimes(platform::Connection& conn, UDProcessVars& v, const AmountBox& box,
                           const QDateTime& begin, const QDateTime& end, bool includeRest);

// ---- input checks
// The page's controls as OK reads them.
struct DealPageInput {
    QString personBox;
    QString type;
    QDate beginDate, endDate;
    QTime beginTime, endTime;
    QString amount;
    QString approver, reason, remark;
    bool formula = false; // quota: "公式生成总休时间" ticked
};
// The first refusal: the message, the control to focus ("" none) and whether it is the
// person question box (ShowMsg 64) rather than an information box.
struct Refusal {
    QString message;
    QString focus;
    bool personBox = false;
    bool refused() const { return !message.isEmpty(); }
};
// The kind's input check: copies the page into v as it goes and returns the first refusal.
Refusal CheckDealInput(platform::Connection& conn, UDProcessVars& v, const DealPageInput& in);

// ---- database checks (after the input check passed and colpersontime is built)
// Sealed periods, overlaps, the remaining quota (one question for the first short person), the
// overtime balance (every short person named) and the quota overwrite (one question). A
// refusal already told by the overlap check comes back with told set.
struct Verdict {
    bool ok = true;
    QString message; // to show when not ok and not told
    bool told = false;
};
Verdict CheckDealConflict(platform::Connection& conn, UDProcessVars& v);

// ---- saves
struct SaveOutcome {
    bool ok = false;
    QString message;        // the failure for the clerk
    QStringList zeroPeople; // names of persons whose amount was 0: no record
    int written = 0;
    // Quotas: persons had quotas of the year and type that the clerk was not asked to replace
    // (stored meanwhile); nothing was written, the question is asked and the insert run again.
    bool askOverwrite = false;
};
// New leave (2) or trips (3) for every person of the work table, one transaction.
SaveOutcome SaveNewSpans(platform::Connection& conn, const UDProcessVars& v);
// The workbench's insert of new vacation (4), rest (5) or quotas (6) after OK, one transaction:
// quotas replace the persons' quotas of that year and type when the clerk agreed, and formula
// totals go to the inserted quotas only.
SaveOutcome InsertNewDeals(platform::Connection& conn, const UDProcessVars& v);
// "下列人员的时间为0，没有保存：" and the names, or "" when nobody.
QString ZeroPeopleMessage(const QStringList& names);

} // namespace korva::business
