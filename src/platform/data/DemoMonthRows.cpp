/*
 * Invents a month result for each attendance person in each stored period of the year. All rows
 * are collected in memory and handed to the writer in one call. The figures are drawn from one
 * seeded generator in loop order, so an added or removed draw changes all figures after it. Month
 * rows already stored are not looked for.
 */
#include "platform/data/DemoMonthRows.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DemoAccount.h"
#include <QRandomGenerator>

namespace korva::platform {

void addDemoMonthRows(Connection& conn, const DemoOptions& opt) {
    const Recordset persons = conn.query(QStringLiteral(
        "SELECT cPsn_Num, cPsn_Name, cDept_num FROM hr_hi_person WHERE bTakeTm = 1 ORDER BY cPsn_Num"));
    const Recordset periods = conn.query(QStringLiteral("SELECT cMonth FROM hr_tm_Period WHERE cYear = ?"),
                                         {QString::number(opt.year)});
    QRandomGenerator rng(opt.seed + 12);
    std::vector<QVariantList> rows;
    for (const QVariantList& p : periods.rows()) {
        const int month = p[0].toString().trimmed().toInt();
        // Months 1 to 10 are stored as approved, 11 and 12 as open.
        const int approved = month <= 10 ? 1 : 0;
        for (const QVariantList& person : persons.rows()) {
            const int absent = rng.bounded(10) == 0 ? 1 : 0;
            // The upper bound is exclusive, so a late person has 1 to 3 cases; each counts 7
            // minutes in the last column.
            const int late = rng.bounded(4) == 0 ? rng.bounded(1, 4) : 0;
            const int leave = rng.bounded(6) == 0 ? 1 : 0;
            const int overtime = rng.bounded(3);
            // With one absence, one leave and a draw of 3 this is 176 - 8 - 8 + 1.5 = 161.5, and
            // the real hours stored below are 157.5.
            const double work = 176 - absent * 8 - leave * 8 + rng.bounded(5) * 0.5;
            // Each overtime case lasts 2 to 4 hours: two cases with a draw of 1 give 6. The draw
            // is made even for zero cases.
            const double over = overtime * (2 + rng.bounded(3));
            // The values are matched to columns by position, so this order must follow the column
            // list in the write call.
            rows.push_back({person[0], person[1], person[2], QString::number(opt.year),
                            QString::number(month), approved, work, work - 4, over, leave * 8.0, absent * 8.0,
                            absent, late, leave, overtime, late * 7.0});
        }
    }
    BatchWriter::write(conn, QStringLiteral("hr_tm_MonthResult"),
                       {QStringLiteral("cPsn_Num"), QStringLiteral("cPsn_Name"), QStringLiteral("vDepCode"),
                        QStringLiteral("cYear"), QStringLiteral("cMonth"), QStringLiteral("bcheck"),
                        QStringLiteral("nWorkHours"), QStringLiteral("nRealHours"),
                        QStringLiteral("nOverTimeHours"), QStringLiteral("nLeaveHours"),
                        QStringLiteral("nAbsentHour"), QStringLiteral("iAbsentTimes"),
                        QStringLiteral("iLAbsentTimes"), QStringLiteral("iLeaveTimes"),
                        QStringLiteral("iOvertimeTimes"), QStringLiteral("nlabsentminute")},
                       rows);
}

} // namespace korva::platform
