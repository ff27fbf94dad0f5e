/*
 * Lists or looks up code and name pairs in a reference table chosen by RefKind. source() turns the
 * kind into table, code column, name column and an optional filter; Rows() and Lookup() build
 * their SELECT from that, adding the caller's Condition. Show() offers the result of Rows() in a
 * list and keeps what was picked, while Lookup() keeps the first match of a typed text. A
 * cancelled list or a failed lookup leaves the earlier result in place.
 */
#include "platform/controls/clsRefBrowser.h"
#include "platform/controls/RefList.h"
#include "platform/data/ColumnLimits.h"
#include "platform/data/Connection.h"
#include "platform/services/MessageBox.h"
#include <QRegularExpression>

namespace korva::platform {

namespace {
// Table and column names cannot be bound as parameters and go into the SQL text itself, so names
// read from RefTable or the dictionary must pass this first. "hr_ct001" passes; "hr ct" or "a;b"
// does not.
bool plainName(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}
bool tableExists(Connection& conn, const QString& table) {
    return conn.scalar(conn.dialect().tableExistsSql(false), {table.toLower()}).toInt() > 0;
}
} // namespace

// An empty Source, whose ok() is false, means the table is unknown; the callers then return no
// rows or false instead of raising an error.
clsRefBrowser::Source clsRefBrowser::source(Connection& conn) const {
    switch (RefKind) {
    case Department:
        return {QStringLiteral("Department"), QStringLiteral("cDepCode"), QStringLiteral("cDepName"), {}};
    case Duty:
        return {QStringLiteral("hr_om_duty"), QStringLiteral("cDutyCode"), QStringLiteral("vDutyName"), {}};
    case Job:
        return {QStringLiteral("hr_om_job"), QStringLiteral("cJobCode"), QStringLiteral("vJobName"), {}};
    case Person:
        return {QStringLiteral("hr_hi_person"), QStringLiteral("cPsn_Num"), QStringLiteral("cPsn_Name"),
                CheckInOnly ? QStringLiteral("rCheckInFlag = 1") : QString()};
    case CodeTable: {
        const QString t = RefTable.trimmed();
        // The checks on the text come first, so the database is asked only about a plain name with
        // the right prefix.
        if (!plainName(t) || !t.toLower().startsWith(QLatin1String("hr_ct")) || !tableExists(conn, t))
            return {};
        return {t, QStringLiteral("ccodeid"), QStringLiteral("vdescription"), {}};
    }
    // Takes OtherTable and also any number outside the enum, since RefKind is a plain int. The
    // dictionary row supplies the key and display columns, and is found whatever the case of
    // RefTable.
    default: {
        const QString t = RefTable.trimmed();
        const Recordset rs = conn.query(
            QStringLiteral("SELECT vmainkey, vdisplayitem FROM hr_sys_setdict WHERE lower(ctablecode) = ?"),
            {t.toLower()});
        if (rs.RecordCount() == 0)
            return {};
        const QString key = rs.text(QStringLiteral("vmainkey")).trimmed();
        const QString name = rs.text(QStringLiteral("vdisplayitem")).trimmed();
        if (!plainName(t) || !plainName(key) || !plainName(name) || !tableExists(conn, t))
            return {};
        return {t, key, name, {}};
    }
    }
}

std::vector<QStringList> clsRefBrowser::Rows(Connection& conn) const {
    std::vector<QStringList> out;
    const Source s = source(conn);
    if (!s.ok())
        return out;
    QString sql = QStringLiteral("SELECT %1, %2 FROM %3").arg(s.code, s.name, s.table);
    QStringList where;
    if (!s.filter.isEmpty())
        where << s.filter;
    if (!Condition.trimmed().isEmpty())
        where << QStringLiteral("(%1)").arg(Condition);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY %1").arg(s.code);
    // The parameters go along only with their condition; otherwise there would be values without a
    // placeholder.
    const Recordset rs = conn.query(sql, Condition.trimmed().isEmpty() ? QVariantList() : ConditionParams);
    // A person code is a key as stored: "P1 " is not "P1".
    const bool asStored = RefKind == Person;
    for (const auto& row : rs.rows())
        out.push_back(
            {asStored ? row[0].toString() : row[0].toString().trimmed(), row[1].toString().trimmed()});
    return out;
}

bool clsRefBrowser::Show(Connection& conn, QWidget* parent) {
    const auto rows = Rows(conn);
    const QStringList headers{QStringLiteral("编码"), QStringLiteral("名称")};
    if (MultiSelect) {
        RefList list(parent, QStringLiteral("参照"), headers, rows, {}, RefList::Mode::Multi);
        if (DialogService::exec(list) != QDialog::Accepted)
            return false;
        m_picked = list.pickedRows();
        return true;
    }
    const QStringList picked = RefList::pick(parent, QStringLiteral("参照"), headers, rows);
    // Fewer than two cells means no row was picked.
    if (picked.size() < 2)
        return false;
    m_code = picked.at(0);
    m_name = picked.at(1);
    return true;
}

bool clsRefBrowser::Lookup(Connection& conn, const QString& text) {
    // No stored code or name holds a character no database keeps.
    if (!isStorableText(text))
        return false;
    const Source s = source(conn);
    if (!s.ok())
        return false;
    QString filter = s.filter.isEmpty() ? QString() : QStringLiteral(" AND ") + s.filter;
    // The typed text must stay first: its placeholder stands before those of the condition in the
    // statement below.
    QVariantList params{text.trimmed()};
    if (!Condition.trimmed().isEmpty()) {
        filter += QStringLiteral(" AND (%1)").arg(Condition);
        params += ConditionParams;
    }
    // A person's code as typed first, then trimmed to the stored code it names.
    const bool asStored = RefKind == Person;
    std::vector<std::pair<QString, QVariantList>> tries;
    // For a person "P1 " is tried as the code "P1 ", then as the code "P1", then as the name "P1".
    // The first try that finds a row ends the search, so a code wins over a name.
    if (asStored && text != text.trimmed()) {
        QVariantList exact = params;
        exact[0] = text;
        tries.push_back({s.code, exact});
    }
    tries.push_back({s.code, params});
    tries.push_back({s.name, params});
    for (const auto& [column, values] : tries) {
        // One arg() call fills the five places in a single pass, so a "%1" inside the caller's
        // condition is left alone.
        const Recordset rs = conn.query(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?%5 ORDER BY %1")
                                            .arg(s.code, s.name, s.table, column, filter),
                                        values);
        if (rs.RecordCount() > 0) {
            m_code = asStored ? rs.at(0, 0).toString() : rs.at(0, 0).toString().trimmed();
            m_name = rs.at(0, 1).toString().trimmed();
            return true;
        }
    }
    return false;
}

} // namespace korva::platform
