/*
 * Keeps the deduction segments of the working day, each a time window with the hours to deduct.
 * SaveSegment checks and writes a segment, using the small helpers for the minute-exact times, the
 * overnight flag, the window's length and the next code. DeleteSegment removes one that no class
 * refers to. Both run inside one transaction and return a message, empty on success; a DbError is
 * logged and becomes the general failure text.
 */
#include "Segments.h"
#include "calendar/tbmTransCommonFunction.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"
#include <QDebug>
#include <QLocale>
#include <cmath>

using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::TransactionGuard;

namespace korva::units_rules {

// Seconds are cut to 00, so 08:00:10 and 08:00:50 count as the same time when SaveSegment compares
// begin and end.
QString SegmentTimeText(const QTime& t) {
    return QTime(t.hour(), t.minute(), 0).toString(QStringLiteral("HH:mm:ss"));
}

// 0 when the end is later on the same day, otherwise 1: 08:00 to 12:00 gives 0, 22:00 to 06:00
// gives 1. Equal times also give 1, but SaveSegment refuses them beforehand.
int OvernightFlag(const QTime& begin, const QTime& end) {
    return QTime(begin.hour(), begin.minute()).secsTo(QTime(end.hour(), end.minute())) > 0 ? 0 : 1;
}

// An end not after the begin is taken as the next day: 22:00 to 06:00 is 360 - 1320 + 1440 = 480
// minutes, so SaveSegment accepts 8 hours there and refuses 8.5, which is 510 minutes.
int SegmentWindowMinutes(const QTime& begin, const QTime& end) {
    const int b = begin.hour() * 60 + begin.minute();
    const int e = end.hour() * 60 + end.minute();
    return e > b ? e - b : e - b + 24 * 60;
}

// An empty table gives 0000000001, and a highest code of 0000000009 gives 0000000010. Gaps are not
// refilled, and a code that is no number counts as 0. Call it under the codes lock, or two writers
// could compute the same code.
QString NextSegmentCode(Connection& c) {
    // Codes are ten digits: the highest as a number, plus one.
    const platform::Recordset rs = c.query(QStringLiteral("SELECT cCode FROM hr_tm_timeuseless"));
    qlonglong highest = 0;
    for (int i = 0; i < rs.RecordCount(); ++i)
        highest = std::max(highest, rs.at(i, 0).toString().trimmed().toLongLong());
    return QStringLiteral("%1").arg(highest + 1, 10, 10, QLatin1Char('0'));
}

bool SegmentInUse(Connection& c, const QString& code) {
    // An empty code would make the pattern "%%", which matches every non-null text and would
    // report the segment as used.
    if (code.trimmed().isEmpty())
        return false;
    return c.scalar(QStringLiteral("SELECT count(*) AS n FROM hr_tm_DutyClass WHERE vTimeUseless LIKE ?"),
                    {QLatin1Char('%') + code.trimmed() + QLatin1Char('%')})
               .toInt() > 0;
}

// seg is changed only after a successful commit, so a refused or failed save leaves the caller's
// data as entered. focus names a field for input refusals and stays None for the other failures.
QString SaveSegment(Connection& c, Segment& seg, bool adding, SegmentFocus* focus) {
    auto refuse = [focus](SegmentFocus f, const QString& m) {
        if (focus)
            *focus = f;
        return m;
    };
    if (focus)
        *focus = SegmentFocus::None;
    const QString name = seg.name.trimmed();
    // Never a null text: a NULL would make the name test match nothing.
    const QString nodeCode = adding ? QStringLiteral("") : seg.code.trimmed();
    if (name.isEmpty())
        return refuse(SegmentFocus::Name, QStringLiteral("名称不能为空！"));
    try {
        TransactionGuard tx(c);
        if (!tx.active())
            return QStringLiteral("保存没有成功，请重试！");
        // The name tested free and the next code are read under the lock every writer of them takes.
        platform::lockForWriter(c, QLatin1String(platform::kCodesLock));
        // The code condition lets an edited segment keep its own name. When adding, nodeCode is
        // empty, so the segments already stored are all compared.
        if (c.scalar(QStringLiteral("SELECT count(*) AS n FROM hr_tm_timeuseless WHERE cName = ? AND cCode <> ?"),
                     {name, nodeCode})
                .toInt() > 0)
            return refuse(SegmentFocus::Name, QStringLiteral("该名称已经存在，请重新输入！"));
        const QString begin = SegmentTimeText(seg.begin);
        const QString end = SegmentTimeText(seg.end);
        if (begin == end)
            return refuse(SegmentFocus::End, QStringLiteral("截止扣除时间不能够等于开始扣除时间，请重新输入！"));
        if (seg.hoursText.trimmed().isEmpty())
            return refuse(SegmentFocus::Hours, QStringLiteral("扣除时间不能为空！"));
        bool ok = false;
        // The C locale reads a decimal point whatever the system's settings are.
        const double hours = QLocale::c().toDouble(seg.hoursText.trimmed(), &ok);
        // The finite test is needed because "nan" can parse as a number, and every comparison
        // below would be false for it.
        if (!ok || !std::isfinite(hours))
            return refuse(SegmentFocus::Hours, QStringLiteral("扣除时间不是有效的数字，请重新输入！"));
        if (hours <= 0)
            return refuse(SegmentFocus::Hours, QStringLiteral("扣除时间必须大于0！"));
        if (hours > 24)
            return refuse(SegmentFocus::Hours, QStringLiteral("扣除时间不能大于24！"));
        // No more is deducted than the window holds; an overnight window runs into the next day.
        if (hours * 60 > SegmentWindowMinutes(seg.begin, seg.end) + 1e-9)
            return refuse(SegmentFocus::Hours, QStringLiteral("扣除时间不能大于%1到%2的时长，请重新输入！")
                                                   .arg(begin.left(5), end.left(5)));
        const int overnight = OvernightFlag(seg.begin, seg.end);
        if (adding) {
            // The code is taken inside the insert's transaction; the key refuses a twin.
            const QString code = NextSegmentCode(c);
            c.exec(QStringLiteral("INSERT INTO hr_tm_timeuseless (cCode, cName, dTimeBegin, dTimeEnd, dTimeDel, "
                                  "ioverdate) VALUES (?, ?, ?, ?, ?, ?)"),
                   {code, name, begin, end, hours, overnight});
            if (!tx.commit())
                return QStringLiteral("保存没有成功，请重试！");
            // Handed back only now, so a failed insert does not leave seg with a code that was
            // never stored.
            seg.code = code;
        } else {
            // Any count but one, as when the row has been deleted in the meantime, ends before the
            // commit.
            if (c.exec(QStringLiteral("UPDATE hr_tm_timeuseless SET cName = ?, dTimeBegin = ?, dTimeEnd = ?, "
                                      "dTimeDel = ?, ioverdate = ? WHERE cCode = ?"),
                       {name, begin, end, hours, overnight, nodeCode}) != 1)
                return calendar::ChangedMeanwhileText();
            if (!tx.commit())
                return QStringLiteral("保存没有成功，请重试！");
        }
        seg.name = name;
        return {};
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: segment not saved:" << e.message();
        return QStringLiteral("保存没有成功，请重试！");
    }
}

// The usage check comes before the delete in the same transaction.
QString DeleteSegment(Connection& c, const QString& codeIn) {
    const QString code = codeIn.trimmed();
    try {
        TransactionGuard tx(c);
        if (!tx.active() || code.isEmpty())
            return QStringLiteral("删除的过程中发生错误，请重试！");
        if (SegmentInUse(c, code))
            return QStringLiteral("该扣除时间已经被班组引用不能删除");
        // A code that matches no row is reported as a failure too, and the commit is then not
        // tried.
        if (c.exec(QStringLiteral("DELETE FROM hr_tm_timeuseless WHERE cCode = ?"), {code}) != 1 || !tx.commit())
            return QStringLiteral("删除的过程中发生错误，请重试！");
        return {};
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: segment not deleted:" << e.message();
        return QStringLiteral("删除的过程中发生错误，请重试！");
    }
}

} // namespace korva::units_rules
