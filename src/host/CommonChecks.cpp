/*
 * Answers what the attendance screens ask before they read or write: which departments and persons
 * the operator may see, which grid rows are chosen, whether dates touch a sealed period. Codes and
 * typed values travel as bound parameters beside the SQL text, so a condition's text and params
 * must be passed on together and in order. The two sealed-range checks share one overlap test and
 * differ in how they report. A yes-or-no guard that cannot get its answer takes the refusing side:
 * not an attendance person, or sealed.
 */
#include "CommonChecks.h"
#include "ClerkWrite.h"
#include "LibraryState.h"
#include "Messages.h"
#include "TbmCommon.h"
#include "platform/data/ColumnLimits.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/controls/IComboList.h"
#include "platform/controls/IGrid.h"
#include "platform/services/clsDataRights.h"
#include <QDebug>
#include <QUuid>

using namespace korva::platform;

namespace korva::host {

namespace {

int firstDataRow(const IGrid& grid) {
    // Row 0 is the header even when the grid reports no fixed rows: 0 fixed rows gives 1, 2 give
    // 2. That leaves 0 free to mean "none" in FindFirstSelectedRow.
    return std::max(1, grid.FixedRows());
}

void paintRow(IGrid& grid, int row, bool selected) {
    grid.setRowBackColor(row, QColor(selected ? IGrid::SelectionColor : IGrid::NormalColor));
}

} // namespace

SqlCondition GetDeptRightFilter(const QString& field) {
    // The field name becomes part of the SQL text, since a column cannot be a bound parameter;
    // anything but a plain identifier gets a condition that matches no row.
    if (!IsPlainIdentifier(field)) {
        qWarning().noquote() << "korva: GetDeptRightFilter refused field" << field;
        return {QStringLiteral("1=2"), {}};
    }
    clsDataRights rights(state().connection);
    rights.Init(state().login ? state().login->ConnectionString() : QString(),
                state().login ? state().login->UserId() : QString(), 0, 0);
    const clsDataRights::RightList list = rights.GetRightList(QStringLiteral("Department"), 0, 0);
    // Tested before the codes, because an empty code list without this flag means no department at
    // all.
    if (list.all)
        return {QStringLiteral("1=1 "), {}};
    if (list.codes.isEmpty())
        return {QStringLiteral("1=2"), {}};
    SqlCondition out;
    QStringList marks;
    for (const QString& code : list.codes) {
        marks << QStringLiteral("?");
        out.params << code;
    }
    // One mark for each code, in the order of params: codes 01 and 02 on cDept_num give "cDept_num
    // In (?,?)" with 01, 02.
    out.text = QStringLiteral("%1 In (%2)").arg(field, marks.join(QLatin1Char(',')));
    return out;
}

bool IsAttendancePerson(const QString& psnNum) {
    try {
        const SqlCondition filter = GetDeptRightFilter(QStringLiteral("cDept_num"));
        // The code as stored, or a typed code trimmed to the stored code it names.
        QVariantList params{psnNum, psnNum.trimmed()};
        // Marks are filled from left to right, so the two person codes must stand before the
        // department codes.
        params += filter.params;
        const Recordset rs = sessionConnection().query(
            QStringLiteral("select cpsn_num,cpsn_name,cDept_num from hr_hi_person where rCheckInFlag = 1 "
                           "And bTakeTm = 1 And (cpsn_num = ? Or cpsn_num = ?) And ( %1)")
                .arg(filter.text),
            params);
        return !rs.isEmpty();
    } catch (const DbError&) {
        // Rights that cannot be read end here too, because GetDeptRightFilter is called inside the
        // try.
        return false;
    }
}

// The comma is not removed with the other characters because it separates the fragments. The
// result has no parentheses, so a caller that joins it to other conditions with And must add them,
// or the or-terms would bypass those conditions.
SqlCondition BuildPersonLikeFilter(const QString& text) {
    QString cleaned = text;
    for (const QChar ch :
         {QChar(' '), QChar('<'), QChar('>'), QChar('\''), QChar('"'), QChar('|'), QChar('&')})
        cleaned.remove(ch);
    SqlCondition out;
    QStringList terms;
    for (const QString& piece : cleaned.split(QLatin1Char(','))) {
        // An empty fragment, as in "a,,b", would become the pattern "%%" and match every code.
        if (piece.isEmpty())
            continue;
        // "%" and "_" typed by the operator keep their pattern meaning.
        terms << QStringLiteral("cpsn_num like ?");
        out.params << QStringLiteral("%%1%").arg(piece);
    }
    out.text = terms.isEmpty() ? QStringLiteral(" 1=2 ")
                               : QStringLiteral(" %1 ").arg(terms.join(QStringLiteral(" or ")));
    return out;
}

QString SearchTextRefusal(const QString& text) {
    if (isStorableText(text))
        return {};
    return QStringLiteral("查询内容含有无法识别的字符，请修改！");
}

// Empty text passes, and so do spaces and commas.
bool CheckSpecialChars(const QString& text) {
    static const QString refused = QStringLiteral("_*%'|?<>&;\"");
    for (const QChar ch : text)
        if (refused.contains(ch))
            return false;
    return true;
}

// Also moves the grid's current row: to the row returned, or to the last row when a grid with data
// rows yields none. Without data rows the current row is left alone.
int FindFirstSelectedRow(IGrid& grid) {
    const int first = firstDataRow(grid);
    if (grid.Rows() <= first)
        return 0;
    for (int r = first; r < grid.Rows(); ++r) {
        if (!grid.isRowSelected(r))
            continue;
        // A selected row needs text in column 1 or, in a grid of four or more columns, in column
        // 2; otherwise the search goes on.
        bool keyed = !grid.TextMatrix(r, 1).trimmed().isEmpty();
        if (!keyed && grid.Cols() >= 4)
            keyed = !grid.TextMatrix(r, 2).trimmed().isEmpty();
        if (keyed) {
            grid.setRow(r);
            return r;
        }
    }
    grid.setRow(grid.Rows() - 1);
    return 0;
}

// A row counts by its text in column 0, not by columns 1 and 2 as in FindFirstSelectedRow, so a
// count above 0 does not promise that the other function finds a row.
int CountSelectedRows(IGrid& grid) {
    const int first = firstDataRow(grid);
    int n = 0;
    // Counting reads the grid only: the current row and the view stay where the clerk left them.
    for (int r = first; r < grid.Rows(); ++r)
        if (grid.isRowSelected(r) && !grid.TextMatrix(r, 0).trimmed().isEmpty())
            ++n;
    return n;
}

void ToggleOnlyCurrentRow(IGrid& grid) {
    if (grid.Rows() < 2)
        return;
    const int remembered = grid.Row() > 0 ? grid.Row() : 0;
    // Must be read before the loop clears the colours. If row 3 is current and selected, none
    // stays selected; if row 5 was selected instead, only row 3 is afterwards.
    const bool wasSelected = grid.isRowSelected(grid.Row());
    for (int r = 1; r < grid.Rows(); ++r)
        paintRow(grid, r, false);
    // With no data row current, the last row becomes the current one.
    grid.setRow(remembered > 0 ? remembered : grid.Rows() - 1);
    // Picking the selected row again leaves none selected.
    if (!wasSelected)
        paintRow(grid, grid.Row(), true);
}

void FillAllPeriodsCombo(IComboList& combo, const std::function<QString()>& currentPeriod) {
    try {
        // Cast to a number, month 10 sorts after 9; as text it would come right after 1.
        const Recordset rs = sessionConnection().query(
            QStringLiteral("select cYear,cMonth from hr_tm_Period order by cYear, CAST(cMonth AS integer)"));
        // This test comes before the clear, so with no periods the combo keeps its former items.
        if (rs.isEmpty()) {
            ShowInfo(QStringLiteral("没有考勤期间可以选择！"));
            return;
        }
        combo.clear();
        for (int r = 0; r < rs.RecordCount(); ++r)
            combo.addItem(rs.at(r, 0).toString().trimmed() + QLatin1Char('-') +
                          rs.at(r, 1).toString().trimmed());
        const QString current = currentPeriod ? currentPeriod().trimmed() : QString();
        if (current.isEmpty())
            return;
        // The first entry is the fallback when the current period is not listed. The match is on
        // text, so items must be built as GetCurrentPeriod builds its answer: trimmed year, dash,
        // trimmed month.
        combo.setCurrentIndex(0);
        for (int i = 0; i < combo.count(); ++i) {
            if (combo.itemText(i).trimmed() == current) {
                combo.setCurrentIndex(i);
                break;
            }
        }
    } catch (const std::exception&) {
        ShowInfo(QStringLiteral("初始化考勤区间发生错误"));
    }
}

namespace {
// Whether a sealed period touches the dates (either order); throws DbError when the periods
// cannot be read.
bool touchesSealed(QDate a, QDate b) {
    if (b < a)
        std::swap(a, b);
    const Recordset rs =
        sessionConnection().query(QStringLiteral("select dBeginDate, dEndDate from hr_tm_Period where bSeal = 1"));
    for (int r = 0; r < rs.RecordCount(); ++r) {
        const QDate begin = dateFromDb(rs.at(r, 0));
        const QDate end = dateFromDb(rs.at(r, 1));
        if (!begin.isValid() || !end.isValid())
            continue;
        // Both ends count. A period sealed from 1 to 31 March touches 31 March to 5 April, but not
        // 1 to 5 April, because 1 April lies after its end.
        if (begin <= b && a <= end)
            return true;
    }
    return false;
}
} // namespace

bool IsInSealedPeriod(const QString& startDate, const QString& endDate, QString* error) {
    auto refuse = [&](const QString& why) {
        qWarning().noquote() << "korva: sealed-period check refused:" << why;
        if (error)
            *error = why;
        return true;
    };
    // Cleared first, so any text found there afterwards comes from this call's failed check and
    // not from an earlier one.
    if (error)
        error->clear();
    const QDate a = DateFromText(startDate);
    const QDate b = DateFromText(endDate);
    if (!a.isValid() || !b.isValid())
        return refuse(QStringLiteral("unreadable date range '%1' - '%2'").arg(startDate, endDate));
    try {
        return touchesSealed(a, b);
    } catch (const DbError& e) {
        return refuse(e.message());
    }
}

QString SealedRangeRefusal(const QString& startDate, const QString& endDate, const QString& sealed,
                           const QString& failed) {
    const QDate a = DateFromText(startDate);
    const QDate b = DateFromText(endDate);
    // An unreadable range is answered without a query, and without the log line IsInSealedPeriod
    // writes.
    if (!a.isValid() || !b.isValid())
        return sealed;
    const WaitCursor waiting; // the read may wait for another user's write
    try {
        return touchesSealed(a, b) ? sealed : QString();
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: sealed periods unread:" << e.message();
        return clerkFailureText(e, failed);
    }
}

bool IsMonthSealed(const QString& year, const QString& month) {
    try {
        // No matching row means not sealed, and so does a null bSeal; among several rows one
        // nonzero value is enough.
        const Recordset rs = sessionConnection().query(
            QStringLiteral("select bSeal from hr_tm_Period where cYear = ? And cMonth = ?"),
            {year.trimmed(), month.trimmed()});
        for (int r = 0; r < rs.RecordCount(); ++r)
            if (!rs.at(r, 0).isNull() && rs.at(r, 0).toInt() != 0)
                return true;
        return false;
    } catch (const DbError& e) {
        // A question that guards writes refuses when it cannot be answered.
        qWarning().noquote() << "korva: IsMonthSealed failed, answering sealed:" << e.message();
        return true;
    }
}

namespace {
QString sealedDate(const QString& sql) {
    // Min or Max over no sealed rows yields null, hence the fallback date. It carries no time
    // part, unlike the normal answer, which matters to code comparing the texts.
    const QDate d = dateFromDb(sessionConnection().scalar(sql));
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd 00:00:00")) : QStringLiteral("1900-01-01");
}
} // namespace

QString GetSealedBeginDate() {
    return sealedDate(
        QStringLiteral("select Min(dBeginDate) as dBeginDate from hr_tm_Period where bSeal = 1"));
}

QString GetSealedEndDate() {
    return sealedDate(QStringLiteral("select Max(dEndDate) as dEndDate from hr_tm_Period where bSeal = 1"));
}

QString GetTempTableName() {
    // Without a connection the name is HR_TM_ plus the 32 hex digits of a new UUID: 38 characters,
    // no braces or dashes.
    if (state().connection)
        return state().connection->uniqueTempName(QStringLiteral("HR_TM_"));
    return QStringLiteral("HR_TM_") + QUuid::createUuid().toString(QUuid::Id128);
}

QString CreateTempWorkTable(const QString& columns) {
    return CreateTempWorkTable(sessionConnection(), columns);
}

QString CreateTempWorkTable(Connection& c, const QString& columns) {
    const QString name = c.uniqueTempName(QStringLiteral("HR_TM_"));
    // A failing exec throws before the return, so a caller that receives a name also has the
    // table. It must be used on this same connection.
    c.exec(c.dialect().createTempTable(name, columns));
    return name;
}

} // namespace korva::host
