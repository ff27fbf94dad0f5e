#include "SurplusToOvertime.h"
#include "business/BusinessStore.h"
#include "business/WOTEditRules.h"
#include "host/CommonChecks.h"
#include "host/TbmCommon.h"
#include "platform/controls/IGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/data/WriterLock.h"
#include "procedures/ComputeInputs.h"

using namespace korva::platform;

namespace korva::classic {

namespace {
const QString kSwipeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kTimeFormat = QStringLiteral("hh:mm:ss");

// A swipe's text as a wall-clock value; invalid unless it is exactly the swipe form.
QDateTime swipeOf(const QString& text) {
    if (text.size() != 19 || text.at(10) != u' ')
        return {};
    const QDate d = QDate::fromString(text.left(10), kSwipeFormat.left(10));
    const QTime t = QTime::fromString(text.mid(11), kTimeFormat);
    return d.isValid() && t.isValid() ? wallClock(d, t) : QDateTime();
}

QDateTime toMinute(const QDateTime& t) {
    return wallClock(t.date(), QTime(t.time().hour(), t.time().minute()));
}

bool nameTaken(Connection& conn, const QString& name) {
    return !conn.query(QStringLiteral("SELECT 1 FROM hr_tm_OverTime WHERE vOverTimeName = ?"), {name})
                .isEmpty();
}

// A shift of the person meets the window: a shift and an overtime window never cover the same hours.
bool shiftUnder(Connection& conn, const QString& person, const QDate& date, const QString& begin,
                const QString& end, int overDate) {
    business::WOTEditRequest r;
    r.blnNew = false;
    r.cPsn_Num = person;
    r.iComputeType = 2;
    r.strDate = date.toString(QStringLiteral("yyyy/MM/dd"));
    r.strOnTime = r.strSCTime = begin;
    r.strOffTime = r.strECTime = end;
    r.intKua2 = static_cast<short>(overDate);
    const business::WOTWindow w = business::EntryWindow(r);
    return w.valid && business::FindWOTConflict(conn, r, date, w) == business::WOTConflict::Shift;
}

SurplusOvertimeSave refuse(const QString& message, SurplusField focus) {
    SurplusOvertimeSave out;
    out.message = message;
    out.focus = focus;
    return out;
}
} // namespace

int SwipePair::minutes() const {
    return static_cast<int>(toMinute(earlier()).secsTo(toMinute(later())) / 60);
}

SwipePair FindMarkedSwipes(const IGrid& grid) {
    SwipePair p;
    for (int r = 1; r < grid.Rows(); ++r) {
        if (!grid.isRowSelected(r))
            continue;
        if (p.firstRow < 0)
            p.firstRow = r;
        else
            p.lastRow = r;
    }
    if (p.firstRow < 0 || p.lastRow < 0)
        return p;
    p.firstPsn = grid.TextMatrix(p.firstRow, 0); // codes as stored
    p.lastPsn = grid.TextMatrix(p.lastRow, 0);
    p.first = swipeOf(grid.TextMatrix(p.firstRow, 3).trimmed());
    p.last = swipeOf(grid.TextMatrix(p.lastRow, 3).trimmed());
    p.ok = p.first.isValid() && p.last.isValid();
    return p;
}

QString ProposedHours(int minutes) {
    const int hundredths = minutes * 100 / 60;
    return QStringLiteral("%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

SurplusOvertimeSave SaveSurplusOvertime(Connection& conn, const SwipePair& swipes,
                                        const SurplusOvertimeInput& in) {
    const QString name = in.name.trimmed();
    const QString hoursText = in.hours.trimmed();
    SurplusOvertimeSave out;
    try {
        TransactionGuard tx(conn);
        // It writes a type 2 overtime window: the entries' conflict tests must see it or wait for it,
        // and it sees the shifts saved meanwhile. The periods go first, as every writer takes them.
        procedures::loadSealedDates(conn);
        korva::platform::lockForWriter(conn, QLatin1String(korva::platform::kShiftsAndOvertimeLock));
        if (nameTaken(conn, name))
            return refuse(QStringLiteral("加班名称与已经存在的加班重复，无法保存！"), SurplusField::Name);
        if (in.category.trimmed().isEmpty())
            return refuse(QStringLiteral("没有选择加班的类别！"), SurplusField::Category);
        const QString code = host::GetTextInParens(in.category.trimmed());
        if (name.isEmpty())
            return refuse(QStringLiteral("没有输入加班的名称！"), SurplusField::Name);
        if (hoursText.isEmpty())
            return refuse(QStringLiteral("没有输入加班的时间！"), SurplusField::Hours);
        bool number = false;
        const double hours = hoursText.toDouble(&number);
        if (!number)
            return refuse(QStringLiteral("加班的时间必须是数字！"), SurplusField::Hours);
        if (hours <= 0)
            return refuse(QStringLiteral("加班的时间不能为0！"), SurplusField::Hours);
        const int span = swipes.ok ? swipes.minutes() : 0;
        if (hours * 60 > span + 1e-9)
            return refuse(QStringLiteral("实际加班时间不能超过刷卡时间的差值！"), SurplusField::Hours);
        if (swipes.firstPsn != swipes.lastPsn)
            return refuse(QStringLiteral("两条刷卡记录不属于同一人员，无法转为加班！"), SurplusField::Ok);
        const QDateTime earlier = swipes.earlier();
        const QDateTime later = swipes.later();
        if (const QString refusal = host::SealedRangeRefusal(earlier.date().toString(Qt::ISODate),
                                                             later.date().toString(Qt::ISODate),
                                                             QStringLiteral("加班业务时间已经封存，无法完成操作！"),
                                                             QStringLiteral("多余刷卡转加班没有成功，请重试！"));
            !refusal.isEmpty())
            return refuse(refusal, SurplusField::Ok);

        const int overDate = swipes.overDate() ? 1 : 0;
        const QString begin = earlier.time().toString(kTimeFormat);
        const QString end = later.time().toString(kTimeFormat);
        if (shiftUnder(conn, swipes.firstPsn, earlier.date(), begin, end, overDate))
            return refuse(QStringLiteral("与已存在的班次业务信息有冲突！"), SurplusField::Ok);
        const Recordset key = conn.query(
            QStringLiteral(
                "INSERT INTO hr_tm_OverTime (vOverTimeName, nManHours, dJbDate, bOverDate, vJbCode, "
                "vReason, vApprover, vRemark) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING uOverTimeCode"),
            {name, hours, bindDate(earlier.date()), overDate, code, in.reason.trimmed(),
             in.approver.trimmed(), in.remark.trimmed()});
        if (key.isEmpty())
            throw DbError(QStringLiteral("the new arrangement's key was not returned"));
        const qint64 arrangement = key.at(0, 0).toLongLong();
        conn.exec(
            QStringLiteral("INSERT INTO hr_tm_OverTimePeriod (uOverTimeCode, iOrder, dDutyTime, bOverDate, "
                           "dOffTime, bOverDate2, dBeginTime, dEndTime, nMaxDelay, nMaxLeave, nAbsent0, "
                           "nAbsent1, nRestTime) VALUES (?, 1, ?, 0, ?, ?, ?, ?, 0, 0, 0, 0, 0)"),
            {arrangement, begin, end, overDate, begin, end});

        business::OvertimeRecord r;
        r.psnNum = swipes.firstPsn;
        r.computeType = 2;
        r.jbDate = earlier.date().toString(Qt::ISODate);
        r.jbCode = code;
        r.manHours = r.overTimeHours = hoursText;
        r.dutyTime = r.beginTime = begin;
        r.offTime = r.endTime = end;
        r.overDate = 0;
        r.overDate2 = overDate;
        r.restTime = QStringLiteral("0");
        r.reason = in.reason.trimmed();
        r.approver = in.approver.trimmed();
        r.remark = in.remark.trimmed();
        const business::WriteResult w =
            business::BusinessStore(conn).insert(std::vector<business::OvertimeRecord>{r});
        if (!w.ok || w.keys.size() != 1) {
            out.message = w.message;
            out.reason = w.reason;
            return out;
        }
        conn.exec(QStringLiteral("UPDATE hr_tm_OverTimeResult SET uOverTimeCode = ? WHERE uRecordID = ?"),
                  {arrangement, w.keys.first().toLongLong()});
        if (!tx.commit())
            throw DbError(QStringLiteral("the arrangement could not be committed"));
        out.ok = true;
        out.arrangement = arrangement;
    } catch (const DbError& e) {
        out = {};
        out.reason = e.message();
        out.message = failureText(e, QString());
    }
    // Another operator may have taken the name meanwhile: the unique index refused it.
    if (!out.ok && !out.reason.isEmpty()) {
        try {
            if (nameTaken(conn, name))
                return refuse(QStringLiteral("加班名称与已经存在的加班重复，无法保存！"), SurplusField::Name);
        } catch (const DbError&) {
        }
    }
    return out;
}

} // namespace korva::classic
