#pragma once
#include "batch_modify/ReplaceCatalog.h"
#include "batch_modify/ReplaceValue.h"
#include <QStringList>

namespace korva::batch_modify {

// One run: the chosen item, its checked value, and the keys the opener selected.
struct ReplaceRequest {
    ReplaceTarget target = ReplaceTarget::None;
    QStringList keys; // day results "person date", overtime "uRecordID ...", month "person year month row",
                      // business kinds the record's key
    ReplaceItem item;
    ReplaceValue value; // as CheckReplaceValue left it
};

struct ReplaceOutcome {
    enum Status {
        Written,  // committed
        Refused,  // a check, a sealed period or a rule refused; its message was shown
        Vanished, // some selected records are gone; nothing written, the opener's list is stale
        Failed    // the database failed; rolled back, reported
    };
    Status status = Failed;
    int rows = 0;  // rows changed
    QString error; // a failure as the database gave it, for the log
    bool focus = false;
    bool ok() const { return status == Written; }
};

// Each run is one transaction: the selected records are re-read (gone ones end the run with
// "某些所选业务数据已经被其他用户删除，批改操作无法完成！"), checked against the sealed periods
// and their rules, and written all or nothing. Every message is shown here, once the transaction
// has ended: nothing stays locked while the clerk reads it.

// Day results by person and duty date; overtime results by record (man-hours follow the hours
// on compute types 1 and 2). A failure shows "批量替换没有成功！".
ReplaceOutcome ReplaceDayResult(const ReplaceRequest& request);
ReplaceOutcome ReplaceOverTimeResult(const ReplaceRequest& request);
// Month rows: approved rows are left as they are and not checked; the table's check rules that
// name the item are evaluated on each other row as stored with the new value in place, and the
// first refusal (its message) stops the run. Success shows "已被审核的数据将不会被替换！".
ReplaceOutcome ReplaceMonthResult(const ReplaceRequest& request);
// Business records of one kind: every record passes its kind's check, one statement writes them
// all, and before the commit the written selection is tested whole: spans for overlaps with the
// person's other business (the selection's other records at their new spans), vacation quotas and
// the overtime balance with each person's new amounts together. A new begin, end or type of a
// leave or trip stores the amount a new entry of that span stores for the person (0 on days not
// yet scheduled); vacation and rest keep their amounts unless the amount is the item replaced.
// A vacation quota falling short rolls the run back, asks "部分或全部人员的休假时间大于剩余休假额度，
// 是否保存？" once, and on Yes runs it again whole with the shortfall accepted.
ReplaceOutcome ReplaceBusinessData(const ReplaceRequest& request);

} // namespace korva::batch_modify
