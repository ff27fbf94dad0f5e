/*
 * Does the calculations behind batch scheduling: the days of a period, the grid's column width,
 * and the planned rows that one row of shift names gives the persons. A cell's position alone
 * fixes its date, so the cells must begin at the begin date with one entry per day, blanks
 * included.
 */
#include "scheduling/BatchSchedule.h"
#include "host/TbmCommon.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "scheduling/ScheduleStore.h"
#include <cmath>

namespace korva::scheduling {

bool ReadPeriodDates(Connection& c, const QString& periodText, QDate& begin, QDate& end) {
    const QString text = periodText.trimmed();
    // The character between year and month is skipped: "2024-05" gives "2024" and "05".
    const platform::Recordset rs = c.query(
        QStringLiteral("select dBeginDate, dEndDate from hr_tm_Period where cyear = ? and cmonth = ?"),
        {text.left(4), text.mid(5)});
    if (rs.isEmpty())
        return false;
    begin = platform::dateFromDb(rs.rows().front().value(0));
    end = platform::dateFromDb(rs.rows().front().value(1));
    return begin.isValid() && end.isValid();
}

int FitColumnWidth(int gridWidth, int columns) {
    if (columns <= 0)
        return 1000;
    // A width of 6360 over 5 columns gives 6000 / 5 = 1200; over 10 columns it gives 600, which is
    // raised to 1000.
    const int width = static_cast<int>(std::lround(double(gridWidth - 360) / columns));
    return width < 1000 ? 1000 : width;
}

std::vector<PlannedRow> PlanBatchRows(Connection& c, const std::vector<SchedulePerson>& persons,
                                      const QDate& begin, const QStringList& cells,
                                      const QStringList& leaveOut) {
    std::vector<PlannedRow> rows;
    for (int i = 0; i < cells.size(); ++i) {
        const QString name = cells[i].trimmed();
        if (name.isEmpty())
            continue;
        const QDate day = begin.addDays(i);
        const QString code = host::GetDutyCode(name);
        // Built once per day and shared by all persons, since it depends only on day and shift.
        const QVariantList times = BuildDutyPeriodValues(c, day, code);
        for (const SchedulePerson& p : persons) {
            if (!leaveOut.isEmpty() && (leaveOut.contains(p.code) || p.deptCode.trimmed().isEmpty()))
                continue; // the partial save only keeps persons whose department is known
            rows.push_back({p.code, p.name, p.deptCode, day, code, times});
        }
    }
    return rows;
}

} // namespace korva::scheduling
