/*
 * Fills a person work table from a typed comma list or from the person picker and hands back the
 * names to display. Both paths end in writeRows, which replaces the table's whole contents in one
 * transaction and reads the rows from hr_hi_person by code. The same attendance condition governs
 * the lookup of an entry, the picker's list and the final insert, so a code that fails it adds no
 * row. Table names go into the SQL as text and must pass the identifier test first, while entries
 * and codes are bound as parameters.
 */
#include "PersonInput.h"
#include "host/ClerkWrite.h"
#include "host/CommonChecks.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "platform/controls/clsRefBrowser.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include <QDebug>

using korva::platform::Connection;
using korva::platform::DbError;

namespace korva::business {

namespace {

const QString kParseFailed = QStringLiteral("参照人员错误，请重试！");
const QString kRefFailed = QStringLiteral("参照人员出现错误，请重试！");

// Attendance persons within the operator's departments.
host::SqlCondition attendanceCondition() {
    const host::SqlCondition dept = host::GetDeptRightFilter(QStringLiteral("cDept_num"));
    // The parentheses keep an OR inside the department text from bypassing the two flag tests.
    // Callers must append the parameters at the position this text has in their statement.
    return {QStringLiteral("rCheckInFlag = 1 And bTakeTm = 1 And (%1)").arg(dept.text), dept.params};
}

QString checkedTable(const QString& tableName) {
    const QString t = tableName.trimmed();
    if (!host::IsPlainIdentifier(t))
        throw DbError(QStringLiteral("person work table is no plain name: %1").arg(tableName));
    return t;
}

// marks(3) gives "?,?,?". marks(0) gives an empty text, and "IN ()" is no valid list, so callers
// test for an empty list first.
QString marks(int n) {
    QStringList m;
    for (int i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QLatin1Char(','));
}

// Only the plain blank goes; a full-width blank stays part of the entry.
QStringList splitEntries(const QString& text) {
    QString s = text;
    // Blanks go first so that ", ," becomes ",," and is collapsed below: ",A1, ,B2," turns into
    // ",A1,B2," and ends as the entries A1 and B2.
    s.remove(QLatin1Char(' '));
    while (s.contains(QLatin1String(",,")))
        s.replace(QLatin1String(",,"), QLatin1String(","));
    if (s.startsWith(QLatin1Char(',')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char(',')))
        s.chop(1);
    QStringList out;
    // Splitting an empty text still yields one empty entry, which is dropped here.
    for (const QString& e : s.split(QLatin1Char(',')))
        if (!e.isEmpty())
            out << e;
    return out;
}

void writeRows(Connection& conn, const QString& table, const QStringList& codes,
               const host::SqlCondition& who) {
    platform::TransactionGuard tx(conn);
    conn.exec(QStringLiteral("DELETE FROM %1").arg(table));
    if (!codes.isEmpty()) {
        // Parameter order follows the placeholders: the codes for IN, then those of the attendance
        // condition. A code listed twice still inserts its person once, since IN only tests
        // membership.
        QVariantList params(codes.begin(), codes.end());
        params += who.params;
        conn.exec(
            QStringLiteral("INSERT INTO %1 (vcardno, cDepCode, cPsn_Num, cPsn_Name) SELECT vcardno, "
                           "cDept_num, cPsn_Num, cPsn_Name FROM hr_hi_person WHERE cpsn_num IN (%2) AND %3")
                .arg(table, marks(static_cast<int>(codes.size())), who.text),
            params);
    }
    // A failed commit is turned into an exception so that callers handle it like a failed
    // statement.
    if (!tx.commit())
        throw DbError(QStringLiteral("person work table: commit failed"));
}

// After a failure the table is emptied as well, so that it agrees with the box the caller clears.
void emptyQuietly(Connection& conn, const QString& table) {
    try {
        // An unfit name is skipped instead of thrown, because it may be the very failure being
        // handled.
        if (host::IsPlainIdentifier(table.trimmed()))
            conn.exec(QStringLiteral("DELETE FROM %1").arg(table.trimmed()));
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: person work table:" << e.message();
    }
}

} // namespace

QString ParsePersonInput(Connection& conn, const QString& tableName, const QString& text, bool* failed) {
    if (failed)
        *failed = false;
    QString code;
    try {
        const QString table = checkedTable(tableName);
        const host::SqlCondition who = attendanceCondition();
        QStringList codes, names;
        for (const QString& entry : splitEntries(text)) {
            // No stored code or name holds a character no database keeps: such an entry names nobody.
            if (!host::SearchTextRefusal(entry).isEmpty())
                continue;
            // The codes taken so far are left out, so a person named twice is taken once and a
            // second namesake can follow the first.
            QString notTaken;
            QVariantList params{entry};
            // The order must match the statement: the entry, the attendance condition, then the
            // codes already taken.
            params += who.params;
            if (!codes.isEmpty()) {
                notTaken =
                    QStringLiteral(" AND cpsn_num NOT IN (%1)").arg(marks(static_cast<int>(codes.size())));
                params += QVariantList(codes.begin(), codes.end());
            }
            const auto lookup = [&](const QString& column, const QString& order) {
                return conn.query(
                    QStringLiteral("SELECT cpsn_num, cpsn_name FROM hr_hi_person WHERE %1 = ? AND %2%3%4")
                        .arg(column, who.text, notTaken, order),
                    params);
            };
            // A code match wins over a name match. With namesakes 007 and 012, typing their name
            // twice takes 007 first and then 012; a third mention finds nobody and is dropped.
            platform::Recordset rs = lookup(QStringLiteral("cpsn_num"), {});
            if (rs.isEmpty())
                rs = lookup(QStringLiteral("cpsn_name"), QStringLiteral(" ORDER BY cpsn_num"));
            if (rs.isEmpty())
                continue;
            // The code stays untrimmed because it is compared again in NOT IN and in the final
            // insert; the name is only for display.
            codes << rs.at(0, 0).toString(); // a key, as stored
            names << rs.at(0, 1).toString().trimmed();
        }
        // Written only after every entry is resolved. If nobody matched, the table is emptied and
        // "" comes back with failed still false, so the caller must look at failed to tell this
        // from an error.
        writeRows(conn, table, codes, who);
        return names.join(QLatin1Char(','));
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: ParsePersonInput:" << e.message() << e.sql();
        code = e.code();
    } catch (const std::exception& e) {
        qWarning().noquote() << "korva: ParsePersonInput:" << e.what();
    }
    emptyQuietly(conn, tableName);
    if (failed)
        *failed = true;
    host::ShowInfo(host::clerkFailureText(code, kParseFailed));
    return {};
}

bool ShowPersonRef(QString& names, QStringList& codes, QWidget* parent) {
    try {
        const host::SqlCondition who = attendanceCondition();
        platform::clsRefBrowser browser;
        browser.RefKind = platform::clsRefBrowser::Person;
        browser.MultiSelect = true;
        browser.Condition = who.text;
        browser.ConditionParams = who.params;
        if (!browser.Show(host::sessionConnection(), parent))
            return false;
        if (browser.Picked().empty())
            return true;
        // Collected locally so that the caller's names and codes change only once all picked rows
        // are read.
        QStringList n, c;
        for (const QStringList& row : browser.Picked()) {
            c << row.value(0);
            n << row.value(1);
        }
        names = n.join(QLatin1Char(','));
        codes = c;
        return true;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: ShowPersonRef:" << e.message() << e.sql();
    } catch (const std::exception& e) {
        qWarning().noquote() << "korva: ShowPersonRef:" << e.what();
    }
    host::ShowInfo(kRefFailed);
    return false;
}

void WritePersonTable(Connection& conn, const QString& tableName, const QStringList& codes) {
    writeRows(conn, checkedTable(tableName), codes, attendanceCondition());
}

bool PickPersonsInto(Connection& conn, const QString& tableName, QString& box, QWidget* parent) {
    QString names;
    QStringList codes;
    // ShowPersonRef has already reported its own failure, so no second message is shown here.
    if (!ShowPersonRef(names, codes, parent))
        return false;
    if (codes.isEmpty())
        return true; // nothing ticked: the previous persons stay
    try {
        WritePersonTable(conn, tableName, codes);
        // Set only after the rows are committed, so a failed write leaves the box with its earlier
        // names.
        box = names;
        return true;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: person reference:" << e.message() << e.sql();
    } catch (const std::exception& e) {
        qWarning().noquote() << "korva: person reference:" << e.what();
    }
    host::ShowInfo(kRefFailed);
    return false;
}

} // namespace korva::business
