// The quota view, the formula count and the delete command on the workbench's slots.
#include "UsualDealCommands.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PagedGrid.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/Connection.h"
#include "tbmUsualDeal.h"
#include <QComboBox>
#include <QDebug>

using korva::host::ShowInfo;

namespace korva::business {

namespace {

void showQuotas(tbmUsualDeal& w) {
    const QString year = w.comYear->currentText().trimmed();
    if (year.isEmpty()) {
        ShowInfo(QStringLiteral("请选择考勤年度！"));
        w.comYear->setFocus();
        return;
    }
    if (!w.SaveSelectedPersons())
        return;
    auto& conn = host::sessionConnection();
    QString why;
    const QString use = BuildVacationUse(conn, w.strTempPsn, &why);
    if (use.isEmpty()) {
        qWarning().noquote() << "korva: quota view:" << why;
        ShowInfo(QStringLiteral("显示休假额度信息时发生错误！"));
        return;
    }
    // The list pages over the new table; the one before goes.
    const QString previous = w.strVacUseTable;
    w.strVacUseTable = use;
    if (!previous.isEmpty())
        conn.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(previous));
    const host::PagedGrid& list = w.dealList(6);
    if (!w.ShowDealQuery(6, QuotaListQuery(w.strTempPsn, use, year), list.loaded() ? list.pages().currentPage() : 1))
        ShowInfo(QStringLiteral("显示休假额度信息时发生错误！"));
}

void computeQuotas(tbmUsualDeal& w) {
    QStringList keys;
    for (int r : w.SGrdHolPeriod->SelectedRows())
        keys << w.SGrdHolPeriod->TextMatrix(r, 0);
    const CountResult r = ComputeMarkedQuotas(host::sessionConnection(), keys);
    if (!r.ok) {
        ShowInfo(r.message);
        return;
    }
    w.cmdHPShow_Click();
}

void deleteRecords(tbmUsualDeal& w) {
    const int kind = w.currentKind();
    const QStringList keys = w.GetSelectedIDs(*w.dealGrid(kind));
    if (keys.isEmpty()) {
        ShowInfo(NothingSelectedMessage(kind));
        return;
    }
    if (host::ShowMsg(QStringLiteral("确定要删除吗？"), 292, host::AppTitle()) == 7)
        return;
    const DeleteResult d = DeleteRecords(host::sessionConnection(), kind, keys);
    if (!d.ok)
        ShowInfo(d.message);
    else if (d.gone > 0)
        ShowInfo(QStringLiteral("选中的记录中有%1条已经被其他用户删除。").arg(d.gone));
    if (d.deleted == 0 && d.gone == 0)
        return;
    if (kind == 6)
        w.cmdHPShow_Click();
    else
        w.ShowDealData(kind, w.strStart, w.strEnd, 0, false);
}

struct FillSlots {
    FillSlots() {
        auto& m = UsualDealMembers::instance();
        m.cmdHPShow_Click = showQuotas;
        m.ComputeVacRate = computeQuotas;
        m.DeleteDeal = deleteRecords;
    }
} fillSlots;

} // namespace

} // namespace korva::business
