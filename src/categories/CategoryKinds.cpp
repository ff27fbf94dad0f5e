/*
 * Describes the category kinds as data: their tables and wording, the summary columns each one
 * owns, and the caption boxes that name those columns. The list of summary items is the source for
 * the rest: lookups by box and the column descriptors are derived from it, so a new column is
 * entered there. A column name is the item's stem followed by the category code, which is how one
 * kind serves many categories.
 */
#include "CategoryKinds.h"
#include <algorithm>

namespace korva::categories {

using korva::platform::ItemField;
using korva::platform::ItemFields;

const KindInfo& kindInfo(int kind) {
    static const KindInfo kinds[] = {
        {KindDuty, "r1", "hr_tm_DutyType", "班次类别", "班次", false, false},
        {KindLeave, "r2", "hr_tm_LeaveType", "请假类别", "请假", true, false},
        {KindVacation, "r3", "hr_tm_VacType", "休假类别", "休假", true, true},
        {KindOverTime, "r4", "hr_tm_OverTimeType", "加班类别", "加班", false, false},
        {KindErrand, "r5", "hr_tm_ErrandType", "出差类别", "出差", true, false},
    };
    return kinds[std::clamp(kind, 1, 5) - 1];
}

// Only the first two characters count: "R201" is cut to "r2" and gives 2, while "r6" or a lone "r"
// gives 0.
int kindOfKey(const QString& key) {
    const QString k = key.trimmed().left(2).toLower();
    if (k.size() != 2 || k[0] != 'r' || k[1] < '1' || k[1] > '5')
        return 0;
    return k[1].digitValue();
}

std::vector<SummaryItem> summaryItems(int kind) {
    if (kind == KindDuty)
        return {{BoxOutTime, "OptSumOutTime", false, 8, 4, false},   {BoxLateTime, "OptSumLateTime", false, 6, 0, false},
                {BoxQuitTime, "OptSumQuitTime", false, 6, 0, false}, {BoxShouldTime, "OptSumShould", false, 6, 2, false},
                {BoxFactTime, "OptSumFact", false, 6, 2, false},     {BoxOutCount, "OptSumOutCount", true, 0, 0, false},
                {BoxLateCount, "OptSumLateCount", true, 0, 0, false}, {BoxQuitCount, "OptSumQuitCount", true, 0, 0, false}};
    // Indexed by kind - KindLeave, so the row order matters: KindOverTime (4) takes row 2, the
    // OptSumErrand pair, and KindErrand (5) row 3, the OptSumOuter pair.
    static const char* const stems[][2] = {{"OptSumAFTime", "OptSumAFCount"},
                                           {"OptSumHolidayTime", "OptSumHolidayCount"},
                                           {"OptSumErrandTime", "OptSumErrandCount"},
                                           {"OptSumOuterTime", "OptSumOuterCount"}};
    if (kind < KindLeave || kind > KindErrand)
        return {};
    // These kinds have no boxes of their own: they borrow the should-time box and the late-count
    // box, which is why boxLabel words those two differently per kind.
    const auto& s = stems[kind - KindLeave];
    return {{BoxShouldTime, QString::fromLatin1(s[0]), false, 8, 4, true},
            {BoxLateCount, QString::fromLatin1(s[1]), true, 0, 0, false}};
}

std::vector<SummaryItem> itemsByBox(int kind) {
    std::vector<SummaryItem> items = summaryItems(kind);
    std::sort(items.begin(), items.end(), [](const SummaryItem& a, const SummaryItem& b) { return a.box < b.box; });
    return items;
}

// The returned pointer stays valid because a kind's cache is filled once and not changed
// afterwards.
const SummaryItem* itemOfBox(int kind, CaptionBox box) {
    static std::vector<SummaryItem> cache[6];
    if (kind < 1 || kind > 5)
        return nullptr;
    if (cache[kind].empty())
        cache[kind] = summaryItems(kind);
    for (const SummaryItem& i : cache[kind])
        if (i.box == box)
            return &i;
    return nullptr;
}

// For leave code "01" the time group gives OptSumAFTime01 in the month table (8, 4) and then in
// the day table (7, 4); the count group gives OptSumAFCount01 in the month table alone.
ItemFields groupColumns(int kind, bool countGroup, const QString& code, const Captions& captions) {
    ItemFields month, day;
    for (const SummaryItem& i : summaryItems(kind)) {
        if (i.count != countGroup)
            continue;
        const QString column = i.stem + code;
        const QString caption = captions[i.box].trimmed();
        if (i.count)
            month.push_back({"hr_tm_MonthResult", column, caption, 3});
        else
            month.push_back({"hr_tm_MonthResult", column, caption, 4, i.monthLength, i.monthDecimals});
        if (i.dayColumn)
            day.push_back({"hr_tm_dayresult", column, caption, 4, 7, 4});
    }
    month.insert(month.end(), day.begin(), day.end());
    return month;
}

// Boxes the group does not use stay empty. A blank name leaves just the suffix as caption.
Captions defaultCaptions(int kind, bool countGroup, const QString& name) {
    Captions c;
    const QString n = name.trimmed();
    if (kind == KindDuty) {
        if (countGroup) {
            c[BoxLateCount] = n + "迟到次数";
            c[BoxQuitCount] = n + "早退次数";
            c[BoxOutCount] = n + "旷工次数";
        } else {
            c[BoxShouldTime] = n + "应上班时间";
            c[BoxFactTime] = n + "实上班时间";
            c[BoxLateTime] = n + "迟到时间";
            c[BoxQuitTime] = n + "早退时间";
            c[BoxOutTime] = n + "旷工时间";
        }
    } else if (countGroup) {
        c[BoxLateCount] = n + "次数";
    } else {
        c[BoxShouldTime] = n + "时间";
    }
    return c;
}

QString boxLabel(int kind, CaptionBox box) {
    switch (box) {
    case BoxShouldTime:
        return kind == KindDuty ? QStringLiteral("应上班时间字段名称") : QStringLiteral("时间字段名称");
    case BoxFactTime:
        return QStringLiteral("实际上班时间字段名称");
    case BoxLateTime:
        return QStringLiteral("迟到时间字段名称");
    case BoxQuitTime:
        return QStringLiteral("早退时间字段名称");
    case BoxOutTime:
        return QStringLiteral("旷工时间字段名称");
    case BoxLateCount:
        return kind == KindDuty ? QStringLiteral("迟到次数字段名称") : QStringLiteral("次数字段名称");
    case BoxQuitCount:
        return QStringLiteral("早退次数字段名称");
    case BoxOutCount:
        return QStringLiteral("旷工次数字段名称");
    default:
        return {};
    }
}

} // namespace korva::categories
