#include "DemoSetup.h"
#include "platform/services/Clock.h"
#include "platform/data/Connection.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/DbError.h"
#include "platform/data/DemoAccount.h"
#include "platform/data/SchemaApplier.h"
#include "platform/services/Settings.h"
#include <QDir>
#include <QFileInfo>

using namespace korva::platform;

namespace korva::portal {

namespace {
const QString kAccount = QStringLiteral("999");
const QString kOperator = QStringLiteral("demo");
} // namespace

QString defaultDemoDir() {
    // Beside every other per-user file, so KORVA_DATA_DIR moves the demo account too.
    return QDir(Settings::dataRoot()).filePath(QStringLiteral("demo"));
}

bool setUpDemoAccount(const QString& dir, LoginValues* login, QString* error) {
    const QString accountFile = QDir(dir).filePath(QStringLiteral("account_%1.db").arg(kAccount));
    QString cs =
        ConnectionString::sqlite(accountFile, QDir(dir).filePath(QStringLiteral("qvsystem.db"))).toString();
    bool exists = false;
    if (QFileInfo::exists(accountFile)) {
        Connection probe;
        exists = probe.open(cs, error) && SchemaApplier::hasAccountTables(probe);
    }
    if (!exists) {
        // A small seeded company of the login year: departments, persons, periods, rest days.
        DemoOptions opt;
        opt.accountId = kAccount;
        opt.year = Clock::today().year();
        // The month's swipe files lie beside the account; the settings that read them in its data folder.
        opt.settingsFolder = Settings::dataFolder(kAccount);
        opt.scheduleMonth = Clock::today().month();
        opt.storedSwipesBefore = Clock::today(); // the days gone by as if imported
        cs = createDemoAccount(dir, opt, error);
        if (cs.isEmpty())
            return false;
    }
    const QDate today = Clock::today();
    login->accountId = kAccount;
    login->operatorId = kOperator;
    login->loginDate = today;
    login->year = QString::number(today.year());
    login->database = cs;
    return true;
}

} // namespace korva::portal
