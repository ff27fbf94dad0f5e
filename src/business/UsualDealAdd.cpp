// The workbench's add command: the entry dialog of the kind shown, and the insert of new
// vacation, rest and quota records.
#include "UsualDealAdd.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "host/ClerkWrite.h"
#include <QApplication>
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "tbmUDProcess.h"
#include "tbmUsualDeal.h"
#include <QComboBox>
#include <QDebug>

using korva::host::ShowInfo;

namespace korva::business {

namespace {

int personCount(const QString& table) {
    if (!host::IsPlainIdentifier(table.trimmed()))
        return -1;
    try {
        return host::sessionConnection()
            .scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table.trimmed()))
            .toInt();
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: add: person work table:" << e.message();
        return -1;
    }
}

void refresh(tbmUsualDeal& w, int kind) {
    w.SaveSelectedPersons();
    if (kind == 6)
        w.cmdHPShow_Click();
    else
        w.ShowDealData(kind, w.strStart, w.strEnd, 0, false);
}

void addDeal(tbmUsualDeal& w) {
    const int kind = w.currentKind();
    // A fill that failed has said why: the dialog would show persons no longer chosen.
    if (!w.SaveSelectedPersons())
        return;
    if (kind >= 4 && kind <= 6) {
        const int n = personCount(w.strTempPsn);
        if (n < 0) {
            ShowInfo(QStringLiteral("新增日常业务数据失败！"));
            return;
        }
        if (n == 0) {
            ShowInfo(QStringLiteral("没有选择人员！"));
            return;
        }
    }
    if (kind == 1) {
        AddOvertimeDeal(w);
        return;
    }
    if (kind < 2 || kind > 6)
        return;

    UDProcessVars& v = w.udProcess;
    v.blnNew = true;
    v.intDealtype = kind;
    if (kind == 6)
        v.strHPYear = w.comYear->currentText().trimmed();
    v.strTable = w.strTempPsn;
    v.strStart = w.strStart;
    v.strEnd = w.strEnd;
    v.bCompute = false;
    v.strVacRateTable = w.strVacRateTable;
    // Vacation, rest and quotas are written before the dialog closes, so a failed insert keeps
    // it open with the clerk's entry.
    const auto insert = [](UDProcessVars& vars) {
        const auto run = [&] {
            const host::ClerkWait waiting(QApplication::activeModalWidget());
            return InsertNewDeals(host::sessionConnection(), vars);
        };
        SaveOutcome saved = run();
        if (saved.askOverwrite) {
            // Asked with nothing held; on 是 the insert runs again, tested again.
            if (host::ShowMsg(QStringLiteral("部分人员的该类别休假额度信息将被覆盖，是否继续？"), 36,
                              host::AppTitle()) != 6)
                return false;
            vars.blnOverwriteQuotas = true;
            saved = run();
        }
        if (!saved.ok) {
            ShowInfo(saved.message.isEmpty() ? QStringLiteral("新增日常业务数据失败！") : saved.message);
            return false;
        }
        if (const QString zero = ZeroPeopleMessage(saved.zeroPeople); !zero.isEmpty())
            ShowInfo(zero);
        return true;
    };
    const bool ok = tbmUDProcess::open(v, &w, insert);
    if (ok || kind == 2 || kind == 3)
        refresh(w, kind);
}

struct FillAdd {
    FillAdd() { UsualDealMembers::instance().AddDeal = addDeal; }
} fillAdd;

} // namespace

} // namespace korva::business
