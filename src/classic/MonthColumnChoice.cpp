#include "MonthColumnChoice.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include <QSet>

using namespace korva::platform;

namespace korva::classic {

namespace {
// Always shown, never chosen.
bool fixedColumn(const QString& caption) {
    static const QStringList fixed = {QStringLiteral("人员编号"), QStringLiteral("部门编码"),
                                      QStringLiteral("年度"), QStringLiteral("考勤期间")};
    return fixed.contains(caption);
}
} // namespace

MonthColumnList LoadMonthColumns(Connection& conn, const QString& userId) {
    MonthColumnList out;
    const QString failed = QStringLiteral("初始化列名列表的过程中出现错误，请重试！");
    try {
        const Recordset items =
            conn.query(QStringLiteral("SELECT citemcode, vitemname FROM hr_sys_itemdict "
                                      "WHERE lower(ctablecode) = 'hr_tm_monthresult' AND bdisplay = 1 "
                                      "ORDER BY ishoworder"));
        if (items.isEmpty()) {
            out.message = failed;
            return out;
        }
        for (const QVariantList& r : items.rows()) {
            const QString caption = r[1].toString().trimmed();
            if (!fixedColumn(caption))
                out.columns.push_back({r[0].toString().trimmed(), caption, false});
        }
        const Recordset stored =
            conn.query(QStringLiteral("SELECT vColumnID FROM hr_tm_columnset WHERE vuserid = ?"), {userId});
        QSet<QString> chosen;
        for (const QVariantList& r : stored.rows())
            chosen.insert(r[0].toString().trimmed());
        for (MonthColumn& c : out.columns)
            c.chosen = stored.isEmpty() || chosen.contains(c.code);
        out.ok = true;
    } catch (const DbError& e) {
        out.message = failureText(e, failed);
    }
    return out;
}

MonthColumnSave SaveMonthColumns(Connection& conn, const QString& userId, const QStringList& codes) {
    MonthColumnSave out;
    if (codes.isEmpty()) {
        out.message = QStringLiteral("不能将汇总项目全部取消！");
        return out;
    }
    try {
        TransactionGuard tx(conn);
        conn.exec(QStringLiteral("DELETE FROM hr_tm_columnset WHERE vuserid = ?"), {userId});
        for (const QString& code : codes)
            conn.exec(
                QStringLiteral("INSERT INTO hr_tm_columnset (vuserid, vColumnID, bSet) VALUES (?, ?, 1)"),
                {userId, code.trimmed()});
        out.ok = tx.commit();
    } catch (const DbError& e) {
        out.ok = false;
        out.message = failureText(e, QString());
    }
    if (!out.ok && out.message.isEmpty())
        out.message = QStringLiteral("栏目设置的存储过程中发生错误，请重试！");
    return out;
}

} // namespace korva::classic
