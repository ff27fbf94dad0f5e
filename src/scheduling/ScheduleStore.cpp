/*
 * Reads and writes the person-day rows of hr_tm_DayResult for scheduling, with the values those
 * rows need. LoadDayResultDefaults must run before AddRestDays, because the defaults it keeps in
 * one process-wide object become extra columns of each inserted row. Persons come in through a
 * work table: MakePersonsTable creates it, AddRestDays joins it to the person data, and a
 * DropTable in the caller removes it. Some lookups turn a database error into a shown message or a
 * neutral answer, while the loaders and the lock let DbError through to the caller.
 */
#include "scheduling/ScheduleStore.h"
#include "host/ClerkWrite.h"
#include "host/Messages.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"
#include "platform/services/Edition.h"
#include "procedures/ComputeInputs.h"
#include "shifts/ShiftStore.h"
#include <QDebug>

using korva::platform::BatchWriter;
using korva::platform::bindDate;
using korva::platform::DbError;
using korva::shifts::ShiftClass;
using korva::shifts::SwipeWindow;

namespace korva::scheduling {

namespace {

// The numbers are part of the resource key that textScheduleStore builds, so they must stay in
// step with the resource texts.
enum Message {
    MsgHasDayResultFailed = 1,
    MsgDutyCodeFailed = 2,
    MsgRestDaysFailed = 3,
    MsgClassicFailure = 4,
};

// The number is padded to three digits: 2 asks for the key ending in tbmCommonFunction.002.
QString textScheduleStore(int n) {
    return host::GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmCommonFunction.%1").arg(n, 3, 10, QLatin1Char('0')));
}

// A Null that still carries the string type, so the driver knows what it binds.
QVariant nullText() {
    return QVariant(QMetaType::fromType<QString>());
}

// The single instance behind LoadDayResultDefaults and CurrentDayDefaults. A reference to it sees
// the next load, so a caller that needs stable values takes a copy.
DayDefaults& current() {
    static DayDefaults d;
    return d;
}

// The person's shift class on the date, with its periods; nullopt when there is no row.
std::optional<ShiftClass> shiftOn(Connection& c, const QString& psnNum, const QDate& date) {
    const QVariant code = c.scalar(
        QStringLiteral("select cDutyCode from hr_tm_DayResult where cPsn_Num=? and dDutyDate=?"),
        {psnNum, bindDate(date)});
    // A row with a blank code counts as no shift, the same as no row.
    if (code.isNull() || code.toString().trimmed().isEmpty())
        return std::nullopt;
    return shifts::LoadShiftClass(c, code.toString().trimmed());
}

// Serves both ends of the window, so begin and end follow the same rules. A shift without periods
// answers "0" before ScheduleWindow is asked, so its stored window is not used here, unlike in
// direct calls of ScheduleWindow.
QString windowEnd(Connection& c, const QString& psnNum, const QDate& date, bool begin) {
    try {
        const auto shift = shiftOn(c, psnNum, date);
        if (!shift || shift->periods.empty())
            return QStringLiteral("0");
        const SwipeWindow w = ScheduleWindow(*shift);
        if (!w.isValid())
            return QStringLiteral("0");
        return shifts::wallText(begin ? w.beginOn(date) : w.endOn(date));
    } catch (const DbError&) {
        return QStringLiteral("0");
    }
}

} // namespace

// A table name cannot be bound as a parameter and has to be spliced into the SQL, so it must pass
// as a plain identifier first.
void RequireTableName(const QString& name) {
    if (!BatchWriter::isIdentifier(name))
        throw DbError(QStringLiteral("not a work-table name: %1").arg(name));
}

void LockScheduleWriters(Connection& c) {
    procedures::loadSealedDates(c);
    // Keep this order: two writers that took the same locks in opposite orders could wait for each
    // other forever.
    platform::lockForWriter(c, QStringLiteral("business spans"));
    platform::lockForWriter(c, QLatin1String(platform::kShiftsAndOvertimeLock));
}

SwipeWindow ScheduleWindow(const ShiftClass& shift) {
    // Tested first, so a rest shift gets the invalid window even if its class holds periods or a
    // stored window.
    if (shift.isRest())
        return {};
    return shift.periods.empty() ? shift.storedWindow : shift.swipeWindow();
}

bool HasDayResult(Connection& c, const QString& psnNum, const QDate& date) {
    try {
        return !c.query(QStringLiteral("select 1 from hr_tm_DayResult where cPsn_Num=? and dDutyDate=? LIMIT 1"),
                        {psnNum, bindDate(date)})
                    .isEmpty();
    } catch (const DbError& e) {
        // The classic edition has its own text for this failure, 004 in place of 001.
        host::ShowInfo(host::clerkFailureText(e, textScheduleStore(platform::isClassic() ? MsgClassicFailure : MsgHasDayResultFailed)));
        return false;
    }
}

QString GetPsnDutyCode(Connection& c, const QString& psnNum, const QDate& date) {
    if (psnNum.trimmed().isEmpty() || !date.isValid())
        return {};
    try {
        const QVariant v = c.scalar(
            QStringLiteral("select cDutyCode from hr_tm_DayResult where cPsn_Num=? and dDutyDate=?"),
            {psnNum, bindDate(date)});
        return v.isNull() ? QString() : v.toString().trimmed();
    } catch (const DbError& e) {
        // An empty answer can thus mean no row or a failed read; only the message, which ends with
        // the date, tells them apart.
        host::ShowInfo(host::clerkFailureText(e, textScheduleStore(MsgDutyCodeFailed) + date.toString(QStringLiteral("yyyy-MM-dd"))));
        return {};
    }
}

QString GetDutyStartTime(Connection& c, const QString& psnNum, const QDate& date) {
    return windowEnd(c, psnNum, date, true);
}

QString GetDutyEndTime(Connection& c, const QString& psnNum, const QDate& date) {
    return windowEnd(c, psnNum, date, false);
}

QVariantList DutyPeriodValues(const ShiftClass* shift, const QDate& date) {
    QVariantList out;
    if (shift) {
        for (const shifts::ShiftPeriod& p : shift->periods) {
            // The row has room for three periods, so a fourth and later ones are left out.
            if (out.size() == 6)
                break;
            out << shifts::wallText(p.on().on(date)) << shifts::wallText(p.off().on(date));
        }
    }
    const QVariant missing = platform::isClassic() ? QVariant(QString(QLatin1String(""))) : nullText();
    // Fills up to six values: a shift with one period gives its on and off texts and four fillers,
    // and a null shift gives six fillers.
    while (out.size() < 6)
        out << missing;
    return out;
}

QVariantList BindPeriodValues(const QVariantList& times) {
    const QVariant noTime{QMetaType::fromType<QString>()};
    QVariantList out;
    for (int i = 0; i < 6; ++i) {
        // QList::value gives an invalid variant past the end, which counts as null, so a short
        // list is padded to six values.
        const QVariant t = times.value(i);
        out << (t.isNull() || t.toString().isEmpty() ? noTime : t);
    }
    return out;
}

QVariantList BuildDutyPeriodValues(Connection& c, const QDate& date, const QString& dutyCode) {
    ShiftClass shift;
    // Only the periods are filled in, because DutyPeriodValues reads nothing else of the class.
    shift.periods = shifts::LoadShiftPeriods(c, dutyCode);
    return DutyPeriodValues(&shift, date);
}

// Quotes decide before digits do: '12' stays the text 12, while 12 without quotes becomes a whole
// number and 0.5 a double. A doubled quote inside a quoted text becomes one, so 'a''b' gives a'b.
// Whatever is neither quoted nor a number is returned as trimmed text and is not evaluated.
QVariant DefaultValue(const QString& expression) {
    const QString e = expression.trimmed();
    if (e.size() >= 2 && e.startsWith(QLatin1Char('\'')) && e.endsWith(QLatin1Char('\'')))
        return e.mid(1, e.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    bool ok = false;
    const qlonglong whole = e.toLongLong(&ok);
    if (ok)
        return whole;
    const double number = e.toDouble(&ok);
    if (ok)
        return number;
    return e;
}

DayDefaults LoadDayResultDefaults(Connection& c) {
    // Cleared before the query, so if it throws no defaults of an earlier load remain in use.
    current() = {};
    const platform::Recordset rs = c.query(
        QStringLiteral("select citemcode, vDefault from hr_sys_itemdict where lower(ctablecode)='hr_tm_dayresult' "
                       "and bsysflag=1 and COALESCE(vDefault, '')<>'' order by ishoworder, citemcode"));
    DayDefaults d;
    for (const QVariantList& r : rs.rows()) {
        const QString item = r[0].toString().trimmed();
        const QString expr = r[1].toString().trimmed();
        if (expr.isEmpty())
            continue;
        if (!BatchWriter::isIdentifier(item)) {
            qWarning().noquote() << "korva: day-result default of" << item << "left out: no column name";
            continue;
        }
        // Items and values are appended in pairs; AddRestDays relies on both lists having the same
        // length and order.
        d.items << item;
        d.values << DefaultValue(expr);
    }
    current() = d;
    return d;
}

const DayDefaults& CurrentDayDefaults() {
    return current();
}

// Zero gives an empty string, so a caller building an IN list needs at least one value.
QString Placeholders(qsizetype n) {
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QLatin1Char(','));
}

DropTable::~DropTable() {
    if (name.isEmpty())
        return;
    // An exception must not leave a destructor, so a failed drop is only logged. The connection is
    // held by reference and must outlive this object.
    try {
        conn.exec(QStringLiteral("drop table %1").arg(name));
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: work table not dropped:" << e.message();
    }
}

QString MakePersonsTable(Connection& c, const QStringList& persons) {
    const QString name = c.uniqueTempName(QStringLiteral("hr_tm_psn_"));
    c.exec(c.dialect().createTempTable(
        name, QStringLiteral("cpsn_num varchar(30), cPsn_Name varchar(40), cDepCode varchar(30)")));
    std::vector<QVariantList> rows;
    rows.reserve(persons.size());
    // Only the key is filled. AddRestDays copies name and department from this table into its
    // rows, so they stay Null there unless the caller sets them in between.
    for (const QString& p : persons)
        rows.push_back({p, nullText(), nullText()}); // a key, as stored
    if (!rows.empty())
        BatchWriter::write(c, name, {QStringLiteral("cpsn_num"), QStringLiteral("cPsn_Name"), QStringLiteral("cDepCode")},
                           rows);
    return name;
}

bool AddRestDays(Connection& c, const QString& personsTable, const QDate& from, const QDate& to) {
    if (platform::isClassic())
        return true;
    try {
        // Inside the try, so a bad name ends as the shown message and false, not as an exception.
        RequireTableName(personsTable);
        // Rest-day types: rule '00', then the person's rule, then the person's class team.
        QHash<QString, QString> ruleType, teamType;
        for (const platform::Recordset rs = c.query(QStringLiteral("select cCode, cRestType from hr_tm_Rule"));
             const QVariantList& r : rs.rows())
            ruleType.insert(r[0].toString().trimmed(), r[1].toString().trimmed());
        for (const platform::Recordset rs = c.query(QStringLiteral("select cCode, cRestType from hr_tm_DutyClass"));
             const QVariantList& r : rs.rows())
            teamType.insert(r[0].toString().trimmed(), r[1].toString().trimmed());
        QHash<QString, std::vector<QDate>> restDates;
        const platform::Recordset rest = c.query(QStringLiteral("select cCode, dRestDate from hr_tm_RestDay where dRestDate>=? and dRestDate<=? "
                                    "order by cCode, dRestDate"),
                     {bindDate(from), bindDate(to)});
        for (const QVariantList& r : rest.rows())
            restDates[r[0].toString().trimmed()].push_back(platform::dateFromDb(r[1]));

        // The left join keeps persons without an hr_hi_person row; their rule and team are Null,
        // so they fall back to rule '00'.
        const platform::Recordset persons = c.query(
            QStringLiteral("select t.cpsn_num, t.cPsn_Name, t.cDepCode, p.rtbmRule, p.cDutyClass from %1 t "
                           "left join hr_hi_person p on p.cPsn_Num=t.cpsn_num")
                .arg(personsTable));
        const DayDefaults& defaults = current();
        QStringList columns{QStringLiteral("cPsn_Num"), QStringLiteral("cPsn_Name"), QStringLiteral("dDutyDate"),
                            QStringLiteral("cDutyCode"), QStringLiteral("bManual"), QStringLiteral("cDepCode")};
        // The default columns follow the six fixed ones, and each row below must be filled in the
        // same order.
        columns << defaults.items;
        BatchWriter writer(c, QStringLiteral("hr_tm_DayResult"), columns);
        for (const QVariantList& p : persons.rows()) {
            QString type = ruleType.value(QStringLiteral("00"));
            const QString rule = p[3].toString().trimmed();
            if (!rule.isEmpty() && ruleType.contains(rule))
                type = ruleType.value(rule);
            const QString team = p[4].toString().trimmed();
            // Tests for the key, not for a type: a known team with an empty type clears the type
            // found so far and the person gets no rows, while an unknown team leaves the rule's
            // type in force.
            if (!team.isEmpty() && teamType.contains(team))
                type = teamType.value(team);
            if (type.isEmpty())
                continue;
            for (const QDate& d : restDates.value(type)) {
                // The code as stored: a key.
                QVariantList row{p[0].toString(), p[1], bindDate(d), shifts::kRestShift, 0, p[2]};
                row << defaults.values;
                writer.add(row);
            }
        }
        writer.finish();
        return true;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: rest days not added:" << e.message();
    }
    host::ShowInfo(textScheduleStore(MsgRestDaysFailed));
    return false;
}

} // namespace korva::scheduling
