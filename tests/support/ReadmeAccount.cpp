/*
 * Runs the account script as a bash child process, handing it the database on the command line and
 * the password through the child's environment, then folds timeout, exit state and printed output
 * into one string.
 */
#include "support/ReadmeAccount.h"
#include "platform/data/ConnectionString.h"
#include <QProcess>
#include <QProcessEnvironment>

namespace korva::test {

QString makeReadmeAccount(const TestDatabase& db) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // psql takes the password from the environment, as the README shows.
    QString passwordEnv =
        korva::platform::ConnectionString::parse(qEnvironmentVariable("KORVA_TEST_PG")).value("passwordenv");
    if (passwordEnv.isEmpty())
        passwordEnv = QStringLiteral("KORVA_PG_PASSWORD");
    env.insert(QStringLiteral("PGPASSWORD"), qEnvironmentVariable(passwordEnv.toUtf8().constData()));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QStringLiteral(KORVA_SOURCE_DIR "/scripts/readme-pg-account.sh"),
                                     db.libpqConnectionString()});
    // False also comes back when bash could not be started, so that case gives the same text as
    // running past 120 seconds.
    if (!p.waitForFinished(120000))
        return QStringLiteral("scripts/readme-pg-account.sh did not end");
    const QString output = QString::fromUtf8(p.readAll());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("exit %1: %2").arg(p.exitCode()).arg(output);
    return {};
}

} // namespace korva::test
