/*
 * Checks a clerk's manual corrections to day results and overtime records, and stores them. The
 * cell checks turn one typed text into a verdict: accepted or not, the text to show and a message.
 * The saves repeat number and column checks on their own, since they may be called without the
 * cells. Both saves follow one order inside a transaction: sealed dates, writer lock, period
 * totals before, updates, totals after, commit. A refusal on the way returns before the commit,
 * with one text for the clerk and one for the log.
 */
#include "DayCorrection.h"
#include "DayResultLists.h"
#include "host/AmountText.h"
#include "host/ClerkWrite.h"
#include "host/ColumnSets.h"
#include "host/TbmCommon.h"
#include "host/ValueLimits.h"
#include "platform/data/ColumnLimits.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/WholeWrite.h"
#include "platform/data/WriterLock.h"
#include "procedures/ComputeInputs.h"
#include "procedures/FeedTotals.h"
#include <QDebug>
#include <QHash>
#include <cmath>
#include <limits>

namespace korva::daily {

namespace {

// Both saves answer with this text as soon as one row falls on a sealed date; the other rows of
// the batch are not written either.
const QString kCorrectionSealed = QStringLiteral("要修改的数据全部或部分已经被封存，请确定后重试！");

// A typed cell read as the amount boxes read a number: "1e3", "1,5" or "0x10" is no number.
bool number(const QString& text, double* out) {
    return host::ReadAmountText(text, out);
}

// A negative number of decimals counts as none; fixed(0.5, 2) gives "0.50".
QString fixed(double v, int decimals) {
    return QString::number(v, 'f', std::max(0, decimals));
}

// An overtime record's hours as the record's column keeps them: the typed digits rounded to its
// scale, as the save rounds them.
QString overtimeText(const QString& text, const QString& column) {
    // Without declared limits for the column four decimals are assumed, so "1.23456" becomes
    // "1.2346". A text that cannot be rounded comes back as typed.
    const std::optional<platform::NumericLimits> limits =
        platform::declaredNumeric(QStringLiteral("hr_tm_OverTimeResult"), column);
    return platform::roundedDecimalText(text, limits ? limits->scale : 4).value_or(text);
}

// The text is what the cell shows after the refusal: mostly the typed one, but "0" where a
// required value was left empty.
CellVerdict refuse(const QString& message, const QString& text) {
    CellVerdict v;
    v.accepted = false;
    v.message = message;
    v.text = text;
    return v;
}

CellVerdict accept(const QString& text) {
    CellVerdict v;
    v.text = text;
    return v;
}

// Used when the smallest time unit cannot be read: the value is then refused, because it cannot be
// compared with a minimum.
const QString kUnitFailed = QStringLiteral("判断最小值时没有成功，请重试！");

// What a day-result column holds, one reading for the cell and the save.
std::optional<platform::ItemLimits> dayItemLimits(const QString& field, const DayItemFlags& item) {
    // The result can be empty, so callers test it before they use a scale or a range.
    return platform::itemLimits(QStringLiteral("hr_tm_DayResult"), field, item.itemType, item.length, item.decimals);
}

} // namespace

// Judges the actual hours and the deducted hours of an overtime record; a cell of another column
// passes as typed. The two differ at the edges: actual hours must be given and be above 0, while a
// deduction may be empty or 0 but not above 24.
CellVerdict ValidateOverTimeResultCell(int column, const QString& typed, const QString& computeType) {
    const QString text = typed.trimmed();
    if (column != OtHours && column != OtSubHours)
        return accept(typed);
    // A lone minus sign gets its own message here, before the text is read as a number.
    if (text == QLatin1String("-"))
        return refuse(QStringLiteral("只能是正数！"), typed);
    double v = 0;
    if (column == OtHours) {
        // The refused empty cell is given "0" to show, which would itself be refused if entered,
        // so a real amount still has to be typed.
        if (text.isEmpty())
            return refuse(QStringLiteral("实际加班时间不能为空！"), QStringLiteral("0"));
        if (!number(text, &v) || v <= 0)
            return refuse(QStringLiteral("实际加班时间只能是正数！"), typed);
        CellVerdict out = accept(overtimeText(text, QStringLiteral("nOverTimeHours")));
        double minimum = 0;
        bool use = false;
        int method = 0;
        // The minimum is divided by 60 to compare it with hours: a minimum of 30 makes 0.5, so 0.4
        // is refused with "0.50" in the message and 0.5 passes. The rounding method is fetched
        // because the call returns it, but has no part in this check.
        if (!host::GetTimeUnitRounding(4, minimum, use, method)) {
            out = refuse(kUnitFailed, typed);
        } else if (use && v < minimum / 60.0) {
            out = refuse(QString(), typed);
            out.message =
                QStringLiteral("加班时间不能小于最小值 ") + fixed(minimum / 60.0, 2) + QStringLiteral("！");
        }
        // Compute type 1 counts what it took; a refused value is not taken, so nothing follows it.
        if (out.accepted && computeType.trimmed() == QLatin1String("1"))
            out.manHours = out.text;
        return out;
    }
    // An empty deduction is a valid entry: the save stores it as null when the cell was changed.
    if (text.isEmpty())
        return accept(QString());
    if (!number(text, &v) || v < 0)
        return refuse(QStringLiteral("只能是非负的数值！"), typed);
    // The bound itself is allowed: 24 passes, 24.5 does not.
    if (v > 24)
        return refuse(QStringLiteral("不能超过最大值24小时！"), typed);
    return accept(overtimeText(text, QStringLiteral("nSubOVTime")));
}

// Reads how the item dictionary describes a day result column, matching its code without regard to
// case. An unknown item gives the default flags; a database failure is not thrown but kept as a
// text in unread, which makes the cell check refuse non-empty input.
DayItemFlags DayItemFlags::read(platform::Connection& conn, const QString& field) {
    DayItemFlags f;
    try {
        const platform::Recordset rs = conn.query(
            QStringLiteral("SELECT iItemType, bSysFlag, iItemLen, iItemDec FROM hr_sys_itemdict WHERE "
                           "lower(ctablecode) = 'hr_tm_dayresult' AND lower(citemcode) = lower(?)"),
            {field.trimmed()});
        if (rs.isEmpty())
            return f;
        // If several dictionary rows match, type, length and decimals come from the last one and
        // the system flag from the first.
        const int last = rs.RecordCount() - 1;
        f.itemType = rs.at(last, 0).toInt();
        f.system = rs.at(0, 1).toInt() != 0;
        f.length = rs.at(last, 2).toInt();
        f.decimals = rs.at(last, 3).toInt();
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: day result item" << field << e.message();
        f.unread = host::clerkFailureText(e, QStringLiteral("有错误发生，请重试"));
    }
    return f;
}

// Runs its checks from the cheapest to the widest: empty text, dictionary state, the number rules
// of the item's type, the out-duty minimum, the day maximum and last the digits the column can
// hold. The later checks work on the rounded value, so they judge what would be stored.
CellVerdict ValidateDayResultCell(const DayColumnInfo& column, const QString& typed,
                                  const DayItemFlags& item) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        // Emptiness is settled before the dictionary state is looked at, so an optional cell can
        // be cleared even when its item could not be read.
        if (column.required)
            return refuse(column.caption + QStringLiteral("的值不能为空，请输入！"), QStringLiteral("0"));
        return accept(typed);
    }
    // Without its item the cell cannot tell what the column takes: nothing is taken.
    if (!item.unread.isEmpty())
        return refuse(item.unread, typed);
    CellVerdict out = accept(typed);
    double value = 0;
    // Set by the decimal branch alone and only for a value other than 0, so whole numbers and
    // zeros are not held to the out-duty minimum below.
    bool decimalAccepted = false;
    // A text that is no number is refused with the field named: a row holds many number cells.
    const QString named =
        column.caption.trimmed().isEmpty() ? column.field.trimmed() : column.caption.trimmed();
    const std::optional<platform::ItemLimits> limits = dayItemLimits(column.field, item);
    // The dictionary's type chooses the number rules here, while the limit checks after the switch
    // go by the type of the grid column.
    switch (item.itemType) {
    case 3: {
        if (text == QLatin1String("-"))
            return refuse(QStringLiteral("只能是非负整数！"), typed);
        if (!number(text, &value))
            return refuse(named + QStringLiteral("只能是整数！"), typed);
        // Rounded on its digits as the save rounds it ("2.5" is 3), within the integer column.
        const std::optional<QVariant> whole = platform::itemLimits(3, 0, 0)->stored(text);
        if (!whole)
            return refuse(host::WholeRangeText(named), typed);
        value = double(whole->toLongLong());
        // The sign is tested after rounding; a negative whole number is accepted for system items
        // only.
        if (value < 0 && !item.system)
            return refuse(QStringLiteral("只能是非负整数！"), typed);
        // The cell shows the rounded number, so "2.5" turns into "3" before it is saved.
        out.text = QString::number(whole->toLongLong());
        // Zero needs no further check and leaves before the limits; this includes a text that
        // rounds to it, such as "0.4".
        if (value == 0)
            return out;
        break;
    }
    case 4: {
        if (text == QLatin1String("-"))
            return refuse(QStringLiteral("只能是非负的数值！"), typed);
        if (!number(text, &value))
            return refuse(named + QStringLiteral("只能是数值！"), typed);
        // Unlike the whole numbers above, the sign is tested on the typed value, before rounding.
        if (value < 0 && !item.system)
            return refuse(QStringLiteral("只能是非负的数值！"), typed);
        // The typed digits rounded to the column's scale, as the save rounds them.
        const int places = limits && !limits->whole ? limits->numeric.scale : column.decimals;
        out.text = platform::roundedDecimalText(text, places).value_or(text);
        // The value is read again from the rounded text so that the bounds see the stored amount.
        // With two decimals, 24.004 becomes 24.00 and passes the 24 hour check, while 24.006
        // becomes 24.01 and is refused.
        value = out.text.toDouble();
        if (value == 0)
            return out;
        if (value > 0 && column.field.compare(QLatin1String("nWorkHours"), Qt::CaseInsensitive) == 0 &&
            value > 24)
            return refuse(QStringLiteral("实际出勤时间不能超过24小时！"), typed);
        decimalAccepted = true;
        break;
    }
    // Items of other types are not numbers to this check and are taken as typed.
    default:
        return out;
    }
    // Only decimal columns that count towards out-duty time have this minimum. It is compared as
    // it stands, without the division by 60 used for overtime hours.
    if (decimalAccepted && host::IsSumFieldOfKind(QStringLiteral("OutDuty"), column.field)) {
        double minimum = 0;
        bool use = false;
        int method = 0;
        if (!host::GetTimeUnitRounding(5, minimum, use, method))
            return refuse(kUnitFailed, typed);
        if (use && value < minimum)
            return refuse(QStringLiteral("不能小于最小值 ") + fixed(minimum, 4) + QStringLiteral("！"),
                          typed);
    }
    if (column.type == 3 || column.type == 4) {
        if (!host::CheckDayValueLimit(column.field, value)) {
            // The limit check has shown why.
            out.accepted = false;
            // The typed text is put back because the rounding above may have replaced it; the
            // message stays empty, so the clerk is not told twice.
            out.text = typed;
            return out;
        }
        // A limit bounds a value from above only, and not every column has one: a correction
        // below 0 or an amount of a category column must fit the column too, or the month stops on it.
        if (limits && !limits->whole)
            if (const QString digits = host::AmountDigitsRefusal(named, limits->numeric, out.text); !digits.isEmpty())
                return refuse(digits, typed);
    }
    return out;
}

// Writes the edited fields of the given day rows, all of them or none. The values of a row stand
// in the order of the fields. Without fields or rows there is nothing to do, which counts as
// success.
CorrectionSave SaveDayResults(platform::Connection& conn, const std::vector<DayEditField>& fields,
                              const std::vector<DayEditRow>& rows) {
    CorrectionSave out;
    const QString failed = QStringLiteral("保存的正常班日结果数据类型不对，请重试！");
    if (fields.empty() || rows.empty()) {
        out.ok = true;
        return out;
    }
    try {
        // Column names come from the item dictionary, never from the grid alone.
        QHash<QString, DayItemFlags> items;
        QHash<QString, QString> captions;
        // Read once ahead of the transaction, so a repeated attempt works with the same
        // dictionary.
        const platform::Recordset dictionary =
            conn.query(QStringLiteral("SELECT citemcode, iitemtype, iitemlen, iitemdec, vitemname FROM "
                                      "hr_sys_itemdict WHERE lower(ctablecode) = 'hr_tm_dayresult'"));
        for (const QVariantList& r : dictionary.rows()) {
            DayItemFlags item;
            item.itemType = r[1].toInt();
            item.length = r[2].toInt();
            item.decimals = r[3].toInt();
            // Keys are trimmed and in lower case, as the lookups below expect; a later row with
            // the same code replaces the earlier one.
            items.insert(r[0].toString().trimmed().toLower(), item);
            captions.insert(r[0].toString().trimmed().toLower(), r[4].toString().trimmed());
        }
        // The assignments, limits and captions are filled in the order of the fields, so the index
        // of a value in a row finds its limits and caption too.
        QStringList sets, numberFields;
        // What each number column holds: the database keeps no more, and SQLite would store it all.
        std::vector<std::optional<platform::ItemLimits>> limits;
        QStringList named;
        for (const DayEditField& f : fields) {
            const auto item = items.constFind(f.field.trimmed().toLower());
            // The column name becomes part of the SQL text and cannot be bound as a value, so it
            // must look like an identifier and also be an item of the dictionary.
            if (!host::IsColumnIdentifier(f.field) || item == items.constEnd()) {
                out.message = failed;
                out.reason = QStringLiteral("not a day result item: %1").arg(f.field);
                return out;
            }
            sets << f.field.trimmed() + QStringLiteral(" = ?");
            if (f.type == 3 || f.type == 4)
                numberFields << f.field.trimmed();
            limits.push_back(dayItemLimits(f.field, *item));
            const QString caption = captions.value(f.field.trimmed().toLower());
            named << (caption.isEmpty() ? f.field.trimmed() : caption);
        }
        // The placeholders take the field values in order, then person and date: two fields make
        // four values per row.
        const QString sql =
            QStringLiteral("UPDATE hr_tm_DayResult SET %1 WHERE cPsn_Num = ? AND dDutyDate = ?")
                .arg(sets.join(QStringLiteral(", ")));
        // A deadlock victim runs again whole, every row tested anew.
        platform::writeWhole(conn, [&] {
            // The block may run more than once; without the reset the row count of an undone
            // attempt would be added to the next.
            out = CorrectionSave{};
            platform::TransactionGuard tx(conn);
            // A period may have been sealed since the list was shown.
            const procedures::SealedDates sealed = procedures::loadSealedDates(conn);
            // The whole batch is tested before the first update.
            for (const DayEditRow& row : rows)
                if (sealed.contains(row.dutyDate)) {
                    out.message = kCorrectionSealed;
                    out.reason = QStringLiteral("%1 on %2 is sealed")
                                     .arg(row.person, row.dutyDate.toString(Qt::ISODate));
                    return;
                }
            // The day rows a batch replace or an overtime entry writes or tests: one after the other.
            platform::lockForWriter(conn, QLatin1String(platform::kShiftsAndOvertimeLock));
            // What the fields add up to over each person's attendance period, as the month will.
            procedures::FeedTotals totals = procedures::FeedTotals::dayFields(conn, numberFields);
            // Each person and date must be registered before the totals are read, and that reading
            // must come before the first update, or there would be no earlier state to compare the
            // new totals with.
            for (const DayEditRow& row : rows)
                totals.touch(row.person, row.dutyDate);
            totals.readBefore();
            host::DayValueLimits dayLimits(conn);
            for (const DayEditRow& row : rows) {
                QVariantList values;
                for (size_t i = 0; i < fields.size(); ++i) {
                    const QString text = row.values.value(static_cast<int>(i)).trimmed();
                    const int type = fields[i].type;
                    if (type == 3 || type == 4) {
                        // Grouping commas are dropped, so "1,234.50" is checked and stored as
                        // 1234.50.
                        QString plain = text;
                        plain.remove(QLatin1Char(','));
                        // An emptied number is stored as null, not as 0, and skips the limits.
                        if (plain.isEmpty()) {
                            values << QVariant();
                            continue;
                        }
                        // Stored as the column rounds it, checked against the column and the day
                        // maximum that the cell refuses: a save has other callers than the cell.
                        QString refusal;
                        const std::optional<QVariant> value =
                            host::ItemValueToStore(named[int(i)], type, limits[i], plain, &refusal);
                        // The day maximum is tested on the converted value, and only if the
                        // conversion gave one; otherwise its own refusal stands.
                        if (value)
                            refusal = dayLimits.text(fields[i].field, value->toDouble());
                        if (!refusal.isEmpty()) {
                            // A refusal of the day maximum lacks the field name, so the caption
                            // goes in front; a refusal of the conversion is shown as it is.
                            out.message = value ? named[int(i)] + refusal : refusal;
                            out.reason = QStringLiteral("%1 of %2 on %3 refused: %4")
                                             .arg(fields[i].field, row.person, row.dutyDate.toString(Qt::ISODate), text);
                            return;
                        }
                        // Read without a test: a conversion that gives no value has to give a
                        // refusal, which has already returned above.
                        values << *value;
                    } else {
                        values << text;
                    }
                }
                // Person and date come last, matching the WHERE clause.
                values << row.person << platform::bindDate(row.dutyDate);
                // Exactly one row must be hit. If the day row has gone, the count is 0 and the
                // whole batch is given up.
                if (conn.exec(sql, values) != 1) {
                    out.message = failed;
                    out.reason =
                        QStringLiteral("no day row of %1 on %2").arg(row.person, row.dutyDate.toString());
                    return;
                }
                ++out.rows;
            }
            // Read inside the same transaction, so the totals include the updates just made. If
            // one no longer fits its item, the result is reset and nothing is committed.
            if (const procedures::FeedOverflow over = totals.readAfter(); over.found()) {
                out = CorrectionSave{};
                out.message = over.text();
                out.reason = QStringLiteral("the total of %1 does not fit").arg(over.item);
                return;
            }
            // A failed commit is thrown so that it is reported like other database failures; ok is
            // set only after the commit succeeded.
            if (!tx.commit())
                throw platform::DbError(QStringLiteral("the day results could not be committed"));
            out.ok = true;
        });
    } catch (const platform::DbError& e) {
        out = {};
        out.message = host::clerkFailureText(e, failed);
        out.reason = e.message();
    }
    return out;
}

// Writes the amounts marked as changed in the given overtime records, all of them or none. The
// rows are passed twice: first to test the stored dates and register the totals, then to check and
// update.
CorrectionSave SaveOverTimeResults(platform::Connection& conn, const std::vector<OverTimeEditRow>& rows) {
    CorrectionSave out;
    const QString failed = QStringLiteral("保存的加班结果数据类型不对，请重试！");
    try {
        // A deadlock victim runs again whole, every row tested anew.
        platform::writeWhole(conn, [&] {
            out = CorrectionSave{};
            platform::TransactionGuard tx(conn);
            const procedures::SealedDates sealed = procedures::loadSealedDates(conn);
            // Overtime hours feed day and month items: every writer of them takes this lock.
            platform::lockForWriter(conn, QLatin1String(platform::kShiftsAndOvertimeLock));
            procedures::FeedTotals totals = procedures::FeedTotals::overtime(conn);
            for (const OverTimeEditRow& row : rows) {
                // The stored date decides; a record gone is told apart below.
                const platform::Recordset stored = conn.query(
                    QStringLiteral("SELECT CAST(dJbDate AS varchar(10)), cPsn_Num FROM hr_tm_OverTimeResult "
                                   "WHERE uRecordID = ?"),
                    {row.recordId.trimmed().toLongLong()});
                // A record that has gone has no date or person to register. If it has changes, the
                // update below hits no row and refuses the batch.
                if (stored.isEmpty())
                    continue;
                const QDate date = platform::dateFromDb(stored.at(0, 0));
                if (sealed.contains(date)) {
                    out.message = kCorrectionSealed;
                    out.reason = QStringLiteral("overtime record %1 is sealed").arg(row.recordId);
                    return;
                }
                // Person and date are taken from the stored record, not from the list the clerk
                // edited.
                totals.touch(stored.at(0, 1).toString(), date);
            }
            totals.readBefore();
            for (const OverTimeEditRow& row : rows) {
                double hours = 0, man = 0, sub = 0; // read to refuse a text that is no number
                const QString subText = row.subHours.trimmed();
                // The hours must be a number even if they were not changed; the other two amounts
                // may also be empty.
                const bool manRead = number(row.manHours, &man) || row.manHours.trimmed().isEmpty();
                if (!number(row.hours, &hours) || !manRead ||
                    (!subText.isEmpty() && !number(subText, &sub))) {
                    out.message = failed;
                    out.reason = QStringLiteral("record %1: no number").arg(row.recordId);
                    return;
                }
                // Stored as the columns round them, the same on both databases; past a column nothing.
                QString refusal;
                auto toStore = [&](const char* column, const char* what, const QString& text, bool changed) -> QVariant {
                    const std::optional<platform::ItemLimits> limits = platform::itemLimits(
                        QStringLiteral("hr_tm_OverTimeResult"), QLatin1String(column), 4, 0, 0);
                    // Null stands for an amount that is unchanged, empty or skipped after an
                    // earlier refusal, so the first refusal is the one reported.
                    if (!changed || text.trimmed().isEmpty() || !refusal.isEmpty())
                        return {};
                    const std::optional<QVariant> v =
                        host::ItemValueToStore(QString::fromUtf8(what), 4, limits, text.trimmed(), &refusal);
                    return v ? *v : QVariant();
                };
                // The order of these calls decides which message wins: if the counted and the
                // actual hours both fail, the clerk reads about the counted ones.
                const QVariant manValue = toStore("nManHours", "应算加班时间", row.manHours, row.manChanged);
                const QVariant subValue = toStore("nSubOVTime", "扣除时间", subText, row.subChanged);
                const QVariant hoursValue = toStore("nOverTimeHours", "实际加班时间", row.hours, row.hoursChanged);
                if (!refusal.isEmpty()) {
                    out.message = refusal;
                    out.reason = QStringLiteral("record %1: %2").arg(row.recordId, refusal);
                    return;
                }
                // The list shows two decimals of four stored: an amount left as shown is not written back.
                QStringList sets;
                QVariantList values;
                if (row.hoursChanged) {
                    sets << QStringLiteral("nOverTimeHours = ?");
                    values << hoursValue;
                }
                // An emptied deduction is bound as null here and clears the column.
                if (row.subChanged) {
                    sets << QStringLiteral("nSubOVTime = CAST(? AS numeric(10,4))");
                    values << subValue;
                }
                // The stored compute type decides inside the statement: only types 1 and 2 take
                // the new counted hours. For other types the column keeps its value, yet the
                // record still counts as written.
                if (row.manChanged) {
                    sets << QStringLiteral("nManHours = CASE WHEN iComputeType IN (1, 2) THEN CAST(? AS "
                                           "numeric(10,4)) ELSE nManHours END");
                    values << manValue;
                }
                // A row without changes runs no update and is not counted.
                if (sets.isEmpty())
                    continue;
                values << row.recordId.trimmed().toLongLong();
                const int n =
                    conn.exec(QStringLiteral("UPDATE hr_tm_OverTimeResult SET %1 WHERE uRecordID = ?")
                                  .arg(sets.join(QStringLiteral(", "))),
                              values);
                // This is where a record deleted since the list was shown is noticed.
                if (n != 1) {
                    out.message = failed;
                    out.reason = QStringLiteral("no overtime record %1").arg(row.recordId);
                    return;
                }
                ++out.rows;
            }
            // As with the day rows, the totals are read again before the commit, and one that does
            // not fit undoes the whole batch.
            if (const procedures::FeedOverflow over = totals.readAfter(); over.found()) {
                out = CorrectionSave{};
                out.message = over.text();
                out.reason = QStringLiteral("the total of %1 does not fit").arg(over.item);
                return;
            }
            if (!tx.commit())
                throw platform::DbError(QStringLiteral("the overtime results could not be committed"));
            out.ok = true;
        });
    } catch (const platform::DbError& e) {
        // The result starts afresh so that no row count of the failed attempt reaches the caller.
        out = {};
        out.message = host::clerkFailureText(e, failed);
        out.reason = e.message();
    }
    return out;
}

} // namespace korva::daily
