/*
 * Sets up which month columns exist and what fills them. Column definitions are first gathered in
 * a list while the category tables are told the names of their columns; then the dictionary
 * service creates them all in one call. After that one month column is tied to its day column, and
 * a pay-hours formula is saved and registered. Any failure leaves as a DbError, so the caller's
 * transaction must be rolled back as a whole.
 */
#include "platform/data/DemoMonthly.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/ItemDictService.h"
#include "platform/services/FormulaEngine.h"

namespace korva::platform {

namespace {

// A column name is a stem followed by a category code. Kinds with fewer than three codes fill the
// free places with null, which the loop skips.
struct MonthlyKind {
    const char* table;
    const char* timeStem;
    const char* countStem;
    const char* codes[3];
    const char* word;
};

} // namespace

void addDemoMonthItems(Connection& conn) {
    ItemDictService dict(conn);
    ItemFields fields;
    // Only queues a definition for the month table; nothing reaches the database before
    // AddColumns. Count columns leave length and decimals at 0.
    auto month = [&](const QString& code, const QString& caption, int type, int len = 0, int dec = 0) {
        fields.push_back({QStringLiteral("hr_tm_MonthResult"), code, caption, type, len, dec});
    };
    // Every business category sums its time and counts its records; the time also per day.
    const MonthlyKind kinds[] = {{"hr_tm_LeaveType", "OptSumAFTime", "OptSumAFCount", {"01", "02", "03"}, "请假"},
                          {"hr_tm_VacType", "OptSumHolidayTime", "OptSumHolidayCount", {"01", nullptr, nullptr}, "休假"},
                          {"hr_tm_OverTimeType", "OptSumErrandTime", "OptSumErrandCount", {"01", "02", "03"}, "加班"},
                          {"hr_tm_ErrandType", "OptSumOuterTime", "OptSumOuterCount", {"01", "02", nullptr}, "出差"}};
    for (const MonthlyKind& k : kinds) {
        for (const char* c : k.codes) {
            if (!c)
                continue;
            const QString code = QString::fromLatin1(c);
            // For leave code 02 this gives OptSumAFTime02 and OptSumAFCount02.
            const QString time = QString::fromLatin1(k.timeStem) + code, count = QString::fromLatin1(k.countStem) + code;
            const QString name = QString::fromUtf8(k.word) + code;
            month(time, name + QStringLiteral("时间"), 4, 8, 4);
            month(count, name + QStringLiteral("次数"), 3);
            // The same time column is queued for the day table with a length of 7 instead of 8.
            // The count gets no day column.
            fields.push_back({QStringLiteral("hr_tm_dayresult"), time, name + QStringLiteral("时间"), 4, 7, 4});
            // The category row must hold exactly the names queued above, or its sums would point
            // to columns that do not exist. The table name cannot be a bound value, so it is put
            // into the text from the fixed list.
            conn.exec(QStringLiteral("UPDATE %1 SET bSumTime = 1, vSumField = ?, bCountTime = 1, vCountField = ? "
                                     "WHERE cCode = ?")
                          .arg(QLatin1String(k.table)),
                      {time, count, code});
        }
    }
    // The day shift's type: planned and actual hours, late, early and absence per type.
    month(QStringLiteral("OptSumOutTime01"), QStringLiteral("正常班旷工时间"), 4, 8, 4);
    month(QStringLiteral("OptSumLateTime01"), QStringLiteral("正常班迟到时间"), 4, 6, 0);
    month(QStringLiteral("OptSumQuitTime01"), QStringLiteral("正常班早退时间"), 4, 6, 0);
    month(QStringLiteral("OptSumShould01"), QStringLiteral("正常班应上班时间"), 4, 6, 2);
    month(QStringLiteral("OptSumFact01"), QStringLiteral("正常班实上班时间"), 4, 6, 2);
    month(QStringLiteral("OptSumOutCount01"), QStringLiteral("正常班旷工次数"), 3);
    month(QStringLiteral("OptSumLateCount01"), QStringLiteral("正常班迟到次数"), 3);
    month(QStringLiteral("OptSumQuitCount01"), QStringLiteral("正常班早退次数"), 3);
    // The eight names are spelled out again here and must stay equal to the codes queued just
    // above.
    conn.exec(QStringLiteral(
        "UPDATE hr_tm_DutyType SET bSumTime = 1, bCountTime = 1, vSumField1 = 'OptSumOutTime01', "
        "vSumField2 = 'OptSumLateTime01', vSumField3 = 'OptSumQuitTime01', vManHourField = 'OptSumShould01', "
        "vManHourField1 = 'OptSumFact01', vCountField1 = 'OptSumOutCount01', vCountField2 = 'OptSumLateCount01', "
        "vCountField3 = 'OptSumQuitCount01' WHERE cCode = '01'"));
    // The missed swipes of the month, summed from the days; pay hours by formula.
    month(QStringLiteral("iNoCheckTimes"), QStringLiteral("未打卡次数"), 3);
    month(QStringLiteral("nPayHours"), QStringLiteral("计薪时间"), 4, 10, 2);
    // AddColumns reports failure by its result, which is turned into an exception like the
    // failures of the other statements.
    if (!dict.AddColumns(fields))
        throw DbError(dict.lastError());
    // Must come after AddColumns, since it changes the dictionary row of a column queued in this
    // method.
    conn.exec(QStringLiteral("UPDATE hr_sys_itemdict SET bsysflag = 1 WHERE ctablecode = 'hr_tm_monthresult' AND "
                             "citemcode = 'iNoCheckTimes'"));
    // Names the month column first and the day column second; here both are called the same.
    conn.exec(QStringLiteral("INSERT INTO hr_tm_CorrespondingFields (cCode, cMonthField, cDayField) VALUES "
                             "('0000000001', 'iNoCheckTimes', 'iNoCheckTimes')"));
    QString sid = QStringLiteral("demo-month-formula-0001");
    QString error;
    // The formula has to be saved first because the registration below refers to it by sid, read
    // again after this call. With 168 work hours, 10 overtime hours and 4 taken as rest it comes
    // to 174.
    if (!formula::saveText(conn, sid, QString::fromLatin1(formula::kMonthContext),
                           QStringLiteral("hr_tm_monthresult.nPayHours"),
                           QStringLiteral("{nWorkHours} + {nOverTimeHours} - {nOverTimeToRestHours}"), &error))
        throw DbError(error);
    conn.exec(QStringLiteral("INSERT INTO hr_tm_Formulas (cCode, cTableCode, cFieldCode, cFormulaName, iComputeOrder, "
                             "bUsedFlag, cFormulaID) VALUES ('0000000001', 'hr_tm_Monthresult', 'nPayHours', "
                             "'计薪时间', 1, 1, ?)"),
              {sid});
}

} // namespace korva::platform
