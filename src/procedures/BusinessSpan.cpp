#include "procedures/BusinessSpan.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "procedures/ComputeInputs.h"
#include "procedures/ComputeScope.h"
#include <QSqlQuery>
#include <QVariant>
#include <cmath>
#include <map>
#include <memory>

namespace korva::procedures {

namespace {
bool plainName(const QString& s) {
    if (s.isEmpty() || !(s.at(0).isLetter() || s.at(0) == QLatin1Char('_')))
        return false;
    for (const QChar c : s)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')) || c.unicode() > 127)
            return false;
    return true;
}
} // namespace

QHash<QString, double> businessSpanAmounts(platform::Connection& conn, const QString& personTable,
                                           const QString& onePerson, const SpanRequest& span) {
    QHash<QString, double> out;
    const QString table = personTable.trimmed();
    if (!table.isEmpty() && !plainName(table))
        throw platform::DbError(QStringLiteral("person table is no plain name: %1").arg(personTable));

    QStringList persons;
    if (table.isEmpty()) {
        persons << onePerson; // a key, as stored
    } else {
        forEachRow(conn, QStringLiteral("SELECT cPsn_Num FROM %1").arg(table), {},
                   [&](const QSqlQuery& q) { persons << q.value(0).toString(); });
    }
    for (const QString& p : persons)
        out.insert(p, 0.0);
    if (persons.isEmpty() || span.end <= span.begin)
        return out;

    std::map<QString, std::unique_ptr<Shift>> shifts;
    loadShifts(conn, shifts);

    const QDate first = dateOf(span.begin).addDays(-2), last = dateOf(span.end).addDays(2);
    QHash<QString, QHash<qint64, const Shift*>> days; // person -> Julian day -> shift
    const auto take = [&](const QSqlQuery& q) {
        const Instant d = instantFromDb(q.value(1));
        if (d == kNoInstant)
            return;
        auto it = shifts.find(q.value(2).toString().trimmed());
        days[q.value(0).toString()].insert(dateOf(d).toJulianDay(),
                                           it == shifts.end() ? nullptr : it->second.get());
    };
    if (table.isEmpty())
        forEachRow(
            conn,
            QStringLiteral("SELECT cPsn_Num, CAST(dDutyDate AS varchar(10)), cDutyCode FROM hr_tm_DayResult "
                           "WHERE cPsn_Num = ? AND dDutyDate BETWEEN ? AND ?"),
            {onePerson, platform::bindDate(first), platform::bindDate(last)}, take);
    else
        forEachRow(conn,
                   QStringLiteral("SELECT d.cPsn_Num, CAST(d.dDutyDate AS varchar(10)), d.cDutyCode FROM "
                                  "hr_tm_DayResult d INNER JOIN %1 p ON p.cPsn_Num = d.cPsn_Num "
                                  "WHERE d.dDutyDate BETWEEN ? AND ?")
                       .arg(table),
                   {platform::bindDate(first), platform::bindDate(last)}, take);

    BusinessType type;
    type.kind = span.kind;
    type.includesRestDays = span.includesRestDays;
    const Business b{&type, span.begin, span.end};
    const QHash<qint64, const Shift*> none;
    for (const QString& p : persons) {
        const auto it = days.constFind(p);
        const QHash<qint64, const Shift*>& own = it == days.constEnd() ? none : *it;
        double sum = 0;
        for (QDate d = first; d <= last; d = d.addDays(1)) {
            const qint64 j = d.toJulianDay();
            const DayShare share =
                businessShare(b, d, own.value(j, nullptr), own.value(j - 1, nullptr), own.value(j + 1, nullptr));
            sum += span.inDays ? share.days : share.hours;
        }
        out[p] = sum <= 0 ? 0.0 : std::round(sum * 10000.0) / 10000.0;
    }
    return out;
}

} // namespace korva::procedures
