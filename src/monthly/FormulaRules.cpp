/*
 * Checks edited formulas and day-to-month field pairings, and loads the lists that show them.
 * CheckFieldsCompatible fetches two dictionary rows through specOf and leaves the verdict to
 * FieldsCompatibility, which needs no database itself. CheckFormulaEdit stops at the first check
 * that fails and touches its output only when all have passed. The loaders turn query rows into
 * trimmed strings for display. The SQL here only reads, and nothing is caught, so a failed query
 * reaches the caller.
 */
#include "FormulaRules.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/data/Connection.h"
#include "platform/services/FormulaEngine.h"

using namespace korva::platform;

namespace korva::monthly {

QString FieldsCompatibility(const std::optional<FieldSpec>& month, const std::optional<FieldSpec>& day) {
    if (!month)
        return QStringLiteral("所选月结果字段不存在！");
    if (!day)
        return QStringLiteral("所选日结果字段不存在！");
    const QString undefined = QStringLiteral("所选字段的类型、长度或小数位数没有定义，无法建立两者之间的对应！");
    if (month->itemType.isNull() || day->itemType.isNull())
        return undefined;
    const int mt = month->itemType.toInt();
    const int dt = day->itemType.toInt();
    // Two fields of type 3 are accepted before length and decimals are looked at, so a NULL in
    // those does not refuse the pair.
    if (mt == 3 && dt == 3)
        return {};
    if (mt == 3 && dt == 4)
        return QStringLiteral("不能够将日结果的数值型字段向月结果的整形字段对应！");
    // This has to come before the conversions below: toInt() turns NULL into 0, which would then
    // be compared as if it were a real size.
    if (month->length.isNull() || month->decimals.isNull() || day->length.isNull() || day->decimals.isNull())
        return undefined;
    // A month field of length 8 with 2 decimals has 6 places before the point. A day field of 10
    // and 2 has 8, so it is refused for range; one of 8 and 3 has 5 and passes that test, but
    // between two type 4 fields its third decimal refuses it further down.
    const int mLen = month->length.toInt(), mDec = month->decimals.toInt();
    const int dLen = day->length.toInt(), dDec = day->decimals.toInt();
    // Places before the point as the dictionary gives them (length minus decimals), for every
    // type: this pairs items. What a month's sum may hold is the entry guards' and the month's own
    // check, not this test's.
    if (mLen - mDec < dLen - dDec)
        return QStringLiteral("所选日结果字段取值范围大于该月结果字段取值范围，无法建立两者之间的对应！");
    // Decimals are compared only between two type 4 fields; a type 3 day field going into a type 4
    // month field is accepted once its range fits.
    if (!(mt == 4 && dt == 4))
        return {};
    if (dDec > mDec)
        return QStringLiteral("所选日结果字段的精度比该月结果字段的精度高，无法建立两者之间的对应！");
    return {};
}

// Only the column side is lowered, so table must be passed in lower case; code is matched just as
// it is given. No row gives nullopt, which FieldsCompatibility reports as a missing field.
static std::optional<FieldSpec> specOf(Connection& conn, const QString& table, const QString& code) {
    const Recordset rs = conn.query(QStringLiteral("SELECT iitemtype, iitemlen, iitemdec FROM hr_sys_itemdict "
                                                   "WHERE lower(ctablecode) = ? AND citemcode = ?"),
                                    {table, code});
    if (rs.isEmpty())
        return std::nullopt;
    return FieldSpec{rs.at(0, 0), rs.at(0, 1), rs.at(0, 2)};
}

bool CheckFieldsCompatible(const QString& monthCode, const QString& dayCode) {
    Connection& conn = host::sessionConnection();
    // Both rows are looked up before the verdict; if both are missing, the message names the month
    // field.
    const QString refusal = FieldsCompatibility(specOf(conn, QStringLiteral("hr_tm_monthresult"), monthCode),
                                                specOf(conn, QStringLiteral("hr_tm_dayresult"), dayCode));
    if (refusal.isEmpty())
        return true;
    host::ShowInfo(refusal);
    return false;
}

FormulaEditCheck CheckFormulaEdit(Connection& conn, const FormulaEditInput& in, int* order) {
    auto refuse = [](int step, const char* message, const char* focus, bool clear = false) {
        return FormulaEditCheck{step, QString::fromUtf8(message), QString::fromLatin1(focus), clear};
    };
    // Leaves the formula being modified out of the two duplicate counts, so saving it with its
    // name and order unchanged does not collide with itself.
    const QString own = in.ownCode.trimmed();
    if (in.tableIndex < 0)
        return refuse(1, "请选择考勤结果表！", "CmbTable");
    if (in.fieldCode.trimmed().isEmpty())
        return refuse(2, "请选择需要设定公式的字段！", "CmbField");
    const QString name = in.name.trimmed();
    if (name.isEmpty())
        return refuse(3, "公式名称不能为空！", "EdtName");
    if (conn.scalar(QStringLiteral("SELECT COUNT(*) FROM hr_tm_Formulas WHERE cFormulaName = ? AND cCode <> ?"),
                    {name, own})
            .toInt() > 0)
        return refuse(4, "该公式名已经存在，请重新输入！", "EdtName", true);
    if (in.content.trimmed().isEmpty())
        return refuse(5, "公式内容不能为空！", "EdtContent");
    const QString typed = in.computeOrder.trimmed();
    if (typed.isEmpty())
        return refuse(6, "公式的计算顺序不能为空！", "EdtComputeOrder");
    bool whole = false;
    // A sign is accepted, so "-5" passes, while "1.5" or a number beyond int leaves whole false
    // and gets the not-an-integer message.
    const int value = typed.toInt(&whole);
    if (!whole)
        return refuse(6, "公式的计算顺序必须是整数！", "EdtComputeOrder");
    const QString table = in.tableIndex == 0 ? QStringLiteral("hr_tm_dayresult") : QStringLiteral("hr_tm_monthresult");
    // Orders are unique within one result table only: order 5 may exist once for the day table and
    // once for the month table.
    if (conn.scalar(QStringLiteral("SELECT COUNT(*) FROM hr_tm_Formulas WHERE iComputeOrder = ? AND cCode <> ? "
                                   "AND lower(cTableCode) = ?"),
                    {value, own, table})
            .toInt() > 0)
        return refuse(7, "同一张结果表中公式的计算顺序不允许重复，请重新输入！", "EdtComputeOrder", true);
    // Tested after the duplicate count, so a 0 that another formula of the table already holds is
    // reported as step 7 instead.
    if (value == 0)
        return refuse(8, "公式的计算顺序不能为0！", "EdtComputeOrder");
    if (order)
        *order = value;
    return {};
}

std::vector<FormulaRow> LoadFormulaRows(Connection& conn) {
    // The left joins keep formulas whose table or field has no dictionary row. Sorting by the
    // lowered table code puts the day table ahead of the month table.
    const Recordset rs = conn.query(QStringLiteral(
        "SELECT f.cCode, f.cTableCode, f.cFieldCode, f.cFormulaName, f.cFormulaID, f.iComputeOrder, f.bUsedFlag, "
        "s.vtablename, i.vitemname, i.bdelflag "
        "FROM hr_tm_Formulas f "
        "LEFT JOIN hr_sys_setdict s ON lower(s.ctablecode) = lower(f.cTableCode) "
        "LEFT JOIN hr_sys_itemdict i ON lower(i.ctablecode) = lower(f.cTableCode) "
        "AND lower(i.citemcode) = lower(f.cFieldCode) "
        "ORDER BY lower(f.cTableCode), f.iComputeOrder"));
    clsFormulaTranslator translator(conn);
    std::vector<FormulaRow> rows;
    for (int r = 0; r < rs.RecordCount(); ++r) {
        FormulaRow row;
        row.code = rs.at(r, 0).toString().trimmed();
        row.tableCode = rs.at(r, 1).toString().trimmed();
        row.fieldCode = rs.at(r, 2).toString().trimmed();
        row.name = rs.at(r, 3).toString().trimmed();
        row.formulaId = rs.at(r, 4).toString().trimmed();
        row.order = rs.at(r, 5).toString().trimmed();
        row.used = rs.at(r, 6).toInt() == 1;
        row.tableName = rs.at(r, 7).isNull() ? row.tableCode : rs.at(r, 7).toString().trimmed();
        // Covers both an item that was not found and one flagged deleted; the field name below
        // depends on it.
        row.fieldMissing = rs.at(r, 8).isNull() || rs.at(r, 9).toInt() == 1;
        row.fieldName = row.fieldMissing ? QStringLiteral("%1（已删除）").arg(row.fieldCode) : rs.at(r, 8).toString().trimmed();
        QString text = translator.DisplayText(translator.FormulaText(row.formulaId),
                                              formula::Catalog::contextOfTable(row.tableCode));
        // Line feeds and carriage returns are replaced separately to keep the text on one line, so
        // a CR LF pair becomes two spaces.
        text.replace(QChar(10), QChar(u' '));
        text.replace(QChar(13), QChar(u' '));
        row.content = text;
        rows.push_back(row);
    }
    return rows;
}

std::vector<CorrespondenceRow> LoadCorrespondenceRows(Connection& conn) {
    // Starting from the month items lists unbound ones too, with empty code and day columns. The
    // day item's conditions stand in the join, not in WHERE: a binding to a hidden or deleted day
    // item keeps its row and cDayField but has an empty day caption.
    const Recordset rs = conn.query(QStringLiteral(
        "SELECT c.cCode, m.vitemname, d.vitemname, m.citemcode, c.cDayField "
        "FROM hr_sys_itemdict m "
        "LEFT JOIN hr_tm_CorrespondingFields c ON c.cMonthField = m.citemcode "
        "LEFT JOIN hr_sys_itemdict d ON lower(d.ctablecode) = 'hr_tm_dayresult' AND d.citemcode = c.cDayField "
        "AND d.bdisplay = 1 AND d.bdelflag = 0 AND d.iitemtype IN (3, 4) "
        "WHERE lower(m.ctablecode) = 'hr_tm_monthresult' AND m.bdisplay = 1 AND m.bdelflag = 0 "
        "AND m.iitemtype IN (3, 4) AND m.bsysflag = 1 "
        "ORDER BY m.ishoworder, m.citemcode"));
    std::vector<CorrespondenceRow> rows;
    for (int r = 0; r < rs.RecordCount(); ++r)
        rows.push_back({rs.at(r, 0).toString().trimmed(), rs.at(r, 1).toString().trimmed(),
                        rs.at(r, 2).toString().trimmed(), rs.at(r, 3).toString().trimmed(),
                        rs.at(r, 4).toString().trimmed()});
    return rows;
}

std::vector<ItemChoice> NumericItems(Connection& conn, const QString& table) {
    // The table name is trimmed and lowered before binding, so callers may pass it in any case; a
    // table without matching items gives an empty list.
    const Recordset rs = conn.query(QStringLiteral("SELECT citemcode, vitemname FROM hr_sys_itemdict "
                                                   "WHERE lower(ctablecode) = ? AND bdisplay = 1 AND bdelflag = 0 "
                                                   "AND iitemtype IN (3, 4) ORDER BY ishoworder, citemcode"),
                                    {table.trimmed().toLower()});
    std::vector<ItemChoice> out;
    for (int r = 0; r < rs.RecordCount(); ++r)
        out.push_back({rs.at(r, 0).toString().trimmed(), rs.at(r, 1).toString().trimmed()});
    return out;
}

} // namespace korva::monthly
