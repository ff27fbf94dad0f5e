/*
 * Turns the command line into one computation run and its outcome into an exit code. The arguments
 * are checked in full before the database is opened; then either the day range or the month period
 * is computed for the persons placed in a work table. A null person list stands for every
 * attendance person, and a listed code that is not one ends the run before the computation starts.
 * Progress and counts go to out, while a refusal or failure goes through failWith, which writes
 * the reason to err and hands back the code to return.
 */
#include "compute/ComputeCommand.h"
#include "daily/DayComputationRun.h"
#include "monthly/MonthAggregation.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "procedures/ComputeScope.h"
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>
#include <functional>

namespace korva::compute {

using procedures::ComputeScope;

namespace {

// Exit codes beside 0 (done).
constexpr int kExitFailed = 1, kExitOverflow = 2, kExitBusy = 3;

// The listed person codes into a work table as stored, each once. Throws DbError.
QString listedPersonTable(platform::Connection& conn, const QString& prefix, const QStringList& persons) {
    const QString table = conn.uniqueTempName(prefix);
    conn.exec(conn.dialect().createTempTable(table, QStringLiteral("cPsn_Num varchar(20) PRIMARY KEY")));
    // The table's primary key would reject a code listed twice, so repeats are dropped first. The
    // comparison is exact: "A1" and "A1 " count as two codes.
    QSet<QString> seen;
    platform::BatchWriter w(conn, table, {QStringLiteral("cPsn_Num")});
    for (const QString& code : persons) {
        if (!seen.contains(code)) {
            seen.insert(code);
            w.add({code});
        }
    }
    // The batch is finished before the table's name is handed out, since personTable queries the
    // table right away.
    w.finish();
    return table;
}

// Both the selection of all persons and the check of listed ones use this query, so the two agree
// on who counts as an attendance person.
const QString kAttendancePersons =
    QStringLiteral("SELECT cPsn_Num FROM hr_hi_person WHERE rCheckInFlag = 1 AND bTakeTm = 1");

// The persons of a run in a work table, as the workbench's panel gives them: every attendance
// person, or the listed ones, each of which must be one (the codes that are not, in listed order,
// go to *unknown and the table is then of no use). Throws DbError.
QString personTable(platform::Connection& conn, const QString& prefix, const QStringList* persons,
                    QStringList* unknown) {
    // Only a null pointer selects everyone. An empty list would give an empty table, which is why
    // runComputeCommand refuses one beforehand.
    if (!persons) {
        const QString table = conn.uniqueTempName(prefix);
        conn.exec(conn.dialect().createTempTable(table, QStringLiteral("cPsn_Num varchar(20) PRIMARY KEY")));
        conn.exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) %2").arg(table, kAttendancePersons));
        return table;
    }
    const QString table = listedPersonTable(conn, prefix, *persons);
    platform::Recordset rs = conn.query(
        QStringLiteral("SELECT cPsn_Num FROM %1 WHERE cPsn_Num NOT IN (%2)").arg(table, kAttendancePersons));
    QSet<QString> missing;
    for (int r = 0; r < rs.RecordCount(); ++r)
        missing.insert(rs.at(r, 0).toString());
    // Walking the caller's list restores its order, which the query does not promise. remove
    // succeeds once for each code, so with 9 unknown the list 9,1,9 reports 9 a single time.
    for (const QString& code : *persons)
        if (missing.remove(code))
            unknown->append(code);
    return table;
}

// "no attendance person has the code "x", "y "": quoted, so a blank at either end shows.
QString unknownPersonsText(const QStringList& codes) {
    QStringList quoted;
    for (const QString& c : codes)
        quoted << u'"' + c + u'"';
    return QStringLiteral("no attendance person has the code %1; nothing was computed")
        .arg(quoted.join(QStringLiteral(", ")));
}

// --from/--to: the daily Count of the workbench, step by step with its time.
int runRange(platform::Connection& conn, const QDate& from, const QDate& to, const QStringList* persons,
             QTextStream& out, const std::function<int(const QString&, int)>& failWith) {
    daily::DayRunRequest request;
    request.from = from;
    request.to = to;
    QStringList unknown;
    try {
        // A work table is used even for a few listed codes, because RunDayComputation applies the
        // day formulas only when the request names one.
        request.personTable = personTable(conn, QStringLiteral("korva_daypsn_"), persons, &unknown);
    } catch (const platform::DbError& e) {
        if (platform::isBusyCode(e.code()))
            return failWith(platform::busyText(), kExitBusy);
        return failWith(e.message(), kExitFailed);
    }
    // The codes are checked after the try block, so a database error is reported ahead of an
    // unknown person.
    if (!unknown.isEmpty())
        return failWith(unknownPersonsText(unknown), 1);
    QElapsedTimer clock;
    QString step;
    // Prints the line of the step that is ending, with the time since clock was last restarted.
    // Before the first step the name is empty and no line is printed.
    const auto finishStep = [&] {
        if (!step.isEmpty())
            out << QString::asprintf("%-12s %8.3f s\n", qPrintable(step), clock.nsecsElapsed() / 1e9);
        out.flush();
    };
    // The run reports the same step many times as its share grows, so only a change of name ends a
    // step. The closing "完成" thus prints the line of the step before it and gets none itself. A
    // day step that is run again after its formulas had started shows up as further lines.
    request.progress = [&](const QString& now, double) {
        if (now == step)
            return;
        finishStep();
        step = now;
        clock.restart();
    };
    clock.start();
    const daily::DayRunResult r = daily::RunDayComputation(conn, request);
    // Printed before the outcome is examined, so the output of a failed run also tells how far the
    // formulas came.
    out << QString::asprintf("formulas     %d applied\n", r.formulasApplied);
    for (const QString& s : r.skippedFormulas)
        out << "skipped formula " << s << '\n';
    out.flush();
    // Busy is tested first because a step held up by another session also counts as failed and
    // would otherwise end as a plain failure instead of code 3.
    if (r.busy())
        return failWith(platform::busyText(), kExitBusy);
    // A formula value that does not fit is told as the clerk hears it: whose, which day, which field.
    if (r.formulas.ran && !r.formulas.ok && r.formulas.overflow)
        return failWith(r.formulas.message, kExitOverflow);
    if (!r.ok()) {
        QStringList why;
        // Steps that never ran are passed over, so the text names just those that failed, as
        // "message (error)", or the message alone when there is no error text.
        for (const daily::DayRunStep* s : {&r.overTime, &r.dayWork, &r.formulas})
            if (s->ran && !s->ok)
                why << (s->error.isEmpty() ? s->message : s->message + QStringLiteral(" (") + s->error + u')');
        // A day value that does not fit its item fails as a month's does.
        return failWith(QStringLiteral("computation failed: %1").arg(why.join(QStringLiteral("; "))),
                        r.dayStats.overflowColumn.isEmpty() ? kExitFailed : kExitOverflow);
    }
    return 0;
}

// --month: one attendance period aggregated into the month table.
int runMonth(platform::Connection& conn, const QString& year, QString period, const QStringList* persons,
             QTextStream& out, const std::function<int(const QString&, int)>& failWith) {
    QDate from, to;
    QString table;
    QStringList unknown;
    try {
        const QString sql = QStringLiteral("SELECT dBeginDate, dEndDate FROM hr_tm_Period WHERE cYear = ? AND cMonth = ?");
        // The period is looked up as typed first, so a calendar that stores "03" is matched before
        // the form without the zero is tried. "000" is not tried again, as its number is not above
        // 0.
        platform::Recordset rs = conn.query(sql, {year, period});
        // "2026-03" names the period the calendar stores as "3".
        if (rs.RecordCount() == 0 && period.startsWith(QLatin1Char('0')) && period.toInt() > 0) {
            // The shortened form replaces the typed one from here on: the request and the printed
            // summary both use "3", the spelling the calendar knows.
            period = QString::number(period.toInt());
            rs = conn.query(sql, {year, period});
        }
        // Exactly one row is needed, as the dates of the period are taken from it; none and
        // several are both refused.
        if (rs.RecordCount() != 1)
            return failWith(QStringLiteral("there is no attendance period %1-%2").arg(year, period), 1);
        from = platform::dateFromDb(rs.at(0, 0));
        to = platform::dateFromDb(rs.at(0, 1));
        table = personTable(conn, QStringLiteral("korva_monthpsn_"), persons, &unknown);
    } catch (const platform::DbError& e) {
        if (platform::isBusyCode(e.code()))
            return failWith(platform::busyText(), kExitBusy);
        return failWith(e.message(), kExitFailed);
    }
    if (!unknown.isEmpty())
        return failWith(unknownPersonsText(unknown), 1);
    monthly::MonthAggregationRequest request;
    request.from = from;
    request.to = to;
    request.year = year;
    request.period = period;
    request.personTable = table;
    const monthly::MonthAggregationResult r = monthly::CollectMonthResult(conn, request);
    // Overflow is tested before the general failure so that it keeps its own code 2. With item X
    // and person 007 the text reads "overflow of X (person 007): " and then the reason; without a
    // person the bracket is left out.
    if (r.outcome == monthly::MonthAggregationResult::Overflow)
        return failWith(QStringLiteral("%1: %2")
                            .arg(r.item.isEmpty() // the server's own refusal names no item
                                     ? r.message()
                                     : QStringLiteral("overflow of %1%2")
                                           .arg(r.item, r.person.isEmpty() ? QString()
                                                                           : QStringLiteral(" (person %1)").arg(r.person)),
                                 r.reason),
                        kExitOverflow);
    if (r.busy)
        return failWith(platform::busyText(), kExitBusy);
    if (!r.ok())
        return failWith(QStringLiteral("month aggregation failed: %1").arg(r.reason), kExitFailed);
    // year.toInt() cannot fail here, since runComputeCommand lets only four digits through.
    out << QString::asprintf("month      %d-%s: %d rows inserted, %d updated, %d kept approved\n",
                             year.toInt(), qPrintable(period), r.stats.inserted, r.stats.updated,
                             r.stats.keptApproved);
    out << QString::asprintf("procedure  %8.3f s (read %.3f s, write %.3f s)\n", r.procedureSeconds,
                             r.stats.readSeconds, r.stats.writeSeconds);
    out << QString::asprintf("correspond %8.3f s (%d fields)\n", r.correspondenceSeconds, r.correspondences);
    out << QString::asprintf("formulas   %8.3f s (%d applied)\n", r.formulaSeconds, r.formulas);
    for (const QString& s : r.skippedFormulas)
        out << "skipped formula " << s << '\n';
    out.flush();
    return 0;
}

} // namespace

int runComputeCommand(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    // The default code serves the calls in this function only. runRange and runMonth receive the
    // lambda as a std::function, which carries no default, so they have to pass a code each time.
    auto failWith = [&](const QString& text, int code = 1) {
        err << "korva-compute: " << text << '\n';
        err.flush();
        return code;
    };
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Computes overtime and day results of an account.\n\n"
                       "Exit codes: 0 done; 1 refused arguments or a failed step; 2 a day or month value that does "
                       "not fit its item; 3 another user was changing the same data (\"%1\"): nothing of the "
                       "step was written, run it again later.")
            .arg(platform::busyText()));
    const QCommandLineOption help = parser.addHelpOption();
    parser.addOption({QStringLiteral("database"), QStringLiteral("Connection string of the account."),
                      QStringLiteral("connection")});
    parser.addOption(
        {QStringLiteral("from"), QStringLiteral("First day (YYYY-MM-DD)."), QStringLiteral("date")});
    parser.addOption(
        {QStringLiteral("to"), QStringLiteral("Last day (YYYY-MM-DD)."), QStringLiteral("date")});
    parser.addOption({QStringLiteral("month"),
                      QStringLiteral("Aggregates one attendance period (YEAR-PERIOD) into the month results."),
                      QStringLiteral("period")});
    parser.addOption({QStringLiteral("persons"),
                      QStringLiteral("Person codes separated by commas; blanks around a code are part of it, "
                                     "empty entries are left out."),
                      QStringLiteral("codes")});
    parser.addOption(
        {QStringLiteral("person"),
         QStringLiteral("One person code, taken as it is: for a code holding a comma or a blank, "
                        "quoted as the shell needs (--person \"A,1 \"). May be repeated and "
                        "combined with --persons. A code that is no attendance person's stops "
                        "the run before anything is computed."),
         QStringLiteral("code")});
    // parse reports an error by its return value, whereas process would end the program itself and
    // bypass err and the caller's handling of it.
    if (!parser.parse(arguments))
        return failWith(parser.errorText());
    // Answered before the required options are checked, so --help works alone; an unknown option
    // beside it has already been refused above.
    if (parser.isSet(help)) {
        out << parser.helpText();
        out.flush();
        return 0;
    }

    const QString cs = parser.value(QStringLiteral("database"));
    const bool month = parser.isSet(QStringLiteral("month"));
    QRegularExpressionMatch period;
    QDate from, to;
    if (month) {
        if (parser.isSet(QStringLiteral("from")) || parser.isSet(QStringLiteral("to")))
            return failWith(QStringLiteral("--month excludes --from and --to"));
        // Four digits, a hyphen and one to three digits, with blanks allowed around them: "2026-3"
        // and " 2026-03 " both match. The two captured groups become the year and period of
        // runMonth.
        static const QRegularExpression form(QStringLiteral("^\\s*(\\d{4})-(\\d{1,3})\\s*$"));
        period = form.match(parser.value(QStringLiteral("month")));
        if (!period.hasMatch())
            return failWith(QStringLiteral("--month must be written YEAR-PERIOD, for example 2026-3"));
        if (cs.isEmpty())
            return failWith(QStringLiteral("--database is required"));
    } else {
        // A missing option gives an empty text and so an invalid date, which the validity check
        // below refuses together with a badly written one.
        from = QDate::fromString(parser.value(QStringLiteral("from")), Qt::ISODate);
        to = QDate::fromString(parser.value(QStringLiteral("to")), Qt::ISODate);
        if (cs.isEmpty())
            return failWith(QStringLiteral("--database is required"));
        if (!from.isValid() || !to.isValid())
            return failWith(QStringLiteral("--from and --to must be dates written YYYY-MM-DD"));
        if (!ComputeScope::acceptedDate(from) || !ComputeScope::acceptedDate(to))
            return failWith(QStringLiteral("--from and --to must lie in the years %1 to %2")
                                .arg(ComputeScope::kFirstYear)
                                .arg(ComputeScope::kLastYear));
        // Equal dates pass and compute a single day.
        if (from > to)
            return failWith(QStringLiteral("--from lies after --to"));
    }

    // Kept apart from the list itself: "--persons ," sets the option but yields no code, and must
    // be refused below instead of being taken for a run over everyone.
    const bool listed = parser.isSet(QStringLiteral("persons")) || parser.isSet(QStringLiteral("person"));
    QStringList persons;
    // values returns each occurrence of the option, so repeated lists add up. trimmed serves the
    // emptiness test alone: "a, b,,c" gives "a", " b" and "c", with the blank kept.
    for (const QString& list : parser.values(QStringLiteral("persons")))
        for (const QString& code : list.split(u','))
            if (!code.trimmed().isEmpty())
                persons << code;
    for (const QString& code : parser.values(QStringLiteral("person"))) {
        // Just the empty text is refused. A code of blanks goes on to the person check, because
        // --person takes its value as it stands.
        if (code.isEmpty())
            return failWith(QStringLiteral("--person needs a code"));
        persons << code;
    }
    if (listed && persons.isEmpty())
        return failWith(QStringLiteral("--persons names no person"));

    // Opened only now, so that refused arguments never cost a connection.
    platform::Connection conn;
    QString error;
    if (!conn.open(cs, &error))
        return failWith(QStringLiteral("cannot open the database: %1").arg(error));
    if (month)
        return runMonth(conn, period.captured(1), period.captured(2), listed ? &persons : nullptr, out, failWith);
    return runRange(conn, from, to, listed ? &persons : nullptr, out, failWith);
}

} // namespace korva::compute
