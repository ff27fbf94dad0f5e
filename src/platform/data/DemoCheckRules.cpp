/*
 * Stores two check rules for the month rows: leave of at most 200 hours, and settled plus
 * cancelled overtime no greater than the overtime worked.
 */
#include "platform/data/DemoCheckRules.h"
#include "platform/data/Connection.h"

namespace korva::platform {

void addDemoCheckRules(Connection& conn) {
    // The placeholders fill in pairs, condition then message, for each rule.
    conn.exec(QStringLiteral("INSERT INTO hr_sys_checkrule (ctablecode, iorder, vcondition, vmessage, bactive) VALUES "
                             "('hr_tm_monthresult', 1, ?, ?, 1), ('hr_tm_monthresult', 2, ?, ?, 1)"),
              {QStringLiteral("{nLeaveHours} <= 200"), QStringLiteral("月请假时间不能超过200小时！"),
               QStringLiteral("{nOverTimeToSalary} + {nOverTimeDel} <= {nOverTimeHours}"),
               QStringLiteral("结算和作废的加班时间合计不能超过加班时间！")});
}

} // namespace korva::platform
