/*
 * Starts the session of a login in two stages. InitSession has BuildSessionObjects create the
 * connection and the service objects aside, checks them, and only then lets AdoptSession move them
 * into the shared LibraryState. A refusal during these checks shows its message, shuts the login
 * down and drops the session. TakeSessionObjects goes the other way and empties the state again.
 * The toolbar style is kept apart from this, in the machine settings, and is handed to
 * AdoptSession as a number.
 */
#include "Startup.h"
#include "LibraryState.h"
#include "Messages.h"
#include "platform/data/DbError.h"
#include "platform/services/ModuleLogin.h"
#include "platform/services/Settings.h"
#include <QCoreApplication>
#include <QRegularExpression>

using namespace korva::platform;

namespace korva::host {

namespace {
const QString kAppearanceKey = QStringLiteral("SOFTWARE\\QvSoft\\RQ\\V5.600\\Appearance");
const QString kToolbarStyle = QStringLiteral("Toolbar Style");
} // namespace

int ReadToolbarStyle() {
    QString value;
    if (!Settings::readMachineValue(kAppearanceKey, kToolbarStyle, &value))
        return 1;
    // The value is read into 128 bytes; a longer one cannot be read.
    if (value.toUtf8().size() > 128)
        return 1;
    // Only a leading capital T gives 1; "P", "t" and an empty value give 2. A value that cannot be
    // read has already given 1 above.
    return !value.isEmpty() && value.at(0) == QLatin1Char('T') ? 1 : 2;
}

// A style other than 1 is stored as "P" and so reads back as 2.
void SaveToolbarStyle(int style) {
    Settings::writeMachineValue(kAppearanceKey, kToolbarStyle, style == 1 ? QStringLiteral("T") : QStringLiteral("P"));
}

// *refusal is the sign of failure, not the returned objects, which may be empty, partly built or
// complete when it is set. The caller must test it before using them.
SessionObjects BuildSessionObjects(clsLogin& login, bool closeCurrent, QString* refusal, ConnectionPtr reuse) {
    refusal->clear();
    SessionObjects o;
    // The id names the account's data folder: digits only, so it cannot lead out of the data root.
    static const QRegularExpression accountDigits(QStringLiteral("^[0-9]{0,10}$"));
    // Up to ten digits pass, and so does an empty id; a refusal here returns before an object is
    // built or the current connection is touched.
    if (!accountDigits.match(login.AccountId()).hasMatch()) {
        *refusal = QStringLiteral("帐套号不正确，帐套号只能由数字组成！");
        return o;
    }
    // A year that does not parse goes on as 0 and is refused only at the end, so connection
    // trouble is reported first.
    bool yearOk = false;
    const int year = login.Year().toInt(&yearOk);
    const bool reusing =
        reuse && reuse->isOpen() && reuse->connectionString() == login.ConnectionString();
    // The four service objects share this one connection. For a new one their Init calls run
    // before open() is called below.
    o.connection = reusing ? reuse : std::make_shared<Connection>();
    o.database = std::make_unique<clsDatabase>(o.connection);
    o.database->Init(login.ConnectionString());
    o.publicFunctions = std::make_unique<clsPublicFunctions>(o.connection);
    o.publicFunctions->SetLogin(&login);
    o.publicFunctions->Init(QStringLiteral("TM"), login.Database(), login.AccountId(), yearOk ? year : 0,
                            login.UserId(), login.LoginDate(), login.InitText());
    o.query = std::make_unique<clsQuery>(o.connection);
    o.query->Init(login.Year());
    o.dataHelper = std::make_unique<clsDataHelper>(o.connection);
    o.dataHelper->Init(login.ConnectionString());

    LibraryState& s = state();
    // The current connection is closed before the new one opens, except when it is the very one
    // being reused; closing that would leave the new objects without an open connection.
    if (closeCurrent && s.connection && s.connection != o.connection)
        s.connection->close();
    QString openError;
    if (!reusing && !o.connection->open(login.ConnectionString(), &openError)) {
        switch (o.connection->lastOpenFailure()) {
        case Connection::OpenFailure::FileMissing:
            *refusal = QStringLiteral("无法连接数据库：数据库不存在");
            break;
        case Connection::OpenFailure::NotADatabase:
            *refusal = QStringLiteral("无法连接数据库：不是帐套数据库");
            break;
        case Connection::OpenFailure::PasswordRefused:
            *refusal = QStringLiteral("无法连接数据库：用户名或密码不正确");
            break;
        case Connection::OpenFailure::ServerUnreachable:
            *refusal = QStringLiteral("无法连接数据库：数据库服务器无法连接");
            break;
        default:
            *refusal = QStringLiteral("无法连接数据库");
        }
        return o;
    }
    // A failing query gives the same refusal as a missing table: either way the file is not an
    // account database.
    try {
        // An empty or foreign file opens; without the account's tables no screen could work.
        if (o.connection->scalar(o.connection->dialect().tableExistsSql(false), {QStringLiteral("hr_tm_period")})
                .toInt() == 0)
            *refusal = QStringLiteral("无法连接数据库：不是帐套数据库");
    } catch (const DbError&) {
        *refusal = QStringLiteral("无法连接数据库：不是帐套数据库");
    }
    // A login without a usable year would run every screen in year 0.
    if (refusal->isEmpty() && (!yearOk || login.Year().trimmed().size() != 4 || year < 1800 || year > 3000))
        *refusal = QStringLiteral("登录年度不正确：年度应是1800至3000之间的4位整数");
    // The last checks may refuse while the connection is open; it then still travels back inside
    // the objects. "02024" is such a case: it parses as 2024 but has five characters.
    return o;
}

void AdoptSession(SessionObjects&& o, clsLogin& login, int toolbarStyle) {
    LibraryState& s = state();
    s.applicationTitle = QStringLiteral("OrvanERP-ZN") + QStringLiteral("考勤休假管理");
    s.ToolbarStyle = toolbarStyle;
    // Copied, not moved, because the login is given the same connection on the next line.
    s.connection = o.connection;
    login.setSessionConnection(o.connection);
    s.database = std::move(o.database);
    s.publicFunctions = std::move(o.publicFunctions);
    s.query = std::move(o.query);
    s.dataHelper = std::move(o.dataHelper);
    s.helpFile = login.InstallPath() + QStringLiteral("/help/HR_TM_") + login.LanguageId() + QStringLiteral(".chm");
    // Set last, when the members above are in place.
    s.ready = true;
}

// The caller becomes the owner. The moved-from pointers in the state are null afterwards, so ready
// has to go false with them.
SessionObjects TakeSessionObjects() {
    LibraryState& s = state();
    SessionObjects o;
    o.connection = std::move(s.connection);
    o.database = std::move(s.database);
    o.publicFunctions = std::move(s.publicFunctions);
    o.query = std::move(s.query);
    o.dataHelper = std::move(s.dataHelper);
    s.ready = false;
    return o;
}

bool InitSession() {
    LibraryState& s = state();
    // The hook is optional; without one the check passes. This exit comes before the state is
    // changed and so bypasses refuse(), which would shut down the login and drop the session.
    if (s.previousInstanceRunning && s.previousInstanceRunning()) {
        ShowInfo(QStringLiteral("〖") + QStringLiteral("考勤休假管理") + QStringLiteral("系统〗已经运行"));
        return false;
    }
    QCoreApplication::processEvents();
    s.ready = false;
    // A login already supplied is kept. Otherwise ownedLogin owns the new one and s.login merely
    // points to it.
    if (!s.login) {
        s.ownedLogin = std::make_unique<clsLogin>();
        s.login = s.ownedLogin.get();
    }
    clsLogin* login = s.login;
    // Texts follow the login that is starting now, not an earlier one.
    ResetMultiLang();

    // ShutDown has to come before DropSession, which forgets the login. Returning false lets the
    // checks below leave with one statement.
    auto refuse = [&](const QString& message) {
        ShowInfo(message);
        login->ShutDown();
        DropSession();
        return false;
    };

    const int toolbarStyle = ReadToolbarStyle();
    QString refusal;
    // With true, the previous connection is closed even if a later check refuses this start-up.
    SessionObjects objects = BuildSessionObjects(*login, true, &refusal);
    if (!refusal.isEmpty())
        return refuse(refusal);

    QDate hm;
    try {
        hm = SubsystemStart(*objects.connection, login->AccountId(), QStringLiteral("HM"));
    } catch (const DbError&) {
        // A database without the system tables cannot serve the module.
        return refuse(QStringLiteral("无法连接数据库：不是帐套数据库"));
    }
    // The start date itself is not kept; an invalid one means the HM subsystem is not enabled, and
    // the module does not start without it.
    if (!hm.isValid())
        return refuse(QStringLiteral("人事信息系统尚未启用，请到［企业门户_控制台_基础信息_基本信息_系统启用］启用［人事信息"
                                     "管理系统］！"));

    AdoptSession(std::move(objects), *login, toolbarStyle);
    return true;
}

} // namespace korva::host
