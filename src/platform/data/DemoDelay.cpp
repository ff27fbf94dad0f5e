/*
 * Switches on evening overtime for duty code '01' and adds late swipes on some of the days that
 * carry it. The shift update and the swipes share one transaction, and a DbError raised on the way
 * is turned into false with its message. A schedule month outside 1 to 12 counts as success with
 * nothing done.
 */
#include "DemoDelay.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/DemoAccount.h"
#include <QRandomGenerator>

namespace korva::platform {

bool addDemoLateDepartures(Connection& conn, const DemoOptions& opt, QString* error) {
    if (opt.scheduleMonth < 1 || opt.scheduleMonth > 12)
        return true;
    const QDate first(opt.year, opt.scheduleMonth, 1);
    const QDate last = first.addMonths(1).addDays(-1);
    try {
        TransactionGuard tx(conn);
        const QVariant type = conn.scalar(QStringLiteral("SELECT MIN(cCode) FROM hr_tm_OverTimeType"));
        conn.exec(
            QStringLiteral("UPDATE hr_tm_DutyBasic SET bOverTime = 1, cOverTimeCode = ?, dBeginOverTime = "
                           "'18:00:00', dEndOverTime = '20:00:00' WHERE cDutyCode = '01'"),
            {type});
        const Recordset days = conn.query(
            QStringLiteral(
                "SELECT d.cPsn_Num, p.vCardNo, d.dDutyDate FROM hr_tm_DayResult d JOIN hr_hi_person p ON "
                "p.cPsn_Num = d.cPsn_Num WHERE d.cDutyCode = '01' AND d.dDutyDate BETWEEN ? AND ? AND "
                "p.vCardNo IS NOT NULL ORDER BY d.cPsn_Num, d.dDutyDate"),
            {bindDate(first), bindDate(last)});
        // The draws are used up in row order, so the ORDER BY above is needed for a seed to repeat
        // its swipes.
        QRandomGenerator rng(opt.seed + 49);
        BatchWriter w(conn, QStringLiteral("hr_tm_OriCardData"),
                      {QStringLiteral("cPsn_Num"), QStringLiteral("vCardNo"), QStringLiteral("dDateTime"),
                       QStringLiteral("bManual"), QStringLiteral("iFlag"), QStringLiteral("bEffect")});
        for (const QVariantList& r : days.rows()) {
            const QString person = r[0].toString().trimmed();
            // The hash has a fixed seed of 0, so a person is either chosen for all his days or for
            // none. The random draw then keeps about one day in three, and is made only for chosen
            // persons.
            if (qHash(person, 0) % 5 != 0 || rng.bounded(3) != 0)
                continue;
            const QDate day = dateFromDb(r[2]);
            // The draw is 0 to 104 minutes, so swipes run from 18:10 to 19:54 and stay before the
            // 20:00 end set above.
            const QTime at = QTime(18, 10).addSecs(60 * rng.bounded(105));
            w.add({person, r[1].toString().trimmed(), bindDateTime(platform::wallClock(day, at)), 0, 0, 1});
        }
        w.finish();
        // Thrown so that a failed commit takes the same way out as a failed statement.
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
    } catch (const DbError& e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

} // namespace korva::platform
