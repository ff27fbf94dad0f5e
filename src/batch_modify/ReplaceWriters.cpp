#include "batch_modify/ReplaceWriters.h"
#include "batch_modify/BusinessChecks.h"
#include "business/DealEntry.h"
#include "host/BusinessOverlap.h"
#include "host/ClerkWrite.h"
#include "host/CommonChecks.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/ColumnLimits.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/WholeWrite.h"
#include "platform/data/WriterLock.h"
#include "platform/services/clsRowCheck.h"
#include "procedures/ComputeInputs.h"
#include "procedures/FeedTotals.h"
#include <QHash>
#include <optional>
#include <QSet>

using namespace korva::platform;

namespace korva::batch_modify {

namespace {

const QString kVanished = QStringLiteral("某些所选业务数据已经被其他用户删除，批改操作无法完成！");
const QString kSealed = QStringLiteral("要修改的数据全部或部分已经被封存，请确定后重试！");

// A duty date of a key as the column takes it; NULL (matching no row) when it is none.
QVariant keyDate(const QString& text) {
    // The grids' "YYYY/MM/DD" read directly: a page holds thousands of keys.
    QDate d;
    if (text.size() == 10 && (text.at(4) == u'/' || text.at(4) == u'-') && text.at(7) == text.at(4))
        d = QDate(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
    else
        d = host::DateFromText(text);
    return d.isValid() ? bindDate(d) : QVariant(QMetaType(QMetaType::QString));
}

// The selected keys as a work table of this connection, dropped when the run ends.
class KeyTable {
public:
    KeyTable(Connection& c, const QString& columns, const QStringList& names, const std::vector<QVariantList>& rows)
        : m_conn(c), m_name(host::CreateTempWorkTable(c, columns)) {
        if (!rows.empty())
            BatchWriter::write(c, m_name, names, rows);
        // A fresh work table has no statistics: the planner would guess its size.
        if (c.isPostgres() && !rows.empty())
            c.exec(QStringLiteral("ANALYZE %1").arg(m_name));
    }
    ~KeyTable() {
        try {
            m_conn.exec(QStringLiteral("DROP TABLE %1").arg(m_name));
        } catch (const DbError&) {
            // Gone with a rolled-back transaction, or left to the end of the session.
        }
    }
    const QString& name() const { return m_name; }

private:
    Connection& m_conn;
    QString m_name;
};

// The value as the column takes it.
QVariant columnValue(const ReplaceItem& item, const ReplaceValue& v) {
    const QString text = v.text.trimmed();
    switch (item.type) {
    case TypeInteger: return text.isEmpty() ? QVariant() : QVariant(text.toLongLong());
    case TypeDecimal: return text.isEmpty() ? QVariant() : QVariant(text.toDouble());
    // Dates and times as the value check wrote them into the value box.
    case TypeDate: return bindDateText(host::FormatDateText(text));
    case TypeYesNo: return v.tag.trimmed() == QLatin1String("1") ? 1 : 0;
    case TypeDateTime: {
        const QDateTime t = host::DateTimeFromText(text);
        return t.isValid() ? bindDateTime(t) : QVariant();
    }
    case TypeTime: return text.isEmpty() ? QVariant() : QVariant(text);
    case TypeOvertimeType:
    case TypeLeaveType:
    case TypeErrandType:
    case TypeVacType: return v.tag.trimmed();
    default: return text;
    }
}

// An item code spliced as a column: a plain name that the table has.
void requireColumn(Connection& c, const QString& table, const QString& column) {
    if (!host::IsPlainIdentifier(column))
        throw DbError(QStringLiteral("item %1 is not a column name").arg(column));
    const Recordset rs = c.query(c.dialect().listColumnsSql(), {table.toLower()});
    for (const auto& row : rs.rows())
        if (row[0].toString().compare(column, Qt::CaseInsensitive) == 0)
            return;
    throw DbError(QStringLiteral("%1 has no column %2").arg(table, column));
}

ReplaceOutcome refused(bool focus = false) {
    ReplaceOutcome o;
    o.status = ReplaceOutcome::Refused;
    o.focus = focus;
    return o;
}

ReplaceOutcome vanished() {
    host::ShowInfo(kVanished);
    ReplaceOutcome o;
    o.status = ReplaceOutcome::Vanished;
    return o;
}

// The value as the item's column stores it, a decimal rounded to the column's scale as every
// save rounds it.
QVariant storedValue(Connection& c, ReplaceTarget target, const ReplaceItem& item, const ReplaceValue& v) {
    if (item.type != TypeDecimal)
        return columnValue(item, v);
    ReplaceValue rounded = v;
    rounded.text = StoredDecimalText(c, target, item, v.text.trimmed());
    return columnValue(item, rounded);
}

// The value is checked again where it is written: the dialog's check a moment before is for
// the message. Shows the refusal.
bool numericRefused(Connection& c, ReplaceTarget target, const ReplaceItem& item, const QString& text) {
    if (item.type != TypeDecimal)
        return false;
    const QString refusal = NumericValueRefusal(c, target, item, text);
    if (refusal.isEmpty())
        return false;
    host::ShowInfo(refusal);
    return true;
}

ReplaceOutcome failed(const QString& error, const QString& message) {
    host::ShowInfo(message + QLatin1Char('\n') + DatabaseFailureReason("run", error));
    ReplaceOutcome o;
    o.status = ReplaceOutcome::Failed;
    o.error = error;
    return o;
}
// By the driver's code: another user's write in the way is the busy text after the lead line.
ReplaceOutcome failed(const DbError& e, const QString& message) {
    host::ShowInfo(host::clerkFailureText(e, message + QLatin1Char('\n') + DatabaseFailureReason("run", e.message()),
                                          message));
    ReplaceOutcome o;
    o.status = ReplaceOutcome::Failed;
    o.error = e.message();
    return o;
}

ReplaceOutcome written(int rows) {
    ReplaceOutcome o;
    o.status = ReplaceOutcome::Written;
    o.rows = rows;
    return o;
}

// Keys made distinct: a record selected twice is written once. Its first identityParts elements
// name the record (a month key also carries its grid row).
template <typename MakeRow>
std::vector<QVariantList> distinctRows(const QStringList& keys, int identityParts, MakeRow make) {
    std::vector<QVariantList> rows;
    rows.reserve(static_cast<size_t>(keys.size()));
    QSet<QString> seen;
    seen.reserve(keys.size());
    for (const QString& key : keys) {
        const QString text = key.simplified();
        int end = -1;
        for (int n = 0; n < identityParts && end < text.size(); ++n) {
            end = text.indexOf(u' ', end + 1);
            if (end < 0)
                end = text.size();
        }
        const QString identity = text.left(end);
        if (seen.contains(identity))
            continue;
        seen.insert(identity);
        rows.push_back(make(text.split(u' ', Qt::SkipEmptyParts)));
    }
    return rows;
}

// Keys led by a person code, as the day and month openers make them: the code as stored (blanks
// in it or after it belong to it), a blank, then `fields` parts without blanks. The code comes
// first in make's list; a key is made distinct by its code and first identityFields parts.
template <typename MakeRow>
std::vector<QVariantList> distinctPersonRows(const QStringList& keys, int fields, int identityFields,
                                             MakeRow make) {
    std::vector<QVariantList> rows;
    rows.reserve(static_cast<size_t>(keys.size()));
    QSet<QString> seen;
    seen.reserve(keys.size());
    for (const QString& key : keys) {
        QString rest = key;
        while (!rest.isEmpty() && rest.back().isSpace())
            rest.chop(1);
        QStringList parts;
        for (int n = 0; n < fields; ++n) {
            const qsizetype gap = rest.lastIndexOf(u' ');
            parts.prepend(gap < 0 ? rest : rest.mid(gap + 1));
            rest = gap < 0 ? QString() : rest.left(gap);
        }
        parts.prepend(rest);
        const QString identity = parts.mid(0, identityFields + 1).join(u'\x1f');
        if (seen.contains(identity))
            continue;
        seen.insert(identity);
        rows.push_back(make(parts));
    }
    return rows;
}

QVariant recordKey(const QString& text) {
    bool ok = false;
    const qlonglong k = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(k) : QVariant(QMetaType(QMetaType::LongLong));
}

// The day and month totals the selected overtime records' hours feed, read before they are
// written (see FeedTotals): each record's person and day.
procedures::FeedTotals overtimeTotals(Connection& c, const QString& keyTable) {
    procedures::FeedTotals totals = procedures::FeedTotals::overtime(c);
    // The keys lead: each record found by its own key.
    const Recordset days = c.query(QStringLiteral("SELECT o.cPsn_Num, CAST(o.dJbDate AS varchar(10)) FROM %1 k "
                                                  "CROSS JOIN hr_tm_OverTimeResult o WHERE o.uRecordID = k.k")
                                       .arg(keyTable));
    for (const QVariantList& row : days.rows())
        totals.touch(row.at(0).toString(), dateFromDb(row.at(1)));
    totals.readBefore();
    return totals;
}

} // namespace

// ---- day results and overtime results ------------------------------------------------------

ReplaceOutcome ReplaceDayResult(const ReplaceRequest& req) {
    const host::BoxesAfterWrite boxes; // outlives the transaction: its boxes show with nothing held
    const QString failure = QStringLiteral("批量替换没有成功！");
    try {
        Connection& c = host::sessionConnection();
        requireColumn(c, QStringLiteral("hr_tm_dayresult"), req.item.code);
        const auto rows = distinctPersonRows(req.keys, 1, 1, [](const QStringList& p) {
            return QVariantList{p.value(0), keyDate(p.value(1))};
        });
        // A deadlock victim runs again whole: what it read and tested is read and tested anew.
        return writeWhole(c, [&] {
            TransactionGuard tx(c);
            if (numericRefused(c, req.target, req.item, req.value.text))
                return refused(true);
            // Sealing waits for this run, so the sealed test holds until the commit.
            procedures::loadSealedDates(c);
            // The day rows a schedule save or an overtime entry writes or tests: one after the other.
            lockForWriter(c, QLatin1String(kShiftsAndOvertimeLock));
            KeyTable keys(c, QStringLiteral("cpsn_num varchar(20), ddutydate date"),
                          {QStringLiteral("cpsn_num"), QStringLiteral("ddutydate")}, rows);
            const QVariant sealed = c.scalar(
                QStringLiteral("SELECT 1 FROM %1 k JOIN hr_tm_Period p ON k.ddutydate >= p.dBeginDate AND "
                               "k.ddutydate <= p.dEndDate WHERE p.bSeal = 1 LIMIT 1")
                    .arg(keys.name()));
            if (!sealed.isNull()) {
                host::ShowInfo(kSealed);
                return refused();
            }
            // In the Count's order, so the two wait for each other instead of deadlocking.
            procedures::lockDayRows(
                c, QStringLiteral("FROM %1 k JOIN hr_tm_DayResult d ON d.cPsn_Num = k.cpsn_num AND "
                                  "d.dDutyDate = k.ddutydate")
                       .arg(keys.name()));
            // What the item adds up to over each person's attendance period, as the month will.
            std::optional<procedures::FeedTotals> totals;
            if (req.item.type == TypeInteger || req.item.type == TypeDecimal) {
                totals.emplace(procedures::FeedTotals::dayFields(c, {req.item.code}));
                for (const QVariantList& row : rows)
                    totals->touch(row.value(0).toString(), dateFromDb(row.value(1)));
                totals->readBefore();
            }
            const int n =
                c.exec(QStringLiteral("UPDATE hr_tm_DayResult SET %1 = ? WHERE pk_hr_tm_DayResult IN "
                                      "(SELECT d.pk_hr_tm_DayResult FROM %2 k JOIN hr_tm_DayResult d ON "
                                      "d.cPsn_Num = k.cpsn_num AND d.dDutyDate = k.ddutydate)")
                           .arg(req.item.code, keys.name()),
                       {storedValue(c, req.target, req.item, req.value)});
            if (n != static_cast<int>(rows.size()))
                return vanished();
            if (totals)
                if (const procedures::FeedOverflow over = totals->readAfter(); over.found()) {
                    host::ShowInfo(over.text());
                    return refused(true);
                }
            if (!tx.commit())
                return failed(QStringLiteral("commit refused"), failure);
            return written(n);
        });
    } catch (const DbError& e) {
        return failed(e, failure);
    }
}

ReplaceOutcome ReplaceOverTimeResult(const ReplaceRequest& req) {
    const host::BoxesAfterWrite boxes; // outlives the transaction: its boxes show with nothing held
    const QString failure = QStringLiteral("批量替换没有成功！");
    try {
        Connection& c = host::sessionConnection();
        const QString code = req.item.code.trimmed();
        QString column;
        if (code.compare(QLatin1String("nOvertimeHours"), Qt::CaseInsensitive) == 0)
            column = QStringLiteral("nOverTimeHours");
        else if (code.compare(QLatin1String("nsubovtime"), Qt::CaseInsensitive) == 0)
            column = QStringLiteral("nSubOVTime");
        else
            throw DbError(QStringLiteral("overtime results have no item %1").arg(code));
        const auto rows = distinctRows(req.keys, 1, [](const QStringList& p) { return QVariantList{recordKey(p.value(0))}; });
        // A deadlock victim runs again whole: what it read and tested is read and tested anew.
        return writeWhole(c, [&] {
            TransactionGuard tx(c);
            if (numericRefused(c, req.target, req.item, req.value.text))
                return refused(true);
            // Sealing waits for this run, so the sealed test holds until the commit.
            procedures::loadSealedDates(c);
            // The records an overtime entry or modify writes under this key.
            lockForWriter(c, QLatin1String(kShiftsAndOvertimeLock));
            KeyTable keys(c, QStringLiteral("k bigint"), {QStringLiteral("k")}, rows);
            // Each record by its own date.
            const QVariant sealed = c.scalar(
                QStringLiteral(
                    "SELECT 1 FROM %1 k JOIN hr_tm_OverTimeResult o ON o.uRecordID = k.k JOIN hr_tm_Period p "
                    "ON o.dJbDate >= p.dBeginDate AND o.dJbDate <= p.dEndDate WHERE p.bSeal = 1 LIMIT 1")
                    .arg(keys.name()));
            if (!sealed.isNull()) {
                host::ShowInfo(kSealed);
                return refused();
            }
            const QString inKeys = QStringLiteral(" WHERE uRecordID IN (SELECT k FROM %1)").arg(keys.name());
            procedures::FeedTotals totals = overtimeTotals(c, keys.name());
            const int n =
                c.exec(QStringLiteral("UPDATE hr_tm_OverTimeResult SET %1 = ?").arg(column) + inKeys,
                       {storedValue(c, req.target, req.item, req.value)});
            if (n != static_cast<int>(rows.size()))
                return vanished();
            c.exec(QStringLiteral("UPDATE hr_tm_OverTimeResult SET nManHours = nOverTimeHours") + inKeys +
                   QStringLiteral(" AND iComputeType IN (1, 2)"));
            if (const procedures::FeedOverflow over = totals.readAfter(); over.found()) {
                host::ShowInfo(over.text());
                return refused(true);
            }
            if (!tx.commit())
                return failed(QStringLiteral("commit refused"), failure);
            return written(n);
        });
    } catch (const DbError& e) {
        return failed(e, failure);
    }
}

// ---- month rows ----------------------------------------------------------------------------

ReplaceOutcome ReplaceMonthResult(const ReplaceRequest& req) {
    const host::BoxesAfterWrite boxes; // outlives the transaction: its boxes show with nothing held
    const QString failure = QStringLiteral("替换没有成功！");
    try {
        Connection& c = host::sessionConnection();
        requireColumn(c, QStringLiteral("hr_tm_monthresult"), req.item.code);
        const auto rows = distinctPersonRows(req.keys, 3, 2, [](const QStringList& p) {
            return QVariantList{p.value(0), p.value(1), p.value(2)};
        });
        // A deadlock victim runs again whole: what it read and tested is read and tested anew.
        return writeWhole(c, [&] {
            TransactionGuard tx(c);
            if (numericRefused(c, req.target, req.item, req.value.text))
                return refused(true);
            // Sealing waits for this run, so the sealed test holds until the commit.
            procedures::loadSealedDates(c);
            KeyTable keys(c, QStringLiteral("cpsn_num varchar(20), cyear varchar(4), cmonth varchar(3)"),
                          {QStringLiteral("cpsn_num"), QStringLiteral("cyear"), QStringLiteral("cmonth")},
                          rows);
            const QString join =
                QStringLiteral("%1 k JOIN hr_tm_MonthResult m ON m.cPsn_Num = k.cpsn_num AND "
                               "m.cYear = k.cyear AND m.cMonth = k.cmonth")
                    .arg(keys.name());
            const QVariant value = storedValue(c, req.target, req.item, req.value);

            const QVariant sealed =
                c.scalar(QStringLiteral("SELECT 1 FROM %1 k JOIN hr_tm_Period p ON p.cYear = k.cyear "
                                        "AND p.cMonth = k.cmonth WHERE p.bSeal = 1 LIMIT 1")
                             .arg(keys.name()));
            if (!sealed.isNull()) {
                host::ShowInfo(kSealed);
                return refused();
            }
            // The selected rows by their own keys, found once: counted, checked and written through them.
            KeyTable found(c, QStringLiteral("k bigint, bcheck smallint"), {}, {});
            const int existing =
                c.exec(QStringLiteral("INSERT INTO %1 (k, bcheck) SELECT m.pk_hr_tm_MonthResult, "
                                      "COALESCE(m.bcheck, 0) FROM ")
                           .arg(found.name()) +
                       join);
            if (existing != static_cast<int>(rows.size()))
                return vanished();
            if (c.isPostgres())
                c.exec(QStringLiteral("ANALYZE %1").arg(found.name()));
            const int approved =
                c.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE bcheck = 1").arg(found.name()))
                    .toInt();
            const QString open =
                QStringLiteral("%1 f JOIN hr_tm_MonthResult m ON m.pk_hr_tm_MonthResult = f.k "
                               "WHERE f.bcheck <> 1")
                    .arg(found.name());

            // The rules that name the item see each open row as stored, with the new value in place.
            clsRowCheck check;
            std::vector<clsCheckRule> rules;
            for (auto& rule : check.GetCheckRules(c, QStringLiteral("hr_tm_monthresult")))
                if (clsRowCheck::RuleConcernsItem(
                        QStringLiteral("hr_tm_monthresult.") + req.item.code.trimmed(), rule))
                    rules.push_back(std::move(rule));
            if (!rules.empty()) {
                // Only the columns the rules name (of the table's own columns) are read.
                QSet<QString> named;
                for (const clsCheckRule& rule : rules)
                    for (const QString& item : rule.items)
                        named.insert(item);
                QStringList columns;
                const Recordset tableColumns =
                    c.query(c.dialect().listColumnsSql(), {QStringLiteral("hr_tm_monthresult")});
                for (const auto& row : tableColumns.rows())
                    if (named.contains(row[0].toString().toLower()) &&
                        host::IsPlainIdentifier(row[0].toString()))
                        columns << QStringLiteral("m.") + row[0].toString();
                if (columns.isEmpty())
                    columns << QStringLiteral("m.cPsn_Num");
                const Recordset stored =
                    c.query(QStringLiteral("SELECT %1 FROM ").arg(columns.join(QStringLiteral(", "))) + open +
                            QStringLiteral(" ORDER BY m.cPsn_Num, m.cYear, m.cMonth"));
                const QString replaced = req.item.code.trimmed().toLower();
                QHash<QString, int> columnOf;
                for (int i = 0; i < stored.fieldNames().size(); ++i)
                    columnOf.insert(stored.fieldNames().at(i).toLower(), i);
                for (int r = 0; r < stored.RecordCount(); ++r) {
                    auto itemValue = [&](const QString& item) -> QVariant {
                        if (item == replaced)
                            return value;
                        const int col = columnOf.value(item, -1);
                        return col < 0 ? QVariant() : stored.at(r, col);
                    };
                    for (const clsCheckRule& rule : rules) {
                        QString error;
                        if (clsRowCheck::Evaluate(rule, itemValue, &error))
                            continue;
                        if (!error.isEmpty())
                            throw DbError(QStringLiteral("check rule %1 of hr_tm_monthresult: %2")
                                              .arg(rule.order)
                                              .arg(error));
                        host::ShowInfo(rule.message);
                        return refused();
                    }
                }
            }
            const int n =
                c.exec(QStringLiteral("UPDATE hr_tm_MonthResult SET %1 = ? WHERE pk_hr_tm_MonthResult IN "
                                      "(SELECT k FROM %2 WHERE bcheck <> 1)")
                           .arg(req.item.code, found.name()),
                       {value});
            if (n != existing - approved)
                return vanished();
            if (!tx.commit())
                return failed(QStringLiteral("commit refused"), failure);
            host::ShowInfo(QStringLiteral("已被审核的数据将不会被替换！"));
            return written(n);
        });
    } catch (const DbError& e) {
        return failed(e, failure);
    }
}

// ---- business records ----------------------------------------------------------------------

namespace {

struct KindTable {
    const char* table;
    const char* key;
    const char* select; // key, person, type, begin, end, amount, approver, reason, remark, extra1, extra2
};

const KindTable& kindTable(int kind) {
    static const KindTable tables[] = {
        {"hr_tm_OverTimeResult", "uRecordID",
         "t.uRecordID, t.cPsn_Num, t.vJbCode, t.dJbDate, t.dJbDate, t.nOverTimeHours, t.vApprover, t.vReason, "
         "t.vRemark, t.iComputeType, NULL"},
        {"hr_tm_Leave", "pk_hr_tm_Leave",
         "t.pk_hr_tm_Leave, t.cPsn_Num, t.cLeaveType, t.dBeginDate, t.dEndDate, t.nLeaveHours, t.vApprover, "
         "t.vLeaveReason, t.vRemark, NULL, NULL"},
        {"hr_tm_Errand", "pk_hr_tm_Errand",
         "t.pk_hr_tm_Errand, t.cPsn_Num, t.cErrandType, t.dBeginDate, t.dEndDate, t.nErrandDates, t.vApprover, "
         "t.vReason, t.vRemark, NULL, NULL"},
        {"hr_tm_Vac", "pk_hr_tm_Vac",
         "t.pk_hr_tm_Vac, t.cPsn_Num, t.cVacType, t.dBeginDate, t.dEndDate, t.nVacDays, t.vApprover, NULL, "
         "t.vRemark, t.iRecordID, NULL"},
        {"hr_tm_OverTimeToRest", "PK_hr_tm_OverTimeToRest",
         "t.PK_hr_tm_OverTimeToRest, t.cPsn_Num, NULL, t.dBeginDate, t.dEndDate, t.nOTtoRest, t.vApprover, NULL, "
         "t.vRemark, NULL, NULL"},
        {"hr_tm_VacRate", "pk_hr_tm_VacRate",
         "t.pk_hr_tm_VacRate, t.cPsn_Num, t.cVacType, t.dBeginDate, t.dEndDate, t.nTotal, NULL, NULL, t.vRemark, "
         "t.cYear, t.nRested"}};
    return tables[kind - 1];
}

QString dateTimeText(const QVariant& v) {
    const QDateTime t = dateTimeFromDb(v);
    return t.isValid() ? t.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) : QString();
}

QString dateText(const QVariant& v) {
    const QDate d = dateFromDb(v);
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

// The column an item writes, and whether its text is stored trimmed.
struct Target {
    QString column;
    bool trimmed = false;
};

Target itemColumn(int kind, const QString& code) {
    if (code == QLatin1String("nOvertimeHours") && kind == 1)
        return {QStringLiteral("nOverTimeHours")};
    if (code == QLatin1String("vJbCode") && kind == 1)
        return {QStringLiteral("vJbCode")};
    if (code == QLatin1String("CLeaveType") && kind == 2)
        return {QStringLiteral("cLeaveType")};
    if (code == QLatin1String("CErrandType") && kind == 3)
        return {QStringLiteral("cErrandType")};
    if (code == QLatin1String("CVacType") && kind == 4)
        return {QStringLiteral("cVacType")};
    if (code == QLatin1String("nVacDays") && kind == 4)
        return {QStringLiteral("nVacDays")};
    if (code == QLatin1String("nOTtoRest") && kind == 5)
        return {QStringLiteral("nOTtoRest")};
    if (code == QLatin1String("ntotal") && kind == 6)
        return {QStringLiteral("nTotal")};
    if (code == QLatin1String("Dbegindate") && kind >= 2)
        return {QStringLiteral("dBeginDate"), true};
    if (code == QLatin1String("Denddate") && kind >= 2)
        return {QStringLiteral("dEndDate"), true};
    if (code == QLatin1String("Vapprover") && kind <= 5)
        return {QStringLiteral("vApprover"), kind == 2};
    if (code == QLatin1String("VReason") && (kind == 1 || kind == 3))
        return {QStringLiteral("vReason"), kind == 3};
    if (code == QLatin1String("VLeaveReason") && kind == 2)
        return {QStringLiteral("vLeaveReason"), true};
    if (code == QLatin1String("vRemark"))
        return {QStringLiteral("vRemark")};
    return {};
}

// Puts the new value into the record's field that the item names.
void putValue(BusinessRecord& r, const QString& code, const ReplaceValue& v, const QVariant& bound) {
    if (code == QLatin1String("nOvertimeHours") || code == QLatin1String("nVacDays") ||
        code == QLatin1String("nOTtoRest") || code == QLatin1String("ntotal"))
        r.amount = bound.toDouble();
    else if (code.endsWith(QLatin1String("Type")) || code == QLatin1String("vJbCode"))
        r.typeCode = bound.toString();
    else if (code == QLatin1String("Dbegindate"))
        r.begin = v.text.trimmed();
    else if (code == QLatin1String("Denddate"))
        r.end = v.text.trimmed();
    else if (code == QLatin1String("Vapprover"))
        r.approver = v.text;
    else if (code == QLatin1String("VReason") || code == QLatin1String("VLeaveReason"))
        r.reason = v.text;
    else if (code == QLatin1String("vRemark"))
        r.remark = v.text;
}

// The stored amount of leave, trip, vacation and rest records.
const char* amountColumn(int kind) {
    static const char* columns[] = {"nLeaveHours", "nErrandDates", "nVacDays", "nOTtoRest"};
    return kind >= 2 && kind <= 5 ? columns[kind - 2] : nullptr;
}

// The amount a new entry of the record's span and type stores for its person: the person's
// schedule, the type's counting of rest days; 0 when the span comes to nothing.
double entryAmount(Connection& c, const BusinessRecord& r) {
    static const int units[] = {1, 3, 2, 4};
    static const char* typeTables[] = {"hr_tm_LeaveType", "hr_tm_ErrandType", "hr_tm_VacType"};
    bool includeRest = false;
    if (r.kind <= 4) {
        const Recordset rs = c.query(QStringLiteral("SELECT bIncludeRest FROM %1 WHERE cCode = ?")
                                         .arg(QLatin1String(typeTables[r.kind - 2])),
                                     {r.typeCode});
        includeRest = !rs.isEmpty() && rs.at(0, 0).toInt() != 0;
    }
    return business::ComputeDealTime(c, units[r.kind - 2], r.begin.left(10), r.begin.mid(11), r.end.left(10),
                                     r.end.mid(11), r.psnNum, includeRest);
}

} // namespace

namespace {

// One run of a business replace; *quotaShort: refused because a vacation quota falls short and
// the clerk has not accepted that yet (nothing shown for it).
ReplaceOutcome replaceBusinessOnce(const ReplaceRequest& req, bool shortAccepted, bool* quotaShort) {
    const host::BoxesAfterWrite boxes; // outlives the transaction: its boxes show with nothing held
    const QString failure = QStringLiteral("批改过程中发生错误！");
    const int kind = businessKind(req.target);
    const QString code = req.item.code;
    const Target target = itemColumn(kind, code);
    if (kind == 0 || target.column.isEmpty())
        return failed(QStringLiteral("no business item %1 for kind %2").arg(code).arg(kind), failure);
    // Types are written by the chosen entry's code, never looked up by name or left empty.
    const bool typeItem = req.item.type >= TypeOvertimeType && req.item.type <= TypeVacType;
    if (typeItem && req.value.tag.trimmed().isEmpty()) {
        host::ShowInfo(QStringLiteral("当前字段的内容不能为空！"));
        return refused(true);
    }
    QVariant value;
    if (req.item.type == TypeText || req.item.type == TypeText1)
        value = target.trimmed ? req.value.text.trimmed() : req.value.text;
    else
        value = columnValue(req.item, req.value);

    try {
        Connection& c = host::sessionConnection();
        const KindTable& kt = kindTable(kind);
        QStringList order; // the selection's keys in the opener's order
        const auto rows = distinctRows(req.keys, 1, [](const QStringList& p) { return QVariantList{recordKey(p.value(0))}; });
        for (const auto& row : rows)
            order << row.at(0).toString();
        // A deadlock victim runs again whole: what it read and tested is read and tested anew.
        return writeWhole(c, [&] {
            TransactionGuard tx(c);
            ReplaceItem columnItem = req.item;
            columnItem.code = target.column;
            if (numericRefused(c, req.target, columnItem, req.value.text))
                return refused(true);
            if (req.item.type == TypeDecimal)
                value = storedValue(c, req.target, columnItem, req.value);
            // A text is held to its column on both databases (SQLite would keep a longer one).
            if (value.metaType().id() == QMetaType::QString) {
                const int limit = columnLength(QLatin1String(kt.table), target.column);
                const int length = textLength(value.toString());
                if (limit > 0 && length > limit) {
                    host::ShowInfo(host::FormatResString(QStringLiteral("ZN.HR.TM.KORVA.InputLimits.001"), 3,
                                                         req.item.caption.trimmed(), QString::number(limit),
                                                         QString::number(length)));
                    return refused(true);
                }
            }
            // Spans, and the overtime balance rest draws on, are tested under the lock every writer of
            // them takes; the period rows stay locked against sealing until the commit.
            if (kind >= 2 && kind <= 5)
                platform::lockForWriter(c, QStringLiteral("business spans"));
            procedures::loadSealedDates(c);
            // Overtime hours and types feed day and month items: every writer of them takes this lock.
            if (kind == 1)
                platform::lockForWriter(c, QLatin1String(kShiftsAndOvertimeLock));
            KeyTable keys(c, QStringLiteral("k bigint"), {QStringLiteral("k")}, rows);
            std::optional<procedures::FeedTotals> totals;
            if (kind == 1)
                totals.emplace(overtimeTotals(c, keys.name()));

            // The records as stored; one gone since the list was shown ends the run.
            const Recordset rs =
                c.query(QStringLiteral("SELECT %1, p.cPsn_Name FROM %2 t JOIN %3 k ON t.%4 = k.k "
                                       "LEFT JOIN hr_hi_person p ON p.cPsn_Num = t.cPsn_Num")
                            .arg(QLatin1String(kt.select), QLatin1String(kt.table), keys.name(),
                                 QLatin1String(kt.key)));
            if (rs.RecordCount() != static_cast<int>(rows.size()))
                return vanished();
            QHash<QString, int> rowOf;
            for (int i = 0; i < rs.RecordCount(); ++i)
                rowOf.insert(QString::number(rs.at(i, 0).toLongLong()), i);

            // A leave or trip of a new span or type gets the amount a new entry of it would get, also 0
            // on days not yet scheduled; nobody types those amounts. A vacation or rest amount is the
            // clerk's own and stays unless it is the item replaced.
            const bool spanItem = (kind == 2 || kind == 3) && (code == QLatin1String("Dbegindate") ||
                                                               code == QLatin1String("Denddate") || typeItem);
            QList<QPair<QString, double>> amounts;
            std::vector<BusinessRecord> records;
            records.reserve(order.size());
            for (const QString& key : order) {
                const int i = rowOf.value(QString::number(key.toLongLong()), -1);
                if (i < 0)
                    return vanished();
                BusinessRecord r;
                r.kind = kind;
                r.key = key;
                r.psnNum = rs.at(i, 1).toString(); // a key: as stored
                r.psnName = rs.at(i, 11).toString().trimmed();
                r.typeCode = rs.at(i, 2).toString().trimmed();
                if (kind == 1) {
                    r.jbDate = dateText(rs.at(i, 3));
                    r.computeType = rs.at(i, 9).toInt();
                } else if (kind == 6) {
                    r.begin = r.storedBegin = dateText(rs.at(i, 3));
                    r.end = r.storedEnd = dateText(rs.at(i, 4));
                    r.year = rs.at(i, 9).toString().trimmed();
                    r.rested = rs.at(i, 10).toDouble();
                } else {
                    r.begin = r.storedBegin = dateTimeText(rs.at(i, 3));
                    r.end = r.storedEnd = dateTimeText(rs.at(i, 4));
                }
                r.amount = rs.at(i, 5).toDouble();
                r.approver = rs.at(i, 6).toString();
                r.reason = rs.at(i, 7).toString();
                r.remark = rs.at(i, 8).toString();
                if (kind == 4)
                    r.recordNo = rs.at(i, 9).toString();
                const QString storedType = r.typeCode;
                putValue(r, code, req.value, value);
                if (spanItem && r.begin < r.end &&
                    (r.begin != r.storedBegin || r.end != r.storedEnd || r.typeCode != storedType)) {
                    r.amount = entryAmount(c, r);
                    amounts.append({key, r.amount});
                }

                bool focus = false;
                bool pass = false;
                switch (kind) {
                case 1:
                    pass = CheckOverTimeValue(r, code, &focus);
                    break;
                case 2:
                    pass = CheckLeaveValue(r);
                    break;
                case 3:
                    pass = CheckErrandValue(r);
                    break;
                case 4:
                    pass = CheckVacValue(r);
                    break;
                case 5:
                    pass = CheckOverTimeToRestValue(r, &focus);
                    break;
                default:
                    pass = CheckVacRateValue(r);
                    break;
                }
                if (!pass)
                    return refused(focus);
                records.push_back(std::move(r));
            }

            const QString where =
                QStringLiteral(" WHERE %1 IN (SELECT k FROM %2)").arg(QLatin1String(kt.key), keys.name());
            const int n = c.exec(
                QStringLiteral("UPDATE %1 SET %2 = ?").arg(QLatin1String(kt.table), target.column) + where,
                {value});
            if (n != static_cast<int>(rows.size()))
                return vanished();
            for (const auto& [key, amount] : amounts)
                c.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                           .arg(QLatin1String(kt.table), QLatin1String(amountColumn(kind)),
                                QLatin1String(kt.key)),
                       {amount, recordKey(key)});
            // The selection is tested as written, before the commit: two records of one person are
            // tested against each other's new span and their new amounts draw on the balance together.
            if (kind >= 2 && kind <= 5)
                for (const BusinessRecord& r : records) {
                    QString ownKey = r.key;
                    if (!host::CheckBusinessOverlap(QString(), kind, r.begin, r.end, r.psnNum, ownKey))
                        return refused();
                }
            if ((kind == 4 && !CheckVacQuotas(records, shortAccepted, quotaShort)) ||
                (kind == 5 && !CheckRestBalances(records)))
                return refused();
            // Planned hours follow the new hours where no swipe decides them.
            if (kind == 1 && code == QLatin1String("nOvertimeHours"))
                c.exec(QStringLiteral("UPDATE hr_tm_OverTimeResult SET nManHours = ?") + where +
                           QStringLiteral(" AND iComputeType IN (1, 2)"),
                       {value});
            if (totals)
                if (const procedures::FeedOverflow over = totals->readAfter(); over.found()) {
                    host::ShowInfo(over.text());
                    return refused(true);
                }
            if (!tx.commit())
                return failed(QStringLiteral("commit refused"), failure);
            return written(n);
        });
    } catch (const DbError& e) {
        return failed(e, failure);
    }
}

} // namespace

ReplaceOutcome ReplaceBusinessData(const ReplaceRequest& req) {
    bool quotaShort = false;
    ReplaceOutcome outcome = replaceBusinessOnce(req, false, &quotaShort);
    if (!quotaShort)
        return outcome;
    // Asked with the run rolled back; on Yes everything is read and tested again.
    if (host::ShowMsg(QString::fromUtf8(kVacQuotaQuestion), 36, host::AppTitle()) != MsgYes)
        return outcome;
    return replaceBusinessOnce(req, true, &quotaShort);
}

} // namespace korva::batch_modify
