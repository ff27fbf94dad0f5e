/*
 * Loads, checks and writes the attendance settings: a flag per leave, vacation and business-trip
 * type that says whether it counts as attendance, one flag for overtime taken as rest, and two
 * minute offsets for overtime swipes. Load and save walk the same short list of type tables, and a
 * flag finds its way back by the table name it carries. The typed offsets go through the check,
 * which hands out whole minutes; the save does not repeat that check, so it has to run first.
 */
#include "AttendanceParams.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"
#include <QDebug>
#include <QLocale>
#include <cmath>

using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::TransactionGuard;

namespace korva::categories {

namespace {

// Ties a table to the list member that holds its flags, so load and save need no branch per type.
struct TypeTable {
    const char* table;
    std::vector<AttendanceFlag> AttendanceParams::*list;
};
const TypeTable kTypeTables[] = {{"hr_tm_leavetype", &AttendanceParams::leave},
                                 {"hr_tm_vactype", &AttendanceParams::vacation},
                                 {"hr_tm_errandtype", &AttendanceParams::errand}};

} // namespace

AttendanceParams LoadAttendanceParams(Connection& c) {
    AttendanceParams p;
    for (const TypeTable& t : kTypeTables) {
        const platform::Recordset rs =
            c.query(QStringLiteral("SELECT vname, bincludeduty, ccode FROM %1").arg(QLatin1String(t.table)));
        // Codes and names are trimmed here, and a NULL bincludeduty reads as not counting.
        for (int i = 0; i < rs.RecordCount(); ++i)
            (p.*t.list).push_back({QLatin1String(t.table), rs.at(i, 2).toString().trimmed(),
                                   rs.at(i, 0).toString().trimmed(),
                                   !rs.at(i, 1).isNull() && rs.at(i, 1).toInt() != 0});
    }
    const platform::Recordset paras = c.query(QStringLiteral("SELECT vparas FROM hr_tm_paras WHERE ntypecode = 0"));
    p.restRow = !paras.isEmpty();
    p.restCounts = p.restRow && paras.at(0, 0).toString().trimmed() == QLatin1String("1");
    const platform::Recordset card =
        c.query(QStringLiteral("SELECT BeginCardAhead, EndCardForward FROM hr_tm_OverTimeCardExcursion"));
    // Without a row the struct's own 30 and 30 minutes stay in force.
    if (!card.isEmpty()) {
        p.beginCardAhead = card.at(0, 0).toInt();
        p.endCardForward = card.at(0, 1).toInt();
    }
    return p;
}

QString CheckCardOffsets(const QString& beginText, const QString& endText, int* begin, int* end) {
    const QString b = beginText.trimmed();
    const QString e = endText.trimmed();
    if (b.isEmpty())
        return QStringLiteral("加班开始刷卡提前量不能为空！");
    if (e.isEmpty())
        return QStringLiteral("加班截止刷卡滞后量不能为空！");
    bool okB = false, okE = false;
    // The C locale makes the decimal sign a point whatever the system's regional settings are.
    const double vb = QLocale::c().toDouble(b, &okB);
    const double ve = QLocale::c().toDouble(e, &okE);
    // Text that is no number is refused rather than written into the window.
    if (!okB || !std::isfinite(vb))
        return QStringLiteral("加班开始刷卡提前量必须是数字！");
    if (!okE || !std::isfinite(ve))
        return QStringLiteral("加班截止刷卡滞后量必须是数字！");
    // The sign is tested before rounding: -0.4 is refused although it would round to zero.
    if (vb < 0)
        return QStringLiteral("加班开始刷卡提前量不能小于0！");
    if (ve < 0)
        return QStringLiteral("加班截止刷卡滞后量不能小于0！");
    // The limit applies to the rounded minutes: 719.5 and 719.5 become 720 + 720 = 1440 and are
    // refused, though the typed sum is 1439. Past this test both values are below 1440 and fit an
    // int.
    const double rb = std::round(vb), re = std::round(ve);
    if (rb + re >= 1440)
        return QStringLiteral("加班开始刷卡提前量与截止刷卡滞后量之和应小于24小时(1440分钟)！");
    if (begin)
        *begin = static_cast<int>(rb);
    if (end)
        *end = static_cast<int>(re);
    return {};
}

bool SaveAttendanceParams(Connection& c, const AttendanceParams& p) {
    try {
        TransactionGuard tx(c);
        if (!tx.active())
            return false;
        // A parameter row is tested for (updated) before it is inserted: one clerk at a time.
        platform::lockForWriter(c, QLatin1String(platform::kCodesLock));
        const QString rest = p.restCounts ? QStringLiteral("1") : QStringLiteral("0");
        // An update count of zero means the row is missing; only then is it inserted.
        if (c.exec(QStringLiteral("UPDATE hr_tm_paras SET vParas = ? WHERE ntypecode = 0"), {rest}) == 0)
            c.exec(QStringLiteral("INSERT INTO hr_tm_paras (ntypecode, vParas) VALUES (0, ?)"), {rest});
        for (const TypeTable& t : kTypeTables)
            for (const AttendanceFlag& f : p.*t.list) {
                // The flag's own table, one of the three (never text from elsewhere).
                const TypeTable* own = nullptr;
                for (const TypeTable& k : kTypeTables)
                    if (f.table.compare(QLatin1String(k.table), Qt::CaseInsensitive) == 0)
                        own = &k;
                if (!own)
                    throw DbError(QStringLiteral("unknown type table %1").arg(f.table));
                c.exec(QStringLiteral("UPDATE %1 SET bIncludeDuty = ? WHERE cCode = ?").arg(QLatin1String(own->table)),
                       {f.counts ? 1 : 0, f.code});
            }
        // There is no WHERE because the table is treated as holding a single row; the insert
        // follows only when nothing was updated.
        if (c.exec(QStringLiteral("UPDATE hr_tm_OverTimeCardExcursion SET BeginCardAhead = ?, EndCardForward = ?"),
                   {p.beginCardAhead, p.endCardForward}) == 0)
            c.exec(QStringLiteral("INSERT INTO hr_tm_OverTimeCardExcursion (BeginCardAhead, EndCardForward) "
                                  "VALUES (?, ?)"),
                   {p.beginCardAhead, p.endCardForward});
        return tx.commit();
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: attendance parameters not saved:" << e.message();
        return false;
    }
}

} // namespace korva::categories
