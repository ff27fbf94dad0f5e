/*
 * Merges found devices into the rows on screen and writes those rows to the device table. Both
 * writers work in two passes: they first turn the texts into numbers and stop at the first bad
 * row, then run their statements in one transaction. A bad row is reported by its index and a
 * database failure by its text, with ok staying false in both cases.
 */
#include "timeclock/MachineRegister.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"

using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::TransactionGuard;

namespace korva::timeclock {

namespace {
// Null values that still carry their type when bound to a statement.
const QVariant kNullInt{QMetaType::fromType<int>()};
const QVariant kMachineRegisterNullText{QMetaType::fromType<QString>()};

QVariant textOrNull(const QString& t) { return t.trimmed().isEmpty() ? kMachineRegisterNullText : QVariant(t.trimmed()); }
} // namespace

int AddUnlistedMachines(std::vector<MachineRow>& rows, const std::vector<korva::platform::DeviceRecord>& found) {
    int added = 0;
    for (const auto& d : found) {
        const QString number = QString::number(d.imachineno);
        // Rows added in this loop are searched too, so a device number that occurs twice in found
        // is added once. The comparison is on trimmed text: "7 " counts as device 7.
        const bool listed = std::any_of(rows.begin(), rows.end(),
                                        [&](const MachineRow& r) { return r.imachineno.trimmed() == number; });
        if (listed)
            continue;
        rows.push_back({QString(), number, d.vMachineInfo, QString::number(d.iPort), d.vIp});
        ++added;
    }
    return added;
}

RegisterWrite SaveMachineRows(Connection& conn, const std::vector<MachineRow>& rows) {
    RegisterWrite w;
    // Holds the parsed number and port under the same index as rows; the write loop below relies
    // on that. Parsing everything first means a bad row is found before the database is touched.
    std::vector<std::pair<qint16, QVariant>> keys;
    for (size_t i = 0; i < rows.size(); ++i) {
        qint16 number = 0, port = 0;
        // A blank port is allowed and becomes NULL; other text must be a whole number that fits 16
        // bits.
        const bool portOk = rows[i].iCom.trimmed().isEmpty() || ParseWhole16(rows[i].iCom, port);
        if (!ParseWhole16(rows[i].imachineno, number) || !portOk) {
            w.badRow = static_cast<int>(i);
            return w;
        }
        keys.emplace_back(number, rows[i].iCom.trimmed().isEmpty() ? kNullInt : QVariant(int(port)));
    }
    try {
        TransactionGuard tx(conn);
        if (!tx.active())
            throw DbError(QStringLiteral("cannot start a transaction"));
        // A device number replaced by two clerks at once: one after the other, never a key error.
        platform::lockForWriter(conn, QLatin1String(platform::kCodesLock));
        for (size_t i = 0; i < rows.size(); ++i) {
            const int number = keys[i].first;
            // Delete followed by insert replaces a stored row and equally adds a new one. If two
            // rows hold the same number, the later one wins, because its DELETE removes what the
            // earlier one inserted.
            conn.exec(QStringLiteral("DELETE FROM hr_tm_machine WHERE imachineno = ?"), {number});
            conn.exec(QStringLiteral("INSERT INTO hr_tm_machine (imachineno, vDescription, iCom, vLinkType) "
                                     "VALUES (?, ?, ?, ?)"),
                      {number, textOrNull(rows[i].vDescription), keys[i].second, textOrNull(rows[i].vLinkType)});
        }
        // Throwing sends a failed commit down the same path as a failed statement, so ok is not
        // set.
        if (!tx.commit())
            throw DbError(QStringLiteral("commit of the devices failed"));
    } catch (const DbError& e) {
        w.error = e.message();
        return w;
    }
    w.ok = true;
    return w;
}

RegisterWrite DeleteMarkedMachines(Connection& conn, const std::vector<MachineRow>& rows) {
    RegisterWrite w;
    std::vector<int> numbers;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Unmarked rows are passed over before their number is parsed, so an unfinished row does
        // not block deleting others.
        if (!rows[i].marked())
            continue;
        qint16 number = 0;
        if (!ParseWhole16(rows[i].imachineno, number)) {
            w.badRow = static_cast<int>(i);
            return w;
        }
        numbers.push_back(number);
    }
    try {
        TransactionGuard tx(conn);
        if (!tx.active())
            throw DbError(QStringLiteral("cannot start a transaction"));
        // With no row marked the loop does nothing and the call still succeeds.
        for (int n : numbers)
            conn.exec(QStringLiteral("DELETE FROM hr_tm_machine WHERE imachineno = ?"), {n});
        if (!tx.commit())
            throw DbError(QStringLiteral("commit of the delete failed"));
    } catch (const DbError& e) {
        w.error = e.message();
        return w;
    }
    w.ok = true;
    return w;
}

} // namespace korva::timeclock
