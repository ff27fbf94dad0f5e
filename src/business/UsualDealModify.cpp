/*
 * Changes the one marked record of the workbench: it is read by key, shown in an entry dialog and
 * written back when the clerk confirms. Overtime has its own dialog and request; the other kinds
 * go through the replaceable editor that businessRecordEditor returns. In both cases the write is
 * a callback run at the dialog's OK, so a failure leaves the dialog open. A record that has
 * vanished meanwhile lets the dialog close instead, and the clerk is told afterwards. The list is
 * then loaded again.
 */
#include "business/UsualDealModify.h"
#include "business/WOTEditRules.h"
#include "business/tbmUDProcess.h"
#include "business/tbmUsualDeal.h"
#include "host/ClerkWrite.h"
#include "host/CommonChecks.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/Clock.h"
#include <QApplication>
#include <QDebug>

using korva::host::ShowInfo;

namespace korva::business {

namespace {

// Indexed by kind - 1, so the order must follow the kind numbers.
const char* const kKindNames[6] = {"加班", "请假", "出差", "休假", "调休", "休假额度"};

// An unknown kind gives an empty text, which leaves the messages built from it without their noun.
QString kindName(int kind) {
    return kind >= 1 && kind <= 6 ? QString::fromUtf8(kKindNames[kind - 1]) : QString();
}

QString goneMessage(int kind) {
    return kind == 1 ? QStringLiteral("该业务数据已经被其他用户删除，无法完成操作！")
                     : QStringLiteral("该业务数据已经被其他用户删除！");
}

// Told to the clerk when the database fails; the details go to the log.
const QString kFailed = QStringLiteral("修改日常业务过程中发生错误！");

void reload(tbmUsualDeal& w, int kind) {
    if (kind == 6)
        w.cmdHPShow_Click();
    else
        w.ShowDealData(kind, w.strStart, w.strEnd, 0, false);
}

void modifyOvertime(tbmUsualDeal& w, const QString& key) {
    auto& conn = host::sessionConnection();
    WOTEditRequest r;
    try {
        // False means that no record has this key any more. The list on screen is then stale,
        // hence the reload.
        if (!LoadWOTRecord(conn, key, r)) {
            ShowInfo(goneMessage(1));
            reload(w, 1);
            return;
        }
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: modify overtime:" << e.message() << e.sql();
        ShowInfo(kFailed);
        return;
    }
    // Set after the load so that these values stand whatever the load put into the request.
    r.blnNew = false;
    r.blnShowNeed = true;
    r.iFromFlag = 100;
    r.strTable = w.strTempPsn;
    r.helpContext = 40000203;
    // Written at the dialog's OK: a refused or failed save keeps it open with what was typed.
    bool gone = false;
    // Captures locals by reference, which holds because the dialog is modal: ShowWOTEdit returns
    // before they go out of scope.
    r.writeAtOk = [&](WOTEditRequest& req) -> QString {
        const WriteResult saved = SaveWOTModify(conn, key, req);
        if (saved.ok)
            return {};
        // Keeping the dialog open would be no use, as there is no row left to write to. The empty
        // text closes it like a success, and gone carries the news past it.
        if (saved.failure == WriteResult::Failure::NotFound) {
            gone = true;
            return {};
        }
        if (!saved.reason.isEmpty())
            qWarning().noquote() << "korva: modify overtime:" << saved.reason;
        return saved.failure == WriteResult::Failure::Database ? kFailed : saved.message;
    };
    // Cancelled, so nothing was written and the list keeps its page and position.
    if (!ShowWOTEdit(r, &w))
        return;
    if (gone)
        ShowInfo(goneMessage(1));
    reload(w, 1);
}

void modifyRecord(tbmUsualDeal& w, int kind, const QString& key) {
    // Tested before anything is read: with no editor in the slot the command ends without a
    // message.
    const RecordEditor& editor = businessRecordEditor();
    if (!editor)
        return;
    auto& conn = host::sessionConnection();
    RecordEdit edit;
    try {
        if (!LoadStoredRecord(conn, kind, key, edit.record)) {
            ShowInfo(goneMessage(kind));
            reload(w, kind);
            return;
        }
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: modify:" << e.message() << e.sql();
        ShowInfo(kFailed);
        return;
    }
    // Written at the dialog's OK: a refused or failed save keeps it open with what was typed.
    WriteResult saved;
    // Set by the save callback, so that after the editor returns it is known whether the write has
    // already been attempted.
    bool tried = false;
    // saved outlives the call and holds the latest attempt: a refused save followed by a good one
    // leaves the good one.
    edit.save = [&](RecordEdit& e) -> QString {
        tried = true;
        // A total by formula exists for quotas only, so compute is ignored for the other kinds.
        saved = SaveRecordModify(conn, e.record, kind == 6 && e.compute, w.strVacRateTable);
        if (saved.ok || saved.failure == WriteResult::Failure::NotFound)
            return {};
        if (!saved.reason.isEmpty())
            qWarning().noquote() << "korva: modify:" << saved.reason;
        return saved.failure == WriteResult::Failure::Database ? kFailed : saved.message;
    };
    if (!editor(w, edit))
        return;
    if (!tried) {
        // An editor that only confirms: the write follows it.
        const host::ClerkWait waiting(&w);
        // Here the dialog has already closed, so a failure can only be told; the clerk's entry is
        // not kept.
        if (!edit.save(edit).isEmpty()) {
            ShowInfo(saved.failure == WriteResult::Failure::Database ? kFailed : saved.message);
            return;
        }
    }
    // The save callback answers a missing record with an empty text, as it does a success, so the
    // difference is made here.
    if (!saved.ok)
        ShowInfo(goneMessage(kind));
    reload(w, kind);
}

} // namespace

namespace {

// The business entry dialog on the workbench's variables, filled from the stored record.
bool editInUDProcess(tbmUsualDeal& w, RecordEdit& e) {
    StoredRecord& r = e.record;
    UDProcessVars& v = w.udProcess;
    // These variables belong to the workbench and serve the add command too. The reset must come
    // before the assignments below, or values of an earlier entry would show through.
    v.ResetDealFields(platform::Clock::today());
    v.blnNew = false;
    v.intDealtype = r.kind;
    v.strTable = w.strTempPsn;
    v.strVacRateTable = w.strVacRateTable;
    v.strRecordID = r.key;
    v.strPsnNum = r.psnNum;
    v.strPsnName = r.psnName;
    v.strDepName = r.depName;
    v.bCompute = false;
    // Each kind has its own group of fields. Only the group of the record's kind is filled; the
    // others stay as the reset left them.
    switch (r.kind) {
    case 2:
        v.strLTypeName = r.typeName, v.strLBeginDT = r.begin, v.strLEndDT = r.end, v.dblLHours = r.amount;
        v.strLReason = r.reason, v.strLAppName = r.approver, v.strLRem = r.remark;
        break;
    case 3:
        v.strETypeName = r.typeName, v.strEBeginDT = r.begin, v.strEEndDT = r.end, v.dblEDays = r.amount;
        v.strEReason = r.reason, v.strEAppName = r.approver, v.strERem = r.remark;
        break;
    case 4:
        v.strHTypeName = r.typeName, v.strHBeginDT = r.begin, v.strHEndDT = r.end, v.dblHDays = r.amount;
        v.strHAppName = r.approver, v.strHRem = r.remark;
        break;
    case 5:
        v.strWOTtoRestBeginDT = r.begin, v.strWOTtoRestEndDT = r.end, v.dblWOTtoRestDays = r.amount;
        v.strWOTtoRestAppName = r.approver, v.strWOTtoRestRem = r.remark;
        break;
    // Quotas. The rested amount is handed over for the dialog, but confirm does not take it back.
    default:
        v.strHPYear = r.year, v.strHPTypeName = r.typeName, v.strHPBeginDT = r.begin, v.strHPEndDT = r.end;
        v.dblHPTotal = r.amount, v.dblHPRested = r.rested, v.strHPRem = r.remark;
        break;
    }
    // The confirmed values go back into the record, then (when the owner gives the write) are
    // written at the dialog's OK.
    const auto confirm = [&r, &e](UDProcessVars& v) {
        // Mirrors the switch above. A field added there must be added here as well, or the clerk's
        // change to it is lost.
        switch (r.kind) {
        case 2:
            r.typeName = v.strLTypeName, r.begin = v.strLBeginDT, r.end = v.strLEndDT, r.amount = v.dblLHours;
            r.reason = v.strLReason, r.approver = v.strLAppName, r.remark = v.strLRem;
            break;
        case 3:
            r.typeName = v.strETypeName, r.begin = v.strEBeginDT, r.end = v.strEEndDT, r.amount = v.dblEDays;
            r.reason = v.strEReason, r.approver = v.strEAppName, r.remark = v.strERem;
            break;
        case 4:
            r.typeName = v.strHTypeName, r.begin = v.strHBeginDT, r.end = v.strHEndDT, r.amount = v.dblHDays;
            r.approver = v.strHAppName, r.remark = v.strHRem;
            break;
        case 5:
            r.begin = v.strWOTtoRestBeginDT, r.end = v.strWOTtoRestEndDT, r.amount = v.dblWOTtoRestDays;
            r.approver = v.strWOTtoRestAppName, r.remark = v.strWOTtoRestRem;
            break;
        default:
            r.year = v.strHPYear, r.typeName = v.strHPTypeName, r.begin = v.strHPBeginDT, r.end = v.strHPEndDT;
            r.amount = v.dblHPTotal, r.remark = v.strHPRem;
            // Tells the save whether the total is to come from the type's formula instead of the
            // amount entered.
            e.compute = v.bCompute;
            break;
        }
    };
    // Stays empty when the owner gave no save; the values are then only copied back after the
    // dialog closes.
    tbmUDProcess::Commit commit;
    if (e.save)
        commit = [&](UDProcessVars& vars) {
            // Must come before the save, which writes e.record and does not look at the dialog's
            // variables.
            confirm(vars);
            // While the commit runs the entry dialog is normally the active modal widget; the
            // workbench stands in if there is none.
            QWidget* dialog = QApplication::activeModalWidget();
            return host::clerkWrite(
                dialog ? dialog : &w,
                [&] {
                    // The message is shown while the dialog is still open, and the false that
                    // follows keeps it open.
                    const QString failure = e.save(e);
                    if (!failure.isEmpty())
                        ShowInfo(failure);
                    return failure.isEmpty();
                },
                kFailed);
        };
    if (!tbmUDProcess::open(v, &w, commit))
        return false;
    // The only copy back when there was no commit; after a commit it repeats the one made there.
    confirm(v);
    return true;
}

} // namespace

// Returned by reference, so assigning to it replaces the editor for later calls. It starts out as
// the entry dialog above.
RecordEditor& businessRecordEditor() {
    static RecordEditor editor = editInUDProcess;
    return editor;
}

QString ModifyNothingSelected(int kind) {
    return QStringLiteral("没有选择%1信息！").arg(kindName(kind));
}

QString ModifyOnlyOne(int kind) {
    return QStringLiteral("修改操作只能针对一条%1信息！").arg(kindName(kind));
}

void ModifyDeal(tbmUsualDeal& w) {
    const int kind = w.currentKind();
    platform::DravikGrid* grid = w.dealGrid(kind);
    if (!grid)
        return;
    // Row 0 stands for no selection.
    const int first = host::FindFirstSelectedRow(*grid);
    if (first == 0) {
        ShowInfo(ModifyNothingSelected(kind));
        return;
    }
    const int marked = static_cast<int>(w.GetSelectedRows(*grid).size());
    // Moves the current row to the first marked one before the count is judged, so this happens
    // even when several marked rows are refused.
    grid->setRow(first);
    if (marked > 1) {
        ShowInfo(ModifyOnlyOne(kind));
        return;
    }
    // Column 0 holds the record's key. Only the key is taken from the grid; the values are read
    // again from the database.
    const QString key = grid->TextMatrix(first, 0);
    if (kind == 1)
        modifyOvertime(w, key);
    else
        modifyRecord(w, kind, key);
}

namespace {
// The constructor of the static object below puts ModifyDeal into the workbench's table of
// members, so the workbench can call it from there.
struct FillModifySlot {
    FillModifySlot() { UsualDealMembers::instance().ModifyDeal = ModifyDeal; }
} fillModifySlot;
} // namespace

} // namespace korva::business
