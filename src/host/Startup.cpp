#include "Startup.h"
#include "LibraryState.h"
#include "Messages.h"
#include "platform/data/DbError.h"
#include "platform/services/Settings.h"
#include <QCoreApplication>

using namespace korva::platform;

namespace korva::host {

int ReadToolbarStyle() {
    QString value;
    if (!Settings::readMachineValue(QStringLiteral("SOFTWARE\\QvSoft\\RQ\\V5.600\\Appearance"),
                                    QStringLiteral("Toolbar Style"), &value))
        return 1;
    value = value.left(128);
    return !value.isEmpty() && value.at(0) == QLatin1Char('T') ? 1 : 2;
}

bool InitSession() {
    LibraryState& s = state();
    if (s.previousInstanceRunning && s.previousInstanceRunning()) {
        ShowInfo(QStringLiteral("〖") + QStringLiteral("考勤休假管理") + QStringLiteral("系统〗已经运行"));
        return false;
    }
    QCoreApplication::processEvents();
    s.ready = false;
    if (!s.login) {
        s.ownedLogin = std::make_unique<clsLogin>();
        s.login = s.ownedLogin.get();
    }
    clsLogin* login = s.login;
    // Texts follow the login that is starting now, not an earlier one.
    ResetMultiLang();

    auto refuse = [&](const QString& message) {
        ShowInfo(message);
        login->ShutDown();
        s.login = nullptr;
        s.database.reset();
        s.publicFunctions.reset();
        s.query.reset();
        s.dataHelper.reset();
        s.connection.reset();
        return false;
    };

    // Built aside and adopted only when start-up succeeds: a failed start-up leaves no
    // half-built session behind.
    const QString title = QStringLiteral("OrvanERP-ZN") + QStringLiteral("考勤休假管理");
    const int toolbarStyle = ReadToolbarStyle();
    bool yearOk = false;
    const int year = login->Year().toInt(&yearOk);
    auto conn = std::make_shared<Connection>();
    auto database = std::make_unique<clsDatabase>(conn);
    database->Init(login->ConnectionString());
    auto pub = std::make_unique<clsPublicFunctions>(conn);
    pub->SetLogin(login);
    pub->Init(QStringLiteral("TM"), login->Database(), login->AccountId(), yearOk ? year : 0, login->UserId(),
              login->LoginDate(), login->InitText());
    auto query = std::make_unique<clsQuery>(conn);
    query->Init(login->Year());
    auto helper = std::make_unique<clsDataHelper>(conn);
    helper->Init(login->ConnectionString());

    if (s.connection)
        s.connection->close();
    QString openError;
    if (!conn->open(login->ConnectionString(), &openError)) {
        switch (conn->lastOpenFailure()) {
        case Connection::OpenFailure::FileMissing:
            return refuse(QStringLiteral("无法连接数据库：数据库不存在"));
        case Connection::OpenFailure::NotADatabase:
            return refuse(QStringLiteral("无法连接数据库：不是帐套数据库"));
        case Connection::OpenFailure::PasswordRefused:
            return refuse(QStringLiteral("无法连接数据库：用户名或密码不正确"));
        case Connection::OpenFailure::ServerUnreachable:
            return refuse(QStringLiteral("无法连接数据库：数据库服务器无法连接"));
        default:
            return refuse(QStringLiteral("无法连接数据库"));
        }
    }
    try {
        // An empty or foreign file opens; without the account's tables no screen could work.
        if (conn->scalar(conn->dialect().tableExistsSql(false), {QStringLiteral("hr_tm_period")}).toInt() == 0)
            return refuse(QStringLiteral("无法连接数据库：不是帐套数据库"));
    } catch (const DbError&) {
        return refuse(QStringLiteral("无法连接数据库：不是帐套数据库"));
    }
    // A login without a usable year would run every screen in year 0.
    if (!yearOk || login->Year().trimmed().size() != 4 || year < 1800 || year > 3000)
        return refuse(QStringLiteral("登录年度不正确：年度应是1800至3000之间的4位整数"));

    QVariant hm;
    try {
        hm = query->Run(3, 0, 10,
                        QStringLiteral("select dsuboridate from qvsystem.ua_account_sub where cacc_id = ? and "
                                       "csub_id = 'HM' and iYear = 9999"),
                        {login->AccountId()});
    } catch (const DbError&) {
        // A database without the system tables cannot serve the module.
        return refuse(QStringLiteral("无法连接数据库：不是帐套数据库"));
    }
    if (hm.isNull() || hm.toString().trimmed().isEmpty())
        return refuse(QStringLiteral("人事信息系统尚未启用，请到［企业门户_控制台_基础信息_基本信息_系统启用］启用［人事信息"
                                     "管理系统］！"));

    s.applicationTitle = title;
    s.ToolbarStyle = toolbarStyle;
    s.connection = conn;
    login->setSessionConnection(conn);
    s.database = std::move(database);
    s.publicFunctions = std::move(pub);
    s.query = std::move(query);
    s.dataHelper = std::move(helper);
    s.helpFile = login->InstallPath() + QStringLiteral("/help/HR_TM_") + login->LanguageId() + QStringLiteral(".chm");
    s.ready = true;
    return true;
}

} // namespace korva::host
