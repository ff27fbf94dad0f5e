#include "DelayCards.h"
#include "host/ColumnSets.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "shifts/ShiftStore.h"
#include <QHash>
#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

using korva::platform::bindDate;
using korva::platform::bindDateTime;
using korva::platform::dateFromDb;
using korva::platform::dateTimeFromDb;
using korva::shifts::WallTime;

namespace korva::daily {

namespace {

const QStringList kColumns{"cPsn_Num",  "cPsn_Name", "cDepName",  "vCardNo",
                           "dDatetime", "vDutyName", "dDutyDate", "cDutyCode"};

// A day whose shift class counts late departure as overtime, with its window.
struct DelayDay {
    QString person, name, dept, dutyName, dutyCode;
    QDate dutyDate;
    WallTime begin = 0, end = 0;
    std::vector<std::pair<QString, WallTime>> latest; // per card, the last swipe in the window
};

// A stored swipe time as a wall-clock instant. The text form is read digit by digit: parsing it
// through QDateTime costs more than everything else the list does with a swipe.
std::optional<WallTime> wallOf(const QVariant& v) {
    if (v.isNull())
        return std::nullopt;
    if (v.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        return shifts::toWall(dt.date(), dt.time());
    }
    const QString s = v.toString();
    auto digits = [&](int at, int n, int* out) {
        int value = 0;
        for (int i = at; i < at + n; ++i) {
            const QChar c = s.at(i);
            if (!c.isDigit())
                return false;
            value = value * 10 + c.digitValue();
        }
        *out = value;
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    if (s.size() < 19 || !digits(0, 4, &y) || !digits(5, 2, &mo) || !digits(8, 2, &d) || !digits(11, 2, &h) ||
        !digits(14, 2, &mi) || !digits(17, 2, &se))
        return shifts::parseWallText(s);
    const QDate date(y, mo, d);
    if (!date.isValid() || h > 23 || mi > 59 || se > 59)
        return std::nullopt;
    return shifts::toWall(date) + h * 3600 + mi * 60 + se;
}

} // namespace

std::vector<DelayCard> FindDelayCards(platform::Connection& conn, const QString& personTable,
                                      const QDate& from, const QDate& end) {
    std::vector<DelayCard> out;
    if (personTable.isEmpty() || !host::IsColumnIdentifier(personTable) || !from.isValid() || !end.isValid())
        return out;
    const platform::Recordset dayRows = conn.query(
        QStringLiteral("SELECT d.cPsn_Num, COALESCE(d.cPsn_Name, p.cPsn_Name), dep.cDepName, d.cDutyCode, "
                       "d.dDutyDate FROM hr_tm_DayResult d"
                       " JOIN %1 w ON w.cPsn_Num = d.cPsn_Num"
                       " JOIN hr_hi_person p ON p.cPsn_Num = d.cPsn_Num"
                       " JOIN department dep ON dep.cDepCode = p.cDept_num"
                       " JOIN hr_tm_DutyBasic b ON b.cDutyCode = d.cDutyCode"
                       " WHERE b.bOverTime = 1 AND d.dDutyDate BETWEEN ? AND ?")
            .arg(personTable),
        {bindDate(from), bindDate(end)});
    if (dayRows.isEmpty())
        return out;
    const QHash<QString, shifts::ShiftClass> classes = shifts::LoadShiftClasses(conn);

    // The windows per person, by begin.
    QHash<QString, std::vector<DelayDay>> days;
    WallTime first = 0, last = 0;
    bool any = false;
    for (const QVariantList& r : dayRows.rows()) {
        const auto c = classes.constFind(r[3].toString().trimmed());
        if (c == classes.constEnd() || !c->overtimeBegin.isValid())
            continue;
        const shifts::SwipeWindow window = c->storedWindow.isValid() ? c->storedWindow : c->swipeWindow();
        if (!window.end.isValid())
            continue;
        DelayDay d;
        d.person = r[0].toString().trimmed();
        d.name = r[1].toString();
        d.dept = r[2].toString();
        d.dutyCode = c->code;
        d.dutyName = c->name;
        d.dutyDate = dateFromDb(r[4]);
        if (!d.dutyDate.isValid())
            continue;
        const shifts::OvertimeWindow ot =
            shifts::PlaceOvertimeWindow(c->overtimeBegin, c->overtimeEnd, window.end);
        d.begin = ot.begin.on(d.dutyDate);
        d.end = window.end.on(d.dutyDate);
        if (d.end < d.begin)
            continue;
        first = any ? std::min(first, d.begin) : d.begin;
        last = any ? std::max(last, d.end) : d.end;
        any = true;
        days[d.person].push_back(std::move(d));
    }
    if (!any)
        return out;
    for (std::vector<DelayDay>& list : days)
        std::sort(list.begin(), list.end(),
                  [](const DelayDay& a, const DelayDay& b) { return a.begin < b.begin; });

    const platform::Recordset swipes =
        conn.query(QStringLiteral("SELECT o.cPsn_Num, o.dDateTime, o.vCardNo FROM hr_tm_OriCardData o"
                                  " JOIN %1 w ON w.cPsn_Num = o.cPsn_Num"
                                  " WHERE o.dDateTime BETWEEN ? AND ? AND o.iFlag NOT IN (8, 9)")
                       .arg(personTable),
                   {bindDateTime(shifts::fromWall(first)), bindDateTime(shifts::fromWall(last))});

    constexpr qint64 kLongestWindow = 3 * shifts::kSecondsPerDay;
    for (const QVariantList& r : swipes.rows()) {
        const auto it = days.find(r[0].toString().trimmed());
        if (it == days.end())
            continue;
        const std::optional<WallTime> when = wallOf(r[1]);
        if (!when)
            continue;
        const WallTime at = *when;
        std::vector<DelayDay>& list = *it;
        auto i = std::lower_bound(list.begin(), list.end(), at - kLongestWindow,
                                  [](const DelayDay& d, WallTime t) { return d.begin < t; });
        for (; i != list.end() && i->begin <= at; ++i) {
            if (at > i->end)
                continue;
            const QString card = r[2].isNull() ? QStringLiteral("") : r[2].toString();
            auto c = std::find_if(i->latest.begin(), i->latest.end(),
                                  [&](const std::pair<QString, WallTime>& l) { return l.first == card; });
            if (c == i->latest.end())
                i->latest.emplace_back(card, at);
            else if (at > c->second)
                c->second = at;
        }
    }
    for (const std::vector<DelayDay>& list : std::as_const(days))
        for (const DelayDay& d : list)
            for (const auto& [card, at] : d.latest) {
                DelayCard c;
                c.person = d.person;
                c.name = d.name;
                c.dept = d.dept;
                c.cardNo = card;
                c.swipe = shifts::fromWall(at);
                c.dutyName = d.dutyName;
                c.dutyCode = d.dutyCode;
                c.dutyDate = d.dutyDate;
                out.push_back(std::move(c));
            }
    std::sort(out.begin(), out.end(), [](const DelayCard& a, const DelayCard& b) {
        return std::tie(a.person, a.dutyDate, a.swipe, a.cardNo) <
               std::tie(b.person, b.dutyDate, b.swipe, b.cardNo);
    });
    return out;
}

DelayCardTable::~DelayCardTable() {
    if (m_name.isEmpty())
        return;
    try {
        // Only a table this object made; the connection may be gone at shutdown.
        if (m_conn.isOpen() && m_conn.transactionDepth() == 0)
            m_conn.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(m_name));
    } catch (const platform::DbError&) {
    }
}

void DelayCardTable::ensure() {
    if (!m_name.isEmpty())
        return;
    const QString name = m_conn.uniqueTempName(QStringLiteral("HR_TM_DELAY_"));
    m_conn.exec(m_conn.dialect().createTempTable(
        name, QStringLiteral("cPsn_Num varchar(20), cPsn_Name varchar(40), cDepName varchar(100), vCardNo "
                             "varchar(20), dDatetime timestamp(0), vDutyName varchar(20), dDutyDate date, "
                             "cDutyCode varchar(2)")));
    m_name = name;
}

int DelayCardTable::load(const QString& personTable, const QDate& from, const QDate& end) {
    return write(FindDelayCards(m_conn, personTable, from, end));
}

int DelayCardTable::write(const std::vector<DelayCard>& rows) {
    ensure();
    platform::TransactionGuard tx(m_conn);
    m_conn.exec(m_conn.dialect().emptyWorkTable(m_name));
    platform::BatchWriter w(m_conn, m_name, kColumns);
    for (const DelayCard& c : rows)
        w.add({c.person, c.name, c.dept, c.cardNo, bindDateTime(c.swipe), c.dutyName, bindDate(c.dutyDate),
               c.dutyCode});
    w.finish();
    if (!tx.commit())
        throw platform::DbError(QStringLiteral("the late departures could not be stored"));
    return static_cast<int>(rows.size());
}

host::PageQuery DelayCardTable::query() const {
    if (m_name.isEmpty())
        return {};
    host::PageQuery q;
    q.selectList = kColumns.join(QStringLiteral(", "));
    q.fromClause = m_name;
    q.orderList = QStringLiteral("cPsn_Num, dDutyDate, dDatetime, vCardNo");
    return q;
}

const QStringList& DelayCaptions() {
    static const QStringList c{"人员编码", "姓名", "部门", "卡号", "刷卡时间", "所属班次", "排班日期"};
    return c;
}

QStringList DelayCells(const QVariantList& r) {
    QStringList cells(DelayColumnCount);
    if (r.size() < DelayColumnCount)
        return cells;
    cells[DlCode] = r[0].toString();
    cells[DlName] = r[1].toString();
    cells[DlDept] = r[2].toString();
    cells[DlCard] = r[3].isNull() ? QString() : r[3].toString();
    const QDateTime swipe = dateTimeFromDb(r[4]);
    cells[DlSwipe] = swipe.isValid() ? swipe.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
    cells[DlDuty] = r[5].toString();
    const QDate day = dateFromDb(r[6]);
    cells[DlDutyDate] = day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    return cells;
}

} // namespace korva::daily
