#include "FormulaRules.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/data/Connection.h"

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
    if (mt == 3 && dt == 3)
        return {};
    if (mt == 3 && dt == 4)
        return QStringLiteral("不能够将日结果的数值型字段向月结果的整形字段对应！");
    if (month->length.isNull() || month->decimals.isNull() || day->length.isNull() || day->decimals.isNull())
        return undefined;
    const int mLen = month->length.toInt(), mDec = month->decimals.toInt();
    const int dLen = day->length.toInt(), dDec = day->decimals.toInt();
    if (mLen - mDec < dLen - dDec)
        return QStringLiteral("所选日结果字段取值范围大于该月结果字段取值范围，无法建立两者之间的对应！");
    if (!(mt == 4 && dt == 4))
        return {};
    if (dDec > mDec)
        return QStringLiteral("所选日结果字段的精度比该月结果字段的精度高，无法建立两者之间的对应！");
    return {};
}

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
    const int value = typed.toInt(&whole);
    if (!whole)
        return refuse(6, "公式的计算顺序必须是整数！", "EdtComputeOrder");
    const QString table = in.tableIndex == 0 ? QStringLiteral("hr_tm_dayresult") : QStringLiteral("hr_tm_monthresult");
    if (conn.scalar(QStringLiteral("SELECT COUNT(*) FROM hr_tm_Formulas WHERE iComputeOrder = ? AND cCode <> ? "
                                   "AND lower(cTableCode) = ?"),
                    {value, own, table})
            .toInt() > 0)
        return refuse(7, "同一张结果表中公式的计算顺序不允许重复，请重新输入！", "EdtComputeOrder", true);
    if (value == 0)
        return refuse(8, "公式的计算顺序不能为0！", "EdtComputeOrder");
    if (order)
        *order = value;
    return {};
}

} // namespace korva::monthly
