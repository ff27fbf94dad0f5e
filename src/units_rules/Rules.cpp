/*
 * Holds the checks and the delete behind the attendance rules: the span of a shift's swipe window,
 * the shifts offered as a rule's default, the editor's input check and the deletion of a rule.
 * DefaultShiftChoices filters its rows through SwipeSpanSeconds. CheckRuleInput works on texts
 * alone, while DeleteRule does its usage check and its write in one transaction.
 */
#include "Rules.h"
#include "host/ClerkWrite.h"
#include "calendar/SettingsRecord.h"
#include "calendar/tbmTransCommonFunction.h"
#include "host/Messages.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include <QDebug>
#include <QTime>

using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::TransactionGuard;

namespace korva::units_rules {

// secsTo is negative when the end's time of day is earlier, and the day offsets make up for it:
// 22:00:00 on day 0 to 06:00:00 on day 1 gives 86400 - 57600 = 28800 seconds. The cast widens the
// subtraction to 64 bits before multiplying.
std::optional<qint64> SwipeSpanSeconds(const QString& start, int startOver, const QString& end, int endOver) {
    const QTime s = QTime::fromString(start.trimmed(), QStringLiteral("HH:mm:ss"));
    const QTime e = QTime::fromString(end.trimmed(), QStringLiteral("HH:mm:ss"));
    if (!s.isValid() || !e.isValid())
        return std::nullopt;
    return (static_cast<qint64>(endOver) - startOver) * 86400 + s.secsTo(e);
}

std::vector<ShiftChoice> DefaultShiftChoices(Connection& c) {
    const platform::Recordset rs = c.query(QStringLiteral(
        "SELECT vDutyName, cCode, cDutyCode, dStartCTime, bStartOver, dEndCTime, bEndOver FROM hr_tm_DutyBasic "
        "WHERE bTimeType = 0 AND cDutyCode <> '_A' ORDER BY cCode, cDutyCode"));
    std::vector<ShiftChoice> out;
    for (int i = 0; i < rs.RecordCount(); ++i) {
        // toInt would turn a null day offset into 0 and so yield a made-up span; such rows are
        // left out.
        if (rs.at(i, 4).isNull() || rs.at(i, 6).isNull())
            continue;
        const auto span =
            SwipeSpanSeconds(rs.at(i, 3).toString(), rs.at(i, 4).toInt(), rs.at(i, 5).toString(), rs.at(i, 6).toInt());
        // A window of exactly one day, such as 08:00:00 to 08:00:00 the next day, gives 86400 and
        // is not offered.
        if (span && *span < 86400)
            out.push_back({rs.at(i, 2).toString().trimmed(), rs.at(i, 0).toString().trimmed()});
    }
    return out;
}

// Stops at the first refusal and names the field to return to; focus may be null. Empty fields are
// reported before any number is parsed.
QString CheckRuleInput(const QString& codeIn, const QString& nameIn, const QString& lateIn, const QString& quitIn,
                       RuleFocus* focus) {
    auto refuse = [focus](RuleFocus f, const QString& m) {
        if (focus)
            *focus = f;
        return m;
    };
    if (focus)
        *focus = RuleFocus::None;
    const QString code = codeIn.trimmed(), name = nameIn.trimmed(), late = lateIn.trimmed(), quit = quitIn.trimmed();
    if (code.isEmpty())
        return refuse(RuleFocus::Code, QStringLiteral("考勤规则编码没有输入！"));
    if (code.size() != 2)
        return refuse(RuleFocus::Code, QStringLiteral("考勤规则编码必须为2位！"));
    if (name.isEmpty())
        return refuse(RuleFocus::Name, QStringLiteral("考勤规则名称没有输入！"));
    if (late.isEmpty())
        return refuse(RuleFocus::Late, QStringLiteral("允许迟到时间没有输入！"));
    if (quit.isEmpty())
        return refuse(RuleFocus::Quit, QStringLiteral("允许早退时间没有输入！"));
    bool okLate = false, okQuit = false;
    // toInt fails on "1.5" and on values too large for an int, so both get the whole-number
    // message. 1441 parses and gets the maximum's message; 1440 passes.
    const int l = late.toInt(&okLate);
    const int q = quit.toInt(&okQuit);
    // Whole minutes from 0: anything else is no tolerance.
    if (!okLate || l < 0)
        return refuse(RuleFocus::Late, QStringLiteral("允许迟到时间必须是0到1440之间的整数！"));
    if (!okQuit || q < 0)
        return refuse(RuleFocus::Quit, QStringLiteral("允许早退时间必须是0到1440之间的整数！"));
    if (l > 1440)
        return refuse(RuleFocus::Late, QStringLiteral("允许迟到时间超过了最大值1440！"));
    if (q > 1440)
        return refuse(RuleFocus::Quit, QStringLiteral("允许早退时间超过了最大值1440！"));
    return {};
}

// Every return before the commit leaves the delete uncommitted. An empty code is refused with the
// general failure text.
QString DeleteRule(Connection& c, const QString& codeIn) {
    const QString code = codeIn.trimmed();
    if (code == QLatin1String("00"))
        return QStringLiteral("默认规则不能删除！");
    const host::BoxesAfterWrite boxes; // the engine's failure box, after the rollback
    try {
        const host::ClerkWait waiting(nullptr);
        TransactionGuard tx(c);
        if (!tx.active() || code.isEmpty())
            return QStringLiteral("删除操作没有成功，请重试！");
        calendar::SettingsRecord r;
        r.setTreeKey(QStringLiteral("TvwRule"), QStringLiteral("r") + code);
        QString unread;
        // A refusal with a text in unread passes that text on; without one, the rule is reported
        // as in use.
        if (!calendar::CanDeleteArchive(QStringLiteral("hr_tm_Rule"), r, &unread))
            return unread.isEmpty() ? QStringLiteral("将要删除的考勤规则已被使用，不能进行删除操作！") : unread;
        // The commit is tried only after the archive reports Written, and both must succeed.
        if (calendar::WriteArchive(calendar::ArchiveOp::Delete, QStringLiteral("hr_tm_Rule"), calendar::ModeDelete, r) !=
                calendar::ArchiveResult::Written ||
            !tx.commit())
            return QStringLiteral("删除操作没有成功，请重试！");
        return {};
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: rule not deleted:" << e.message();
        return host::clerkFailureText(e, QStringLiteral("删除操作没有成功，请重试！"));
    }
}

} // namespace korva::units_rules
