/*
 * Reads from the database what the day computation works on and turns it into in-memory
 * structures: shifts, rules, deductions, business types, day rows, swipes, overtime and business
 * records. loadDayInputs drives it. Lookup tables come first, then the day rows, which decide the
 * persons; later reads attach their rows to those persons and drop the rest. Days, records and
 * types refer to each other by bare pointers into the owning containers of ComputeInputs, so these
 * must stay alive as long as the result is used. The placing of overtime windows, the sealed date
 * tests and the shift loading can also be called alone.
 */
#include "procedures/ComputeInputs.h"
#include "platform/data/ItemDictService.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/WaitWatch.h"
#include "platform/data/WriterLock.h"
#include "shifts/ShiftTimes.h"
#include "timeclock/RawSwipe.h"
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>

namespace korva::procedures {

using platform::bindDate;
using platform::bindDateTime;
using platform::Connection;

namespace {

// An unreadable time counts as midnight here. overtimeTimes keeps the negative value instead,
// because there a missing time has a meaning of its own.
int secs(const QVariant& v) {
    const int s = secondsOfDay(v.toString());
    return s < 0 ? 0 : s;
}

// Unreadable text becomes an invalid date, not an error; callers test isValid, and SealedDates
// takes an invalid date as sealed.
QDate dateFromText(const QVariant& v) {
    const Instant t = instantFromDb(v);
    return t == kNoInstant ? QDate() : dateOf(t);
}

// Times of day of the class teams' deduction segments, by team code.
QHash<QString, std::vector<Deduction>> loadDeductions(Connection& conn) {
    // Segments are read first, since a team only names them by code in one text separated by
    // blanks. "01 03" gives two deductions in that order, and a code without a segment is passed
    // over.
    QHash<QString, Deduction> segments;
    forEachRow(conn, QStringLiteral("SELECT cCode, dTimeBegin, dTimeEnd, dTimeDel FROM hr_tm_timeuseless"), {},
               [&](const QSqlQuery& q) {
                   segments.insert(q.value(0).toString().trimmed(),
                                   {secs(q.value(1)), secs(q.value(2)), q.value(3).toDouble()});
               });
    QHash<QString, std::vector<Deduction>> teams;
    forEachRow(conn, QStringLiteral("SELECT cCode, vTimeUseless FROM hr_tm_DutyClass"), {},
               [&](const QSqlQuery& q) {
                   std::vector<Deduction> list;
                   const QStringList codes = q.value(1).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
                   for (const QString& c : codes) {
                       auto it = segments.constFind(c.trimmed());
                       if (it != segments.constEnd())
                           list.push_back(*it);
                   }
                   teams.insert(q.value(0).toString().trimmed(), std::move(list));
               });
    return teams;
}

// The day summary columns that exist: named by the item dictionary and present in the table; with
// limits, what each holds (by the same lower-case name), from the same read.
QHash<QString, QString> daySummaryColumns(Connection& conn,
                                          QHash<QString, std::optional<platform::ItemLimits>>* limits = nullptr) {
    // Names are compared in lower case throughout, because the dictionary and the table may differ
    // in case.
    QSet<QString> present;
    {
        QSqlQuery q(conn.db());
        q.setForwardOnly(true);
        // The condition is never true, so no row is fetched; the statement only serves to list the
        // columns.
        const QString sql = QStringLiteral("SELECT * FROM hr_tm_DayResult WHERE 1 = 0");
        // The mark is declared in the if statement, so it lives through the exec and ends with the
        // statement.
        if (const platform::WaitMark mark; !q.exec(sql))
            throw platform::statementFailure(conn, q.lastError(), sql);
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            present.insert(rec.fieldName(i).toLower());
    }
    QHash<QString, QString> columns; // lower-case name -> name
    const auto items = platform::resultItems(conn); // kept alive over the loop
    for (const platform::ResultItem& r : *items) {
        // The dictionary alone is not enough: a name must also be a proper identifier and an
        // actual column, or it is left out.
        if (r.table != QLatin1String("hr_tm_dayresult") || !platform::BatchWriter::isIdentifier(r.code) ||
            !present.contains(r.code.toLower()))
            continue;
        // The key is lower case for the lookup, while the value keeps the dictionary's spelling.
        columns.insert(r.code.toLower(), r.code);
        if (limits)
            limits->insert(r.code.toLower(), platform::itemLimits(QStringLiteral("hr_tm_DayResult"), r.code,
                                                                  r.type.toInt(), r.length.toInt(), r.decimals.toInt()));
    }
    return columns;
}

// The types of the business kinds, the overtime types' summary columns, and which business
// counts as attendance.
void loadTypes(Connection& conn, ComputeInputs& in, std::array<QHash<QString, const BusinessType*>, 4>& byCode,
               std::array<const BusinessType*, 4>& fallback, QHash<QString, int>& overtimeColumns) {
    QHash<QString, std::optional<platform::ItemLimits>> presentLimits;
    const QHash<QString, QString> present = daySummaryColumns(conn, &presentLimits);
    // Turns a type's sum field into an index in in.sumColumns, adding the column on first use, or
    // gives -1 when the type does not sum or the column does not exist. Types that name the same
    // column share an index: fields A, B and a give 0, 1 and 0.
    auto column = [&](bool sums, const QVariant& field) {
        const QString name = field.toString().trimmed();
        if (!sums || name.isEmpty() || !present.contains(name.toLower()))
            return -1;
        const QString real = present.value(name.toLower());
        int i = static_cast<int>(in.sumColumns.indexOf(real));
        if (i < 0) {
            i = static_cast<int>(in.sumColumns.size());
            in.sumColumns << real;
        }
        return i;
    };
    // Each type sits in its own allocation, so the returned pointer stays valid while the vector
    // grows. byCode and fallback keep such pointers and own nothing.
    auto add = [&](BusinessType t) {
        in.types.push_back(std::make_unique<BusinessType>(t));
        return in.types.back().get();
    };
    // Indexed by kind, so the order has to follow the values from Leave to Trip.
    const char* tables[3] = {"hr_tm_LeaveType", "hr_tm_VacType", "hr_tm_ErrandType"};
    for (int kind = Leave; kind <= Trip; ++kind) {
        // Used for records whose type code is unknown: rest days are not counted, the time is not
        // attendance, and no column is summed.
        fallback[static_cast<size_t>(kind)] = add({kind, false, false, -1});
        forEachRow(conn,
                   QStringLiteral("SELECT cCode, bSumTime, vSumField, bIncludeRest, bIncludeDuty FROM %1 ORDER BY cCode")
                       .arg(QLatin1String(tables[kind])),
                   {}, [&](const QSqlQuery& q) {
                       const BusinessType* t = add({kind, q.value(3).toInt() == 1, q.value(4).toInt() == 1,
                                                    column(q.value(1).toInt() == 1, q.value(2))});
                       byCode[static_cast<size_t>(kind)].insert(q.value(0).toString().trimmed(), t);
                   });
    }
    const bool restCounts =
        conn.scalar(QStringLiteral("SELECT vParas FROM hr_tm_paras WHERE ntypecode = 0")).toString().trimmed() ==
        QLatin1String("1");
    // Rest has no type table, so its byCode entry stays empty and every rest record ends up with
    // this fallback. Whether it counts as attendance comes from the parameter read above.
    fallback[Rest] = add({Rest, false, restCounts, -1});
    forEachRow(conn, QStringLiteral("SELECT cCode, bSumTime, vSumField FROM hr_tm_OverTimeType ORDER BY cCode"), {},
               [&](const QSqlQuery& q) {
                   const int c = column(q.value(1).toInt() == 1, q.value(2));
                   // Only types with a usable column are kept; when none is, loadDayInputs skips
                   // reading overtime hours altogether.
                   if (c >= 0)
                       overtimeColumns.insert(q.value(0).toString().trimmed(), c);
               });
    // Taken only now, because every call of column above may still have added a column.
    in.settings.sumColumns = static_cast<int>(in.sumColumns.size());
    in.sumLimits.clear();
    // Filled in the order of sumColumns, so one index serves both lists.
    for (const QString& c : std::as_const(in.sumColumns))
        in.sumLimits.push_back(presentLimits.value(c.toLower()));
    forEachRow(conn, QStringLiteral("SELECT iCode, iUnit FROM hr_tm_timeunit"), {}, [&](const QSqlQuery& q) {
        const int code = q.value(0).toInt();
        // Codes 1 to 4 become indexes 0 to 3, the kinds' own values: code 3 sets inDays[2], the
        // trips. Code 5, absence, is read apart in loadDayInputs.
        if (code >= 1 && code <= 4)
            in.settings.inDays[static_cast<size_t>(code - 1)] = q.value(1).toInt() == 1;
    });
}

} // namespace

// Finds the columns as loadTypes does, but returns names by overtime type code, not indexes. Types
// that do not sum, or whose column does not exist, have no entry.
QHash<QString, QString> overtimeSumColumns(Connection& conn) {
    const QHash<QString, QString> present = daySummaryColumns(conn);
    QHash<QString, QString> out;
    forEachRow(conn, QStringLiteral("SELECT cCode, bSumTime, vSumField FROM hr_tm_OverTimeType"), {},
               [&](const QSqlQuery& q) {
                   const QString name = q.value(2).toString().trimmed().toLower();
                   if (q.value(1).toInt() == 1 && present.contains(name))
                       out.insert(q.value(0).toString().trimmed(), present.value(name));
               });
    return out;
}

ShiftPeriod placePeriod(const QString& onTime, int onOffset, const QString& offTime, int offOffset,
                        const QString& beginTime, const QString& endTime) {
    // The shift model owns the window rule; unreadable stored times count as midnight here.
    auto readable = [](const QString& t) {
        return shifts::ParseTimeText(t).isValid() ? t : QStringLiteral("00:00:00");
    };
    ShiftPeriod p;
    // When the shift model yields no times, the period is returned with its default values.
    if (const auto t = shifts::GetPeriodTimes(readable(onTime), onOffset, readable(offTime), offOffset,
                                              readable(beginTime), readable(endTime))) {
        p.on = t->on;
        p.off = t->off;
        p.windowBegin = t->windowBegin;
        p.windowEnd = t->windowEnd;
    }
    return p;
}

// Both values are minutes. Negative ones become 0, so the window can never get narrower than the
// overtime itself; with several rows the last one read wins.
OvertimeExcursion loadExcursion(Connection& conn) {
    OvertimeExcursion e;
    forEachRow(conn, QStringLiteral("SELECT BeginCardAhead, EndCardForward FROM hr_tm_OverTimeCardExcursion"), {},
               [&](const QSqlQuery& q) {
                   e.ahead = std::max(0, q.value(0).toInt());
                   e.forward = std::max(0, q.value(1).toInt());
               });
    return e;
}

OvertimeTimes overtimeTimes(const QDate& date, const QVariant& onTime, const QVariant& onOffset,
                            const QVariant& offTime, const QVariant& offOffset, const QVariant& beginTime,
                            const QVariant& endTime, const OvertimeExcursion& excursion) {
    // A time that cannot be read is passed on as a negative number, so the overload below can tell
    // it from midnight.
    return overtimeTimes(date, secondsOfDay(onTime.toString()), onOffset.toInt(), secondsOfDay(offTime.toString()),
                         offOffset.toInt(), secondsOfDay(beginTime.toString()), secondsOfDay(endTime.toString()),
                         excursion);
}

// Places overtime on the time line from seconds of the day and day offsets, where a negative time
// means not given. An explicit card window is used when both its ends are given; failing that, the
// window is the overtime widened by the excursion. With neither pair complete, or an invalid date,
// t goes back as it is.
OvertimeTimes overtimeTimes(const QDate& date, int on, int onOffset, int off, int offOffset, int begin, int end,
                            const OvertimeExcursion& excursion) {
    OvertimeTimes t;
    if (!date.isValid())
        return t;
    const Instant base = instantOf(date);
    if (on >= 0 && off >= 0) {
        t.on = base + onOffset * kSecondsPerDay + on;
        t.off = base + offOffset * kSecondsPerDay + off;
    }
    if (begin >= 0 && end >= 0) {
        // The window has no offsets of its own, so a day is inferred. With overtime from 00:30, a
        // window beginning at 23:30 is later by the clock and belongs to the day before; one
        // ending at 00:30 for overtime until 23:30 belongs to the day after. A missing time is
        // replaced by the window's own, which shifts nothing.
        const int refOn = on >= 0 ? on : begin, refOff = off >= 0 ? off : end;
        t.windowBegin = base + (onOffset - (begin > refOn ? 1 : 0)) * kSecondsPerDay + begin;
        t.windowEnd = base + (offOffset + (end < refOff ? 1 : 0)) * kSecondsPerDay + end;
        // Without a complete pair of overtime times the card window stands for the overtime.
        if (on < 0 || off < 0) {
            t.on = t.windowBegin;
            t.off = t.windowEnd;
        }
    } else if (on >= 0 && off >= 0) {
        // Minutes to seconds: with 30 minutes ahead, overtime from 18:00 accepts swipes from
        // 17:30.
        t.windowBegin = t.on - excursion.ahead * 60;
        t.windowEnd = t.off + excursion.forward * 60;
    } else {
        return t;
    }
    t.valid = t.windowEnd >= t.windowBegin;
    return t;
}

// Tells whether the days a to b, both included, meet a sealed period. With 1 to 31 March sealed,
// 31 March to 2 April touches it, as 1 March <= 2 April and 31 March <= 31 March; 1 to 2 April
// does not.
bool SealedDates::touches(QDate a, QDate b) const {
    if (ranges.empty())
        return false;
    // Days that cannot be read are taken as sealed, so a record with unknown dates is left alone
    // as soon as any period is sealed.
    if (!a.isValid() || !b.isValid())
        return true;
    if (b < a)
        std::swap(a, b);
    // A period with an unreadable bound is taken to cover everything, for the same reason.
    for (const auto& [first, last] : ranges)
        if (!first.isValid() || !last.isValid() || (first <= b && a <= last))
            return true;
    return false;
}

// Gives an invalid date when nothing is sealed. A sealed period whose end cannot be read has no
// known limit, so the last day of the year 9999 stands for it.
QDate SealedDates::lastDay() const {
    QDate last;
    for (const auto& r : ranges)
        if (!r.second.isValid())
            return QDate(9999, 12, 31);
        else if (!last.isValid() || r.second > last)
            last = r.second;
    return last;
}

SealedDates loadSealedDates(Connection& conn) {
    SealedDates sealed;
    // Inside a write the periods stay as read until it ends: the periods' shared lock keeps the
    // seal and the period settings out, which take it alone and first. The rows are locked as
    // well (a row being changed is waited for), in key order; a row filtered out by bSeal would
    // not be locked.
    const bool inWrite = conn.transactionDepth() > 0;
    if (inWrite)
        platform::lockPeriods(conn, false);
    forEachRow(conn,
               QStringLiteral("SELECT CAST(dBeginDate AS varchar(10)) AS b, CAST(dEndDate AS varchar(10)) AS e, "
                              "bSeal FROM hr_tm_Period%1")
                   .arg(inWrite && conn.isPostgres() ? QStringLiteral(" ORDER BY cYear, cMonth FOR SHARE") : QString()),
               {}, [&](const QSqlQuery& q) {
                   // A NULL flag means not sealed. Unreadable dates are still stored, as invalid
                   // ones, and touches then reports every day as sealed.
                   if (!q.value(2).isNull() && q.value(2).toInt() == 1)
                       sealed.ranges.emplace_back(dateFromText(q.value(0)), dateFromText(q.value(1)));
               });
    return sealed;
}

// from is the statement's text from FROM onward, with the day rows under the alias d, and params
// fill its placeholders in order. Locking by person and date gives all callers the same order, so
// two of them cannot each wait for a row the other holds. OF d leaves the rows of joined tables
// unlocked. On other databases this does nothing.
void lockDayRows(Connection& conn, const QString& from, const QVariantList& params) {
    if (!conn.isPostgres())
        return;
    conn.exec(QStringLiteral("SELECT 1 %1 ORDER BY d.cPsn_Num, d.dDutyDate FOR UPDATE OF d").arg(from), params);
}

// Reads the shifts first and then hangs the periods on them. Each shift has its own allocation, so
// pointers to it hold while the map grows, for as long as the map keeps the entry.
void loadShifts(Connection& conn, std::map<QString, std::unique_ptr<Shift>>& shifts) {
    forEachRow(conn, QStringLiteral("SELECT cDutyCode, ManHours FROM hr_tm_DutyBasic"), {},
               [&](const QSqlQuery& q) {
                   auto s = std::make_unique<Shift>();
                   s->code = q.value(0).toString().trimmed();
                   s->manHours = q.value(1).toDouble();
                   // The shift with this code is the rest shift; period rows stored for it are
                   // ignored below.
                   s->rest = s->code == QLatin1String("_A");
                   shifts[s->code] = std::move(s);
               });
    // Sorted by iOrder within a shift, so the periods are appended in their order.
    forEachRow(conn,
               QStringLiteral("SELECT cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, dBeginTime, "
                              "dEndTime, nMaxDelay, nMaxLeave, nAbsent0, nAbsent1, nAbsent2, nAbsent3 "
                              "FROM hr_tm_DutyPeriod ORDER BY cDutyCode, iOrder"),
               {}, [&](const QSqlQuery& q) {
                   auto it = shifts.find(q.value(0).toString().trimmed());
                   // A period without a shift, or without an off time, is left out.
                   if (it == shifts.end() || it->second->rest || q.value(4).toString().trimmed().isEmpty())
                       return;
                   ShiftPeriod p = placePeriod(q.value(2).toString(), q.value(3).toInt(), q.value(4).toString(),
                                               q.value(5).toInt(), q.value(6).toString(), q.value(7).toString());
                   p.order = q.value(1).toInt();
                   // NULL is kept apart from 0: -1 says that no maximum is stored.
                   p.maxDelay = q.value(8).isNull() ? -1 : q.value(8).toInt();
                   p.maxLeave = q.value(9).isNull() ? -1 : q.value(9).toInt();
                   p.absent0 = q.value(10).toDouble();
                   p.absent1 = q.value(11).toDouble();
                   p.absent2 = q.value(12).toDouble();
                   p.absent3 = q.value(13).toDouble();
                   it->second->periods.push_back(p);
               });
}

// Adds up what a record's days before the given date have already used, for records that began
// before the days loadDayInputs reads. The result is in days or hours as inDays says, and is not
// rounded.
double drawnBefore(Connection& conn, const std::map<QString, std::unique_ptr<Shift>>& shifts,
                   const QString& person, const Business& record, bool inDays, const QDate& before) {
    // From the day before the record's first (its night shift reaches into the record), each day
    // with the rows either side of it: a neighbour's periods shape a rest day's share.
    QHash<qint64, const Shift*> days;
    // For a record from 10 March and a before of 20 March this reads 8 to 20 March, while the loop
    // below counts 9 to 19. The two outer days serve only as neighbours.
    forEachRow(
        conn,
        QStringLiteral("SELECT CAST(d.dDutyDate AS varchar(10)) AS dd, d.cDutyCode FROM hr_tm_DayResult d "
                       "WHERE d.cPsn_Num = ? AND d.dDutyDate BETWEEN ? AND ?"),
        {person, bindDate(dateOf(record.begin).addDays(-2)), bindDate(before)}, [&](const QSqlQuery& q) {
            const QDate date = dateFromText(q.value(0));
            if (!date.isValid())
                return;
            auto shift = shifts.find(q.value(1).toString().trimmed());
            days.insert(date.toJulianDay(), shift == shifts.end() ? nullptr : shift->second.get());
        });
    double drawn = 0;
    for (QDate d = dateOf(record.begin).addDays(-1); d < before; d = d.addDays(1)) {
        const qint64 j = d.toJulianDay();
        const auto own = days.constFind(j);
        // A day without a row adds nothing here, unlike in spanAmount. A row with an unknown shift
        // is counted, with nullptr as its shift.
        if (own == days.constEnd())
            continue;
        const DayShare share =
            businessShare(record, d, *own, days.value(j - 1, nullptr), days.value(j + 1, nullptr));
        drawn += inDays ? share.days : share.hours;
    }
    return drawn;
}

// Fills in for all persons of the scope. The order matters: shifts and types must be loaded before
// the rows that point to them, and the day rows before everything that belongs to a person,
// because they alone create the persons. Progress is reported as a fraction, up to 0.45 after the
// day rows and 0.9 after the swipes. A caller may pass also to have columns of its own read along
// with the day rows.
void loadDayInputs(Connection& conn, const ComputeScope& scope, const ScopeTable& persons, ComputeInputs& in,
                   const std::function<void(double)>& progress, DayRowsAlso* also) {
    in.settings.absenceInDays =
        conn.scalar(QStringLiteral("SELECT iUnit FROM hr_tm_timeunit WHERE iCode = 5")).toInt() == 1;
    // Comes before the day rows, so that in a transaction the periods are already locked when
    // those are read.
    const SealedDates sealed = loadSealedDates(conn);

    loadShifts(conn, in.shifts);

    QHash<QString, Rule> rules;
    forEachRow(conn, QStringLiteral("SELECT cCode, nAllowDelay, nAllowLeave FROM hr_tm_Rule"), {},
               [&](const QSqlQuery& q) {
                   rules.insert(q.value(0).toString().trimmed(), {q.value(1).toInt(), q.value(2).toInt()});
               });
    const QHash<QString, std::vector<Deduction>> teams = loadDeductions(conn);
    // Business of kinds 2 to 5: day amounts, summary columns, and the time it excuses.
    std::array<QHash<QString, const BusinessType*>, 4> byCode;
    std::array<const BusinessType*, 4> fallback{};
    QHash<QString, int> overtimeColumns;
    loadTypes(conn, in, byCode, fallback, overtimeColumns);

    // Person-day rows, with two days either side: a neighbour's periods may share swipes. Only
    // attendance persons: every later read keeps just the persons found here.
    const QDate from = scope.from.addDays(-2), to = scope.to.addDays(2);
    // Person code to position in in.persons. Only the day rows add entries; the later reads look a
    // person up and skip the row when there is none.
    QHash<QString, int> index;
    // Rows come person by person, shifts from a handful: each looked up when it changes.
    std::string lastCode;
    int last = -1;
    // Shifts met so far, by the code's raw bytes. A linear search over a handful is enough and
    // avoids building a QString for each row.
    std::vector<std::pair<std::string, const Shift*>> shiftOf;
    // Of the read: the day rows nearly half, the swipes as much, the rest the remainder. A
    // person has a row a day; of swipes, about two a day are expected.
    const qint64 days = scope.from.daysTo(scope.to) + 5;
    // The estimate counts both ends and the two days on either side: 1 to 31 March is 30 + 5 = 35
    // days for each person. max keeps it above zero when no person is counted.
    RowTicker dayRowsTicker(progress, double(std::max(scope.personCount, 1)) * double(days), 0.0, 0.45);
    QVariantList moreParams;
    bool binary = false;
    const QString more = also ? also->columns(in, moreParams, binary) : QString();
    // The added columns follow the four fixed ones and so start at index 4, the offset given to
    // also->row. All pieces go in with one arg call, so a percent sign inside one of them is not
    // taken for a place marker.
    const auto daySql = [&](const QString& added) {
        return QStringLiteral(
                   "SELECT d.pk_hr_tm_DayResult, d.cPsn_Num, CAST(d.dDutyDate AS varchar(10)) AS dd, "
                   "d.cDutyCode%4 FROM %1 WHERE %2%3d.dDutyDate BETWEEN ? AND ?")
            .arg(persons.from(QStringLiteral("hr_tm_DayResult"), QStringLiteral("d")),
                 persons.where(QStringLiteral("d")), persons.attending(QStringLiteral("d")),
                 added.isEmpty() ? QString() : QStringLiteral(", ") + added);
    };
    const QVariantList dayParams{bindDate(from), bindDate(to)};
    // True while the rows carry the added columns; it is cleared below if they have to be read
    // without them.
    bool given = !more.isEmpty();
    const auto dayRow = [&](const RowValues& r) {
        const std::string_view code = r.text(1);
        // The test for last < 0 is needed for the first row, as lastCode starts empty and would
        // match an empty code. Rows of a person need not be adjacent: one who turns up again is
        // found through index.
        if (last < 0 || code != lastCode) {
            lastCode.assign(code);
            const QString key = QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()));
            auto it = index.constFind(key);
            if (it == index.constEnd()) {
                last = static_cast<int>(in.persons.size());
                index.insert(key, last);
                // codes and persons grow together, so one index names the same person in both.
                in.codes.push_back(key);
                in.persons.emplace_back();
            } else {
                last = *it;
            }
        }
        DayIn day;
        day.key = r.integer(0);
        const Instant date = instantFromUtf8(r.text(2));
        day.date = date == kNoInstant ? QDate() : dateOf(date);
        const std::string_view duty = r.text(3);
        // Compares the code as stored; it is trimmed only for the lookup in in.shifts, so each
        // stored spelling is looked up once.
        auto known =
            std::find_if(shiftOf.begin(), shiftOf.end(), [&](const auto& s) { return s.first == duty; });
        if (known == shiftOf.end()) {
            auto shift =
                in.shifts.find(QString::fromUtf8(duty.data(), static_cast<qsizetype>(duty.size())).trimmed());
            // An unknown code is remembered as nullptr, so it is not searched for again.
            shiftOf.emplace_back(std::string(duty), shift == in.shifts.end() ? nullptr : shift->second.get());
            known = shiftOf.end() - 1;
        }
        day.shift = known->second;
        // Days outside the scope and sealed days are loaded but not computed: they only lend their
        // shifts to their neighbours. A day with an unreadable date is never computed.
        day.compute = day.date.isValid() && day.date >= scope.from && day.date <= scope.to &&
                      !sealed.contains(day.date);
        in.dayRows += day.compute;
        in.persons[static_cast<size_t>(last)].days.push_back(day);
        // Only rows to be computed are passed on, in the order they are read.
        if (given && day.compute)
            also->row(r, 4);
        dayRowsTicker.row();
    };
    if (!given) {
        forEachRowValues(conn, daySql(QString()), dayParams, dayRow);
    } else if (!binary) {
        // The placeholders of the added columns stand in the select list, ahead of the dates in
        // the condition, so their parameters go first.
        forEachRowValues(conn, daySql(more), moreParams + dayParams, dayRow);
    } else if (!forEachBinaryRow(conn, daySql(more), moreParams + dayParams, dayRow)) {
        // No binary read on this connection (nothing was read): the rows without the added columns.
        given = false;
        forEachRowValues(conn, daySql(QString()), dayParams, dayRow);
    }
    // Called even when no columns came, with false, so the receiver knows whether its row calls
    // took place.
    if (also)
        also->done(given);
    if (progress)
        progress(0.45);
    // The query sets no order, so the days are sorted here.
    for (PersonIn& p : in.persons)
        std::sort(p.days.begin(), p.days.end(),
                  [](const DayIn& a, const DayIn& b) { return a.date < b.date; });

    const Rule defaultRule = rules.value(QStringLiteral("00"));
    // Everyone starts with rule 00, or with a default Rule if that is not stored. The read below
    // replaces it only when the person names a rule that exists.
    for (PersonIn& p : in.persons)
        p.rule = defaultRule;
    // The condition from persons.where ends in AND when it is not empty, so 1 = 1 completes it in
    // either case.
    forEachRow(conn,
               QStringLiteral("SELECT p.cPsn_Num, p.rtbmRule, p.cDutyClass FROM %1 WHERE %2 1 = 1")
                   .arg(persons.from(QStringLiteral("hr_hi_person"), QStringLiteral("p")), persons.where(QStringLiteral("p"))),
               {}, [&](const QSqlQuery& q) {
                   auto it = index.constFind(q.value(0).toString());
                   if (it == index.constEnd())
                       return;
                   PersonIn& p = in.persons[static_cast<size_t>(*it)];
                   const QString rule = q.value(1).toString().trimmed();
                   if (!rule.isEmpty() && rules.contains(rule))
                       p.rule = rules.value(rule);
                   p.deductions = teams.value(q.value(2).toString().trimmed());
               });

    // Swipes of every window of those days: windows reach at most two days before and after.
    const Instant swipeFrom = instantOf(from.addDays(-2)), swipeTo = instantOf(to.addDays(3));
    // Swipes are only indexed by person: for everyone, the persons of the day rows drive the read.
    QString swipeSource = persons.from(QStringLiteral("hr_tm_OriCardData"), QStringLiteral("o"));
    // Holds the person condition with its closing AND, which the time conditions in the statement
    // follow directly.
    QString swipeWhere = persons.where(QStringLiteral("o"));
    QVariantList swipeParams;
    if (persons.everyone()) {
        swipeSource = QStringLiteral("(SELECT DISTINCT cPsn_Num FROM hr_tm_DayResult WHERE dDutyDate BETWEEN ? AND ?) s_ "
                                     "CROSS JOIN hr_tm_OriCardData o");
        swipeWhere = QStringLiteral("s_.cPsn_Num = o.cPsn_Num AND ");
        // These dates fill the subquery in the FROM part and must come before the swipe times
        // added below.
        swipeParams << bindDate(from) << bindDate(to);
    }
    // The end is exclusive. For a scope of just 10 March the day rows run from the 8th to the
    // 12th, and the swipes from 6 March 00:00 up to, but not including, 15 March 00:00.
    swipeParams << bindInstant(swipeFrom) << bindInstant(swipeTo) << int(timeclock::SwipeVoided);
    // Starts the lookup afresh for the swipes: -1 means none made yet, -2 that the current person
    // has no day rows. The second value saves searching again for each swipe of such a person.
    last = -1;
    RowTicker swipesTicker(progress, 2.0 * double(std::max<qint64>(dayRowsTicker.rows(), 1)), 0.45, 0.9);
    forEachRowValues(conn,
               QStringLiteral("SELECT o.cPsn_Num, CAST(o.dDateTime AS varchar(19)) AS dt FROM %1 "
                              "WHERE %2o.dDateTime >= ? AND o.dDateTime < ? AND o.iFlag <> ?")
                   .arg(swipeSource, swipeWhere),
               swipeParams, [&](const RowValues& r) {
                   swipesTicker.row();
                   const std::string_view code = r.text(0);
                   if (code != lastCode || last == -1) {
                       lastCode.assign(code);
                       auto it = index.constFind(QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())));
                       last = it == index.constEnd() ? -2 : *it;
                   }
                   if (last < 0)
                       return;
                   const Instant t = instantFromUtf8(r.text(1));
                   if (t == kNoInstant)
                       return;
                   in.persons[static_cast<size_t>(last)].swipes.push_back(t);
                   ++in.swipeRows;
               });

    if (progress)
        progress(0.9);
    // Swipes inside the card window of a registered overtime (types 2 to 5) belong to it.
    std::vector<std::vector<OvertimeTimes>> windows(in.persons.size());
    // The window lists were sized from in.persons just before; no person is added after the day
    // rows, so both share their indexes.
    const OvertimeExcursion excursion = loadExcursion(conn);
    forEachRow(conn,
               QStringLiteral(
                   "SELECT o.cPsn_Num, CAST(o.dJbDate AS varchar(10)) AS jb, o.dDutyTime, o.bOverDate, "
                   "o.dOffTime, o.bOverDate2, o.dBeginTime, o.dEndTime FROM %1 "
                   "WHERE %2o.dJbDate BETWEEN ? AND ? AND o.iComputeType BETWEEN 2 AND 5")
                   .arg(persons.from(QStringLiteral("hr_tm_OverTimeResult"), QStringLiteral("o")),
                        persons.where(QStringLiteral("o"))),
               {bindDate(from.addDays(-3)), bindDate(to.addDays(3))}, [&](const QSqlQuery& q) {
                   auto it = index.constFind(q.value(0).toString());
                   if (it == index.constEnd())
                       return;
                   const OvertimeTimes t = overtimeTimes(dateFromText(q.value(1)), q.value(2), q.value(3), q.value(4),
                                                         q.value(5), q.value(6), q.value(7), excursion);
                   // Overtime without a usable window claims no swipes.
                   if (t.valid)
                       windows[static_cast<size_t>(*it)].push_back(t);
               });
    struct Source {
        const char* table;
        const char* type;
        const char* limit; // the amount a record holds that its days may not exceed
        int kind;
    };
    // The names are literals, so they can be pasted into the statement. Vacation and rest carry an
    // amount that limits them; leave and trips do not.
    const Source sources[4] = {{"hr_tm_Leave", "cLeaveType", nullptr, Leave},
                               {"hr_tm_Vac", "cVacType", "nVacDays", Vacation},
                               {"hr_tm_Errand", "cErrandType", nullptr, Trip},
                               {"hr_tm_OverTimeToRest", nullptr, "nOTtoRest", Rest}};
    // Records holding their amount that began before the first day read: (person, record) to look back for.
    std::vector<std::pair<int, size_t>> earlier;
    for (const Source& src : sources) {
        // A missing type or limit column is replaced by '' or NULL, so the fields keep their
        // positions for all four tables. Records are taken when they overlap the range of the
        // swipes.
        forEachRow(conn,
                   QStringLiteral("SELECT b.cPsn_Num, %1, CAST(b.dBeginDate AS varchar(19)) AS bb, "
                                  "CAST(b.dEndDate AS varchar(19)) AS be, %4 FROM %2 "
                                  "WHERE %3b.dBeginDate < ? AND b.dEndDate > ?")
                       .arg(src.type ? QStringLiteral("b.%1").arg(QLatin1String(src.type)) : QStringLiteral("''"),
                            persons.from(QLatin1String(src.table), QStringLiteral("b")), persons.where(QStringLiteral("b")),
                            src.limit ? QStringLiteral("b.%1").arg(QLatin1String(src.limit)) : QStringLiteral("NULL")),
                   {bindInstant(swipeTo), bindInstant(swipeFrom)}, [&](const QSqlQuery& q) {
                       auto it = index.constFind(q.value(0).toString());
                       if (it == index.constEnd())
                           return;
                       const Instant b = instantFromDb(q.value(2)), e = instantFromDb(q.value(3));
                       // Records with an unreadable time, or with no length, are dropped before
                       // they can excuse or count anything.
                       if (b == kNoInstant || e == kNoInstant || e <= b)
                           return;
                       // An unknown or empty type code finds nothing, and the kind's fallback is
                       // used further down.
                       const BusinessType* type =
                           byCode[static_cast<size_t>(src.kind)].value(q.value(1).toString().trimmed(), nullptr);
                       PersonIn& p = in.persons[static_cast<size_t>(*it)];
                       Business record{type ? type : fallback[static_cast<size_t>(src.kind)], b, e};
                       if (src.limit && !q.value(4).isNull()) {
                           // A stored NULL leaves the limit at its default, while a negative
                           // amount is held as 0.
                           record.limit = std::max(0.0, q.value(4).toDouble());
                           // The size before the push is the index this record is about to get. An
                           // index is kept, not a pointer, since the vector may still move as it
                           // grows.
                           if (dateOf(b) < from)
                               earlier.emplace_back(*it, p.business.size());
                       }
                       p.business.push_back(record);
                       p.covers.push_back({b, e, false});
                   });
    }
    // Done after the reads above have ended, as each record needs a query of its own. If a
    // vacation holds 5 days and 3 of them fall before the first day read, drawnBefore becomes 3,
    // and the loaded days do not start from the full amount.
    for (const auto& [person, k] : earlier) {
        Business& record = in.persons[static_cast<size_t>(person)].business[k];
        record.drawnBefore = drawnBefore(conn, in.shifts, in.codes[static_cast<size_t>(person)], record,
                                         in.settings.inDays[static_cast<size_t>(record.type->kind)], from);
    }
    if (!overtimeColumns.isEmpty()) {
        // Reads the scope's own days without neighbours, because these hours are summed on the day
        // they belong to.
        forEachRow(conn,
                   QStringLiteral("SELECT o.cPsn_Num, CAST(o.dJbDate AS varchar(10)) AS jb, o.vJbCode, o.nOverTimeHours "
                                  "FROM %1 WHERE %2o.dJbDate BETWEEN ? AND ?")
                       .arg(persons.from(QStringLiteral("hr_tm_OverTimeResult"), QStringLiteral("o")), persons.where(QStringLiteral("o"))),
                   {bindDate(scope.from), bindDate(scope.to)}, [&](const QSqlQuery& q) {
                       auto it = index.constFind(q.value(0).toString());
                       auto col = overtimeColumns.constFind(q.value(2).toString().trimmed());
                       // Overtime of a type without a summary column is skipped.
                       if (it == index.constEnd() || col == overtimeColumns.constEnd())
                           return;
                       in.persons[static_cast<size_t>(*it)].overtime.push_back(
                           {dateFromText(q.value(1)), *col, q.value(3).toDouble()});
                   });
    }

    // Swipes are sorted before repeated taps are dropped, so that repeats stand next to each
    // other. The overtime windows are applied last, to the swipes that remain.
    for (size_t i = 0; i < in.persons.size(); ++i) {
        std::sort(in.persons[i].covers.begin(), in.persons[i].covers.end(),
                  [](const CoverSpan& a, const CoverSpan& b) { return a.begin < b.begin; });
        std::vector<Instant>& s = in.persons[i].swipes;
        std::sort(s.begin(), s.end());
        dropRepeatedTaps(s);
        // A swipe inside any overtime window is taken out, both ends included: for a window from
        // 17:30 to 21:00 a swipe at exactly 21:00 goes, while one a second later stays with the
        // day's shift.
        if (!windows[i].empty())
            s.erase(std::remove_if(s.begin(), s.end(),
                                   [&](Instant t) {
                                       for (const OvertimeTimes& w : windows[i])
                                           if (t >= w.windowBegin && t <= w.windowEnd)
                                               return true;
                                       return false;
                                   }),
                    s.end());
    }
}

} // namespace korva::procedures
