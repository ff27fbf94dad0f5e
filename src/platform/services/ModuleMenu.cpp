/*
 * Supplies the fixed command tree of the module, grouped by caption, as one shared read-only list.
 */
#include "ModuleMenu.h"

namespace korva::platform {

const QList<ModuleMenuGroup>& ModuleMenu() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The plain literals become QString as UTF-8, so this source must stay in that
    // encoding.
    static const QList<ModuleMenuGroup> menu = {
        {QStringLiteral("设置"),
         {{"TM0101", "考勤类别维护"},
          {"TM0102", "休息日设置"},
          {"TM0103", "考勤班次"},
          {"TM0104", "班组"},
          {"TM0105", "考勤期间设置"},
          {"TM0106", "考勤规则"},
          {"TM0107", "考勤人员"},
          {"TM0108", "考勤机管理"},
          {"TM0109", "考勤单位维护"},
          {"TM0110", "扣除时间"},
          {"TM0111", "计算公式"},
          {"TM0112", "考勤休假参数设置"}}},
        {QStringLiteral("日常业务"),
         {{"TM0201", "排班管理"}, {"TM0202", "刷卡数据"}, {"TM0203", "日常业务"}, {"TM0204", "日结果计算"}}},
        {QStringLiteral("统计分析"),
         {{"TM0301", "月结果汇总"},
          {"TM0302", "考勤日报"},
          {"TM0303", "考勤月报"},
          {"TM0304", "交叉分析"},
          {"TM0305", "统计报表"},
          {"TM0306", "花名册"}}},
    };
    return menu;
}

} // namespace korva::platform
