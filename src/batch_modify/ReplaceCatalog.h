#pragma once
#include <QString>
#include <vector>

namespace korva::batch_modify {

// What a run of batch modify changes, as the opener names it (its strGrid text, any case):
// "hr_tm_dayresult", "hr_tm_overtimeresult", "hr_tm_monthresult", or a business kind "1" to "6".
enum class ReplaceTarget {
    None = 0,
    BusOvertime = 1,
    BusLeave = 2,
    BusErrand = 3,
    BusVac = 4,
    BusRest = 5,
    BusQuota = 6,
    DayResult = 10,
    OverTimeResult = 11,
    MonthResult = 12
};
ReplaceTarget parseTarget(const QString& strGrid);
// The business kind 1 to 6 of a business target, 0 for the others.
int businessKind(ReplaceTarget target);
inline bool isBusiness(ReplaceTarget t) { return businessKind(t) != 0; }

// Item types of the catalogue.
enum ItemType {
    TypeText1 = 1,
    TypeText = 2,
    TypeInteger = 3,
    TypeDecimal = 4,
    TypeDate = 5,
    TypeYesNo = 6,
    TypeReference = 9,
    TypeDateTime = 14,
    TypeTime = 16,
    TypeOvertimeType = 100,
    TypeLeaveType = 101,
    TypeErrandType = 102,
    TypeVacType = 103
};

// One offered item: a column of the target's table.
struct ReplaceItem {
    QString code;    // cItemCode
    QString caption; // vitemname
    int type = 0;
    int length = 0; // integers of day and month rows: after the length rules
    int decimals = 0;
    bool notNull = false; // bnullflag
    bool system = false;  // bsysflag: a system item may hold a negative value
    QString referenceObj, referTable;
    int referType = 0;
};

struct ReplaceCatalog {
    std::vector<ReplaceItem> items; // list position k is items[k]
    bool failed = false;            // building it failed; items holds those read before
    QString error;
};

// The catalogue of a target for the operator: day and month items of the item dictionary
// (shown, not keys or schedule columns, in show order), filtered by the operator's visible
// columns under the key strGrid (all when the operator has none); the fixed items of overtime
// results and of the business kinds. Nothing for an unknown target.
ReplaceCatalog LoadReplaceItems(const QString& strGrid, const QString& userId);

// How the value box takes the value of an item.
struct InputRule {
    enum Kind { Text, Integer, Decimal, Date, YesNo, Reference, DateTime, Time, TypeList, Other };
    Kind kind = Other;
    int maxLength = 0; // texts and references; a number box takes any length
    // The whole text a text or reference box accepts (a typed or pasted text that does not match
    // is refused): never one of < > ' " | & ,. "" for a number box: it keeps whatever is typed or
    // pasted, and the value check refuses a minus, a letter or a digit too many with its message.
    QString pattern() const;
};
InputRule ItemInputRule(ReplaceTarget target, const ReplaceItem& item);

// The kind's type table of a type-list item (100 to 103) as (code, name) rows in database
// order. Throws DbError.
std::vector<std::pair<QString, QString>> LoadTypeList(int itemType);

} // namespace korva::batch_modify
