// The quota view, the formula count, the delete command and the batch-modify hand-off on the
// workbench's slots.
#include "UsualDealCommands.h"
#include "batch_modify/frmBusReplace.h"
#include "host/ClerkWrite.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PagedGrid.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "tbmUsualDeal.h"
#include <QComboBox>
#include <QDebug>

using korva::host::ShowInfo;

namespace korva::business {

namespace {

// The year and the persons are settled first: SaveSelectedPersons rewrites the strTempPsn table
// that BuildVacationUse and the list statement then read. When it returns false the user has
// already been told, so no message follows here.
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
    // The lambda bounds the ClerkWait, so the wait ends before a message box below can open.
    const QString use = [&] {
        const host::ClerkWait waiting(&w);
        return BuildVacationUse(conn, w.strTempPsn, &why);
    }();
    // An empty name means the build failed. strVacUseTable is untouched so far, so the list shown
    // keeps its table.
    if (use.isEmpty()) {
        qWarning().noquote() << "korva: quota view:" << why;
        ShowInfo(host::clerkFailureText(platform::lastStatementErrorCode(), QStringLiteral("显示休假额度信息时发生错误！")));
        return;
    }
    // The list pages over the new table; the one before goes.
    const QString previous = w.strVacUseTable;
    // Stored before the drop: if DROP throws, the member already names the new table, and that is
    // the one the unload drops.
    w.strVacUseTable = use;
    if (!previous.isEmpty())
        conn.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(previous));
    const host::PagedGrid& list = w.dealList(6);
    // A refresh asks for the page now shown, say 3 again; a list not loaded yet starts at 1.
    if (!w.ShowDealQuery(6, QuotaListQuery(w.strTempPsn, use, year), list.loaded() ? list.pages().currentPage() : 1))
        ShowInfo(QStringLiteral("显示休假额度信息时发生错误！"));
}

// An empty marking is not stopped here: ComputeMarkedQuotas gets the empty key list and its result
// decides.
void computeQuotas(tbmUsualDeal& w) {
    QStringList keys;
    for (int r : w.SGrdHolPeriod->SelectedRows())
        keys << w.SGrdHolPeriod->TextMatrix(r, 0);
    const CountResult r = [&] {
        const host::ClerkWait waiting(&w);
        return ComputeMarkedQuotas(host::sessionConnection(), keys);
    }();
    if (!r.ok) {
        ShowInfo(r.message);
        return;
    }
    // The quota list is paged from a statement, so the view has to run again to show the new
    // figures.
    w.cmdHPShow_Click();
}

void deleteRecords(tbmUsualDeal& w) {
    const int kind = w.currentKind();
    const QStringList keys = w.GetSelectedIDs(*w.dealGrid(kind));
    if (keys.isEmpty()) {
        ShowInfo(NothingSelectedMessage(kind));
        return;
    }
    // Only the answer 7 stops the delete; nothing has been written by then.
    if (host::ShowMsg(QStringLiteral("确定要删除吗？"), 292, host::AppTitle()) == 7)
        return;
    const DeleteResult d = [&] {
        const host::ClerkWait waiting(&w);
        return DeleteRecords(host::sessionConnection(), kind, keys);
    }();
    if (!d.ok)
        ShowInfo(d.message);
    else if (d.gone > 0)
        ShowInfo(QStringLiteral("选中的记录中有%1条已经被其他用户删除。").arg(d.gone));
    // Records found gone count as a change too: with deleted 0 and gone 2 the list still shows two
    // rows that no longer exist.
    if (d.deleted == 0 && d.gone == 0)
        return;
    // ShowDealData handles only kinds 1 to 5, so the quota list, kind 6, is rebuilt through its
    // own view. Page 0 ends up as page 1.
    if (kind == 6)
        w.cmdHPShow_Click();
    else
        w.ShowDealData(kind, w.strStart, w.strEnd, 0, false);
}

// Batch modify reloads the list its records came from once it has written (the page shown) or
// found records gone (the first page).
class ReplaceReload : public batch_modify::IBatchReplaceOpener {
public:
    ReplaceReload(tbmUsualDeal& w, int kind) : m_w(w), m_kind(kind) {}
    void reloadAfterReplace(batch_modify::ReplaceTarget, Reload how) override {
        // Called inside the dialog's run: nothing may escape into its event loop.
        try {
            host::PagedGrid& list = m_w.dealList(m_kind);
            if (m_kind == 6) {
                m_w.cmdHPShow_Click();
                // The quota view comes back on the page it was on, so FirstPage needs this extra
                // step.
                if (how == Reload::FirstPage && list.pages().currentPage() > 1)
                    list.showPage(1);
                return;
            }
            const int page = how == Reload::SamePage && list.loaded() ? list.pages().currentPage() : 0;
            m_w.ShowDealData(m_kind, m_w.strStart, m_w.strEnd, page, false);
        } catch (const platform::DbError& e) {
            qWarning().noquote() << "korva: batch modify reload:" << e.message() << e.sql();
            ShowInfo(QStringLiteral("批改后刷新列表时发生错误！"));
        } catch (const std::exception& e) {
            qWarning().noquote() << "korva: batch modify reload:" << e.what();
            ShowInfo(QStringLiteral("批改后刷新列表时发生错误！"));
        }
    }

private:
    tbmUsualDeal& m_w;
    int m_kind;
};

void batchModify(tbmUsualDeal& w) {
    const int kind = w.currentKind();
    const platform::DravikGrid& grid = *w.dealGrid(kind);
    const QList<int> rows = w.GetSelectedRows(grid);
    QList<MarkedRow> marked;
    for (int r : rows) {
        // Overtime: column 8 the compute type, column 4 the planned hours.
        if (kind == 1)
            marked.append(MarkedRow{grid.TextMatrix(r, 1), grid.TextMatrix(r, 8), grid.TextMatrix(r, 4)});
        else
            marked.append(MarkedRow{grid.TextMatrix(r, 1), {}, {}});
    }
    if (const QString refusal = BatchModifyRefusal(kind, marked); !refusal.isEmpty()) {
        ShowInfo(refusal);
        return;
    }
    // The request carries this object's address, so it must live until open returns.
    ReplaceReload reload(w, kind);
    const batch_modify::BatchReplaceRequest request{QString::number(kind), w.GetSelectedIDs(grid), rows,
                                                    w.HelpContextID(), &reload};
    if (!batch_modify::frmBusReplace::open(request, &w).shown)
        ShowInfo(QStringLiteral("没有可批改的项目！"));
}

// The object below is built during static initialization, so these four slots fill without a call
// from elsewhere. AddDeal and ModifyDeal are not set here.
struct FillSlots {
    FillSlots() {
        auto& m = UsualDealMembers::instance();
        m.cmdHPShow_Click = showQuotas;
        m.ComputeVacRate = computeQuotas;
        m.DeleteDeal = deleteRecords;
        m.BatchModifyDeal = batchModify;
    }
} fillSlots;

} // namespace

} // namespace korva::business
