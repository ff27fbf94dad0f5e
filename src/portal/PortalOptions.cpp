/*
 * Turns the command line into PortalOptions and the database text into a connection string.
 * parse() reports problems through its return value and message, leaving exit codes and printing
 * to main(). The login values it gathers may be partial: PortalApp logs in directly when
 * isComplete() holds and otherwise opens the dialog with them. connectionStringFor() is applied
 * later, at login, to values from either source.
 */
#include "PortalOptions.h"
#include "platform/data/ConnectionString.h"
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace korva::portal {

// Year and date are left out because PortalApp::logIn() can supply them: today for the date, and
// the date's year for the year.
bool LoginValues::isComplete() const {
    return !accountId.trimmed().isEmpty() && !operatorId.trimmed().isEmpty() && !database.trimmed().isEmpty();
}

bool PortalOptions::parse(const QStringList& arguments, PortalOptions* out, QString* error,
                          QString* helpText) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("考勤休假管理 — stand-in host portal"));
    const QCommandLineOption help = p.addHelpOption();
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Log in on the demo account (made on first use)."));
    const QCommandLineOption classic(QStringLiteral("classic"), QStringLiteral("Load the classic library."));
    const QCommandLineOption standalone(
        QStringLiteral("standalone"),
        QStringLiteral("Hand the library no business object: forms open as windows."));
    const QCommandLineOption account(QStringLiteral("account"), QStringLiteral("Account id."),
                                     QStringLiteral("id"));
    const QCommandLineOption year(QStringLiteral("year"), QStringLiteral("Business year."),
                                  QStringLiteral("year"));
    const QCommandLineOption op(QStringLiteral("operator"), QStringLiteral("Operator id."),
                                QStringLiteral("id"));
    const QCommandLineOption date(QStringLiteral("date"), QStringLiteral("Login date (yyyy-MM-dd)."),
                                  QStringLiteral("date"));
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("Connection string, or the account's SQLite file (its system "
                       "database: qvsystem.db in the same folder)."),
        QStringLiteral("db"));
    p.addOptions({demo, classic, standalone, account, year, op, date, database});
    // parse() of the Qt parser is used since process() would end the program itself on an error or
    // on help.
    if (!p.parse(arguments)) {
        if (error)
            *error = p.errorText();
        return false;
    }
    // Help wins over the checks of values below and leaves *out untouched, so a caller has to look
    // at helpText before using the options.
    if (p.isSet(help)) {
        if (helpText)
            *helpText = p.helpText();
        return true;
    }
    // Filled locally and copied out at the end, so a bad date or year leaves the caller's options
    // as they were. demoDir has no switch and stays empty, which selects the default folder.
    PortalOptions o;
    o.demo = p.isSet(demo);
    o.classic = p.isSet(classic);
    o.standalone = p.isSet(standalone);
    o.login.accountId = p.value(account);
    o.login.year = p.value(year);
    o.login.operatorId = p.value(op);
    o.login.database = p.value(database);
    // A missing --date leaves the date invalid, which means today further on; a given but
    // unreadable one, such as 2024-02-30, is an error.
    if (p.isSet(date)) {
        o.login.loginDate = QDate::fromString(p.value(date), Qt::ISODate);
        if (!o.login.loginDate.isValid()) {
            if (error)
                *error = QStringLiteral("--date: not a date: %1").arg(p.value(date));
            return false;
        }
    }
    // Tests only that the text is a whole number: "20x4" is refused, "2024" stays as text. The
    // range 1900 to 3000 belongs to the dialog's validator.
    if (!o.login.year.isEmpty()) {
        bool ok = false;
        o.login.year.toInt(&ok);
        if (!ok) {
            if (error)
                *error = QStringLiteral("--year: not a year: %1").arg(o.login.year);
            return false;
        }
    }
    *out = o;
    return true;
}

// Any '=' marks the text as a connection string. Otherwise it is a path, taken from the working
// directory if relative: "data/a.db" under /srv gives /srv/data/a.db with /srv/data/qvsystem.db.
// Whether the files exist is not checked here.
QString connectionStringFor(const QString& database) {
    const QString text = database.trimmed();
    if (text.contains(QLatin1Char('=')))
        return text;
    const QFileInfo file(text);
    return korva::platform::ConnectionString::sqlite(
               file.absoluteFilePath(), file.absoluteDir().filePath(QStringLiteral("qvsystem.db")))
        .toString();
}

} // namespace korva::portal
