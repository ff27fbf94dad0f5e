// The monthly window's editing commands: Add, Modify, Save, Cancel and the batch replace.
#include "batch_modify/frmBusReplace.h"
#include "host/CommonChecks.h"
#include "host/LibraryState.h"
#include "host/ClerkWrite.h"
#include "host/Messages.h"
#include "host/PersonPanel.h"
#include "host/PersonSelection.h"
#include "monthly/MonthRowEdit.h"
#include "monthly/MonthWindowHooks.h"
#include "monthly/tbmMonthDataCollect.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/Edition.h"
#include <QDebug>
#include <QSet>

namespace korva::monthly {

namespace {

using host::FirstDataRow;
using host::ShowInfo;
using Outcome = MonthWindowHooks::AddOutcome;

// Tells the clerk and answers true when the range may not be changed: sealed, or the sealed
// periods could not be read (the busy text when another user's write is in the way).
bool refused(const tbmMonthDataCollect& w, const QString& sealed, const QString& failed) {
    // The dates go out in ISO form, and the answer is the text to show. An empty text is the only
    // sign that the range is open, so a failed read of the seals also stops the command.
    const QString refusal = host::SealedRangeRefusal(w.dFrom.date().toString(Qt::ISODate),
                                                     w.dEnd.date().toString(Qt::ISODate), sealed, failed);
    if (refusal.isEmpty())
        return false;
    ShowInfo(refusal);
    return true;
}

// The column is looked up by field name on each call, so the grid's column order does not matter.
// Callers trim the result only to test for a blank row; comparing trimmed codes could merge two
// different persons.
QString codeAt(const platform::DravikGrid& g, int row) {
    return g.TextMatrix(row, host::FindColumnByField(QStringLiteral("cPsn_Num"), g)); // a key: as stored
}

// Colours one column from fromRow to the last row present at the time of the call. Rows appended
// later are not reached, and a fromRow past the end paints nothing.
void paintLocked(platform::DravikGrid& g, int fromRow, int col) {
    for (int r = fromRow; r < g.Rows(); ++r)
        g.setCellBackColor(r, col, QColor(platform::IGrid::LockedColor));
}

struct NewPerson {
    QString code, name, depCode, depName;
};

// The selected persons without a month row of the period, with their department (a person
// whose department is not registered gets no row). Classic: a person counts as having a row
// when the grid lists one.
std::vector<NewPerson> personsToAdd(tbmMonthDataCollect& w, const QString& year, const QString& period,
                                    bool classic) {
    platform::Connection& conn = host::sessionConnection();
    // The set have does two jobs: it holds the persons who already own a row, and it takes in each
    // person as they are added. Classic fills it once from the grid, the other edition chunk by
    // chunk from the table.
    const QStringList selected = w.FraSelect->selection().selectedCodes();
    QSet<QString> have;
    if (classic) {
        const platform::DravikGrid& g = *w.SGrdMonthData;
        for (int r = FirstDataRow; r < g.Rows(); ++r)
            have.insert(codeAt(g, r));
    }
    std::vector<NewPerson> out;
    // Limits the placeholders of one statement. With 1200 selected persons the loop runs three
    // times, for 500, 500 and 200 codes, and an empty selection runs no query at all.
    constexpr int kChunk = 500;
    for (int first = 0; first < selected.size(); first += kChunk) {
        const QStringList part = selected.mid(first, kChunk);
        QStringList marks;
        QVariantList codes;
        for (const QString& c : part) {
            marks << QStringLiteral("?");
            codes << c; // keys, as stored
        }
        const QString list = marks.join(QLatin1Char(','));
        if (!classic) {
            const platform::Recordset rows =
                conn.query(QStringLiteral("SELECT cPsn_Num FROM hr_tm_MonthResult WHERE cYear = ? AND cMonth "
                                          "= ? AND cPsn_Num IN (%1)")
                               .arg(list),
                           QVariantList{year, period} + codes);
            for (const QVariantList& r : rows.rows())
                have.insert(r.value(0).toString());
        }
        const platform::Recordset people = conn.query(
            QStringLiteral("SELECT p.cPsn_Num, p.cPsn_Name, p.cDept_num, d.cDepName FROM hr_hi_person p "
                           "JOIN department d ON d.cDepCode = p.cDept_num WHERE p.cPsn_Num IN (%1)")
                .arg(list),
            codes);
        // The query promises no order, so its rows are indexed by code here and picked out in
        // selection order below. The code stays untrimmed because it is compared with the selected
        // codes, while names and department are trimmed.
        QHash<QString, NewPerson> found;
        for (const QVariantList& r : people.rows()) {
            NewPerson p{r.value(0).toString(), r.value(1).toString().trimmed(),
                        r.value(2).toString().trimmed(), r.value(3).toString().trimmed()};
            found.insert(p.code, p);
        }
        // In the order the person list selects them.
        for (const QString& c : part) {
            const QString& code = c;
            // A code missing from found had no joined person and department and is passed over.
            // Noting the added code in have keeps a person selected twice to one row, even when
            // the two fall into different chunks.
            if (!have.contains(code) && found.contains(code)) {
                out.push_back(found.value(code));
                have.insert(code);
            }
        }
    }
    return out;
}

// Checks first, then starts the edit, fills the grid and appends one row per person. Each refusal
// before begin leaves the edit untouched; a database error after it goes through edit.end(), so
// Refused never leaves an edit running.
Outcome addRows(tbmMonthDataCollect& w) {
    const bool classic = platform::isClassic();
    if (w.CountSelectedPersons() <= 0) {
        ShowInfo(QStringLiteral("没有选中任何人员！"));
        return Outcome::Refused;
    }
    if (!w.GetDateScale())
        return Outcome::Refused;
    if (refused(w, QStringLiteral("要增加的数据全部或部分已经被封存，请确定后重试！"), QStringLiteral("增加月结果的过程中没有成功，请重试！")))
        return Outcome::Refused;
    const QString year = w.chosenYear(), period = w.chosenPeriod();
    MonthRowEdit& edit = w.rowEdit();
    std::vector<NewPerson> persons;
    try {
        edit.begin(host::sessionConnection(), MonthEditState::Add, year, period);
        // Classic: the period's rows stay listed above the new ones, none of them typed into.
        if (classic)
            w.ShowSelectedMonthData(w.dFrom, w.dEnd, 1);
        else
            w.InitMonthGrid();
        persons = personsToAdd(w, year, period, classic);
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: adding month rows" << e.message();
        edit.end();
        ShowInfo(host::clerkFailureText(e, QStringLiteral("增加月结果的过程中没有成功，请重试！")));
        return Outcome::Refused;
    }
    platform::DravikGrid& g = *w.SGrdMonthData;
    g.setRedraw(false);
    // This runs before the new rows are appended, so the locked colour goes to the rows already
    // listed and not to those the clerk is to fill in.
    for (int c = 0; c < g.Cols(); ++c)
        paintLocked(g, 1, c);
    // A last row without a person code is an empty placeholder and is dropped, so that new rows
    // follow the listed ones directly. With 11 rows and the last one blank, 10 remain and the
    // first new row is row 10. The comparison with FirstDataRow keeps the heading rows.
    if (g.Rows() > FirstDataRow && codeAt(g, g.Rows() - 1).trimmed().isEmpty())
        g.setRows(g.Rows() - 1);
    // Both marks must be taken before the loop adds rows. Without listed rows lastRow is raised to
    // FirstDataRow and can then equal firstNewRow, so lastRow alone does not prove that an old row
    // exists.
    edit.lastRow = std::max(g.Rows() - 1, static_cast<int>(FirstDataRow));
    edit.firstNewRow = g.Rows();

    const MonthColumns columns = w.monthColumns();
    auto colOf = [&](const char* field) { return FindMonthColumn(columns, QString::fromLatin1(field)); };
    for (const NewPerson& p : persons) {
        const int r = g.Rows();
        g.setRows(r + 1);
        // Defaults go in first and the person, period and approval cells after them, so a default
        // set for one of those columns cannot replace the real value.
        for (size_t c = 1; c < columns.size(); ++c)
            if (!columns[c].defaultText.isEmpty())
                g.setTextMatrix(r, static_cast<int>(c), columns[c].defaultText);
        g.setTextMatrix(r, colOf("cPsn_Num"), p.code);
        g.setTextMatrix(r, colOf("cPsn_Name"), p.name);
        g.setTextMatrix(r, colOf("vDepCode"), p.depName);
        g.setTextMatrix(r, colOf("cYear"), year);
        g.setTextMatrix(r, colOf("cMonth"), period);
        g.setTextMatrix(r, colOf("bcheck"), QStringLiteral("未审核"));
        // The vDepCode cell shows the department's name, so its code is kept beside the grid under
        // the row number. Inserting or removing rows above would break that link.
        edit.depCodes.insert(r, p.depCode);
    }
    // In the new rows only these key columns take the locked colour. A column the current set does
    // not show is not found and is skipped.
    for (const QString& field : MonthAddedKeyColumns())
        if (const int c = FindMonthColumn(columns, field); c > 0)
            paintLocked(g, edit.firstNewRow, c);
    g.setRedraw(true);
    // The edit has already begun here and is not ended for NoNewRow. Classic answers Entered even
    // without new persons, because the period's rows are listed anyway.
    if (persons.empty() && !classic)
        return Outcome::NoNewRow;
    return Outcome::Entered;
}

bool modifyRows(tbmMonthDataCollect& w) {
    platform::DravikGrid& g = *w.SGrdMonthData;
    // Gives the last row that holds a person, leaving out a blank closing row: 12 rows give 10
    // when the last is blank and 11 otherwise. A result above the data area means there is nothing
    // to modify.
    const int lastRow = g.Rows() - (codeAt(g, g.Rows() - 1).trimmed().isEmpty() ? 2 : 1);
    if (lastRow < FirstDataRow) {
        ShowInfo(QStringLiteral("没有内容可以修改！"));
        return false;
    }
    if (!w.GetDateScale())
        return false;
    if (refused(w, QStringLiteral("要修改的数据全部或部分已经被封存，请确定后重试！"), QStringLiteral("修改月结果的过程中没有成功，请重试！")))
        return false;
    MonthRowEdit& edit = w.rowEdit();
    try {
        // Begins only after the checks, so their early returns have nothing to undo. If begin
        // itself fails, edit.end() clears what it may have started.
        edit.begin(host::sessionConnection(), MonthEditState::Modify, w.chosenYear(), w.chosenPeriod());
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: modifying month rows" << e.message();
        edit.end();
        ShowInfo(host::clerkFailureText(e, QStringLiteral("修改月结果的过程中没有成功，请重试！")));
        return false;
    }
    edit.lastRow = lastRow;
    w.SelectNoMonthRows();
    return true;
}

// The rows again after the edit: the page that was current (classic: the whole selection).
void reload(tbmMonthDataCollect& w) {
    w.ShowSelectedMonthData(w.dFrom, w.dEnd, platform::isClassic() ? 1 : w.currentPage());
}

// The reload is what discards the typed values, so it comes after both checks: a refused cancel
// leaves the grid as the clerk had it. The edit object is not ended here; the caller gets true.
bool cancelEdit(tbmMonthDataCollect& w) {
    if (!w.GetDateScale())
        return false;
    if (refused(w, QStringLiteral("要放弃的数据全部或部分已经被封存，请确定后重试！"), QStringLiteral("修改月结果的过程中没有成功，请重试！")))
        return false;
    reload(w);
    return true;
}

bool saveRows(tbmMonthDataCollect& w) {
    MonthRowEdit& edit = w.rowEdit();
    if (!edit.active())
        return false;
    // The cell being typed into is checked first, as the clerk left it.
    w.blnCellCheckOK = true;
    // EndEdit closes the open cell and lets its check run. The flag is raised just before, so a
    // false afterwards belongs to this cell and not to an earlier one.
    w.SGrdMonthData->EndEdit();
    if (!w.blnCellCheckOK)
        return false;
    if (!w.GetDateScale())
        return false;
    MonthSaveRequest req;
    req.from = w.dFrom.date();
    req.end = w.dEnd.date();
    req.columns = w.monthColumns();
    req.rows = w.monthSheetRows();
    // The lambda limits the wait to the save itself: it ends on return, before any of the boxes
    // below opens.
    const MonthSaveOutcome out = [&] {
        const host::ClerkWait waiting(&w);
        return SaveMonthRows(host::sessionConnection(), edit, req);
    }();
    // Returning before the reload keeps the typed values in the grid for another try. An empty
    // message means that there is nothing to tell the clerk.
    if (!out.saved) {
        if (!out.message.isEmpty())
            ShowInfo(out.message);
        return false;
    }
    reload(w);
    if (!out.approvedSkipped.isEmpty())
        ShowInfo(ApprovedSkippedMessage(out.approvedSkipped));
    return true;
}

// The window reloads its rows itself after a replace (bOK); rows found gone bring page 1.
class ReplaceOpener : public batch_modify::IBatchReplaceOpener {
public:
    explicit ReplaceOpener(tbmMonthDataCollect& w) : m_w(w) {}
    void reloadAfterReplace(batch_modify::ReplaceTarget, Reload how) override {
        m_w.ShowSelectedMonthData(m_w.dFrom, m_w.dEnd, how == Reload::FirstPage ? 1 : m_w.currentPage());
    }

private:
    tbmMonthDataCollect& m_w;
};

void batchReplace(tbmMonthDataCollect& w) {
    const bool classic = platform::isClassic();
    // The period of the last display; the lists are not read again.
    if (!classic && refused(w, QStringLiteral("要修改的数据全部或部分已经被封存，请确定后重试！"), QStringLiteral("修改月结果的过程中没有成功，请重试！")))
        return;
    // The order of these names fixes the positions read below: value 0 is the person code, 1 the
    // year and 2 the month.
    const std::vector<host::MarkedRow> marked = w.monthList().selectedRows(
        {QStringLiteral("cpsn_num"), QStringLiteral("cyear"), QStringLiteral("cmonth")});
    if (marked.empty()) {
        ShowInfo(QStringLiteral("没有选中任何数据，请选择！"));
        return;
    }
    batch_modify::BatchReplaceRequest request;
    request.target = QStringLiteral("hr_tm_Monthresult");
    // Keys and rows grow together, so one index means the same marked row in both. Person 0012 of
    // 2024, month 05, in grid row 7 gives the key "0012 2024 05 7".
    for (const host::MarkedRow& m : marked) {
        // The code first, a key as stored; year and period trimmed.
        request.keys << QStringLiteral("%1 %2 %3 %4")
                            .arg(m.values.value(0), m.values.value(1).trimmed(), m.values.value(2).trimmed())
                            .arg(m.row);
        request.rows << m.row;
    }
    request.helpContext = w.HelpContextID();
    // The request holds only the opener's address, so the opener has to live in this function
    // until open() returns.
    ReplaceOpener opener(w);
    request.opener = &opener;
    const batch_modify::BatchReplaceResult result = batch_modify::frmBusReplace::open(request, &w);
    if (!result.shown) {
        ShowInfo(QStringLiteral("没有可批改的项目！"));
        return;
    }
    if (result.bOK && !classic)
        w.ShowSelectedMonthData(w.dFrom, w.dEnd, w.currentPage());
}

// The static object declared with this type runs the constructor at load time. The functions above
// are local to this file, so the window reaches them only through these hooks.
struct FillEditHooks {
    FillEditHooks() {
        MonthWindowHooks& h = MonthWindowHooks::instance();
        h.addRows = addRows;
        h.modifyRows = modifyRows;
        h.saveRows = saveRows;
        h.cancelEdit = cancelEdit;
        h.batchReplace = batchReplace;
    }
} fillEditHooks;

} // namespace

} // namespace korva::monthly
