#include "business/UsualDealModify.h"
#include "business/WOTEditRules.h"
#include "business/tbmUsualDeal.h"
#include "host/CommonChecks.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include <QDebug>

using korva::host::ShowInfo;

namespace korva::business {

namespace {

const char* const kKindNames[6] = {"加班", "请假", "出差", "休假", "调休", "休假额度"};

QString kindName(int kind) {
    return kind >= 1 && kind <= 6 ? QString::fromUtf8(kKindNames[kind - 1]) : QString();
}

QString goneMessage(int kind) {
    return kind == 1 ? QStringLiteral("该业务数据已经被其他用户删除，无法完成操作！")
                     : QStringLiteral("该业务数据已经被其他用户删除！");
}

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
    r.blnNew = false;
    r.blnShowNeed = true;
    r.iFromFlag = 100;
    r.strTable = w.strTempPsn;
    r.helpContext = 40000203;
    if (!ShowWOTEdit(r, &w))
        return;
    const WriteResult saved = SaveWOTModify(conn, key, r);
    if (saved.ok) {
        reload(w, 1);
        return;
    }
    if (saved.failure == WriteResult::Failure::NotFound) {
        ShowInfo(goneMessage(1));
        reload(w, 1);
        return;
    }
    if (!saved.reason.isEmpty())
        qWarning().noquote() << "korva: modify overtime:" << saved.reason;
    ShowInfo(saved.failure == WriteResult::Failure::Database ? kFailed : saved.message);
}

void modifyRecord(tbmUsualDeal& w, int kind, const QString& key) {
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
    if (!editor(w, edit))
        return;
    const WriteResult saved = SaveRecordModify(conn, edit.record, kind == 6 && edit.compute, w.strVacRateTable);
    if (saved.ok || saved.failure == WriteResult::Failure::NotFound) {
        if (!saved.ok)
            ShowInfo(goneMessage(kind));
        reload(w, kind);
        return;
    }
    if (!saved.reason.isEmpty())
        qWarning().noquote() << "korva: modify:" << saved.reason;
    ShowInfo(saved.failure == WriteResult::Failure::Database ? kFailed : saved.message);
}

} // namespace

RecordEditor& businessRecordEditor() {
    static RecordEditor editor;
    return editor;
}

QString ModifyNothingSelected(int kind) {
    return QStringLiteral("没有选择%1信息！").arg(kindName(kind));
}

QString ModifyOnlyOne(int kind) {
    return QStringLiteral("修改操作只能针对一条%1信息！").arg(kindName(kind));
}

void AddOvertimeDeal(tbmUsualDeal& w) {
    WOTEditRequest r;
    r.blnNew = true;
    r.blnShowNeed = true;
    r.iFromFlag = 100;
    r.helpContext = 40000203;
    r.strTable = w.strTempPsn;
    ShowWOTEdit(r, &w);
    // The dialog saved what it accepted; show it whatever the way it closed.
    w.SaveSelectedPersons();
    w.ShowDealData(1, w.strStart, w.strEnd, 0, false);
}

void ModifyDeal(tbmUsualDeal& w) {
    const int kind = w.currentKind();
    platform::DravikGrid* grid = w.dealGrid(kind);
    if (!grid)
        return;
    const int first = host::FindFirstSelectedRow(*grid);
    if (first == 0) {
        ShowInfo(ModifyNothingSelected(kind));
        return;
    }
    const int marked = static_cast<int>(w.GetSelectedRows(*grid).size());
    grid->setRow(first);
    if (marked > 1) {
        ShowInfo(ModifyOnlyOne(kind));
        return;
    }
    const QString key = grid->TextMatrix(first, 0);
    if (kind == 1)
        modifyOvertime(w, key);
    else
        modifyRecord(w, kind, key);
}

namespace {
struct FillModifySlot {
    FillModifySlot() { UsualDealMembers::instance().ModifyDeal = ModifyDeal; }
} fillModifySlot;
} // namespace

} // namespace korva::business
