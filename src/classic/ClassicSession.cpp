#include "classic/ClassicSession.h"
#include "classic/frmMain.h"
#include "classic/tbmLinkDesktop.h"
#include "host/ClassicShell.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Startup.h"
#include "platform/data/DbError.h"
#include "platform/services/InstanceLock.h"
#include "platform/services/ModuleLogin.h"
#include "platform/services/Settings.h"
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <optional>
#include <vector>

using namespace korva::platform;
using korva::host::state;

namespace korva::classic {

namespace {

const QString kHint = QStringLiteral("提示信息");

QPointer<frmMain>& mainForm() {
    static QPointer<frmMain> f;
    return f;
}

// Session objects a re-login replaced: windows that stay open may still use them.
std::vector<host::SessionObjects>& retired() {
    static std::vector<host::SessionObjects> r;
    return r;
}

// What a re-login may change of the login object, put back when the re-login is refused.
struct LoginValues {
    QString accountId, accountName, year, userId, userName;
    QDate loginDate;
    static LoginValues of(const clsLogin& l) {
        return {l.AccountId(), l.AccountName(), l.Year(), l.UserId(), l.UserName(), l.LoginDate()};
    }
    void restore(clsLogin& l) const {
        l.setAccountId(accountId);
        l.setAccountName(accountName);
        l.setYear(year);
        l.setUserId(userId);
        l.setUserName(userName);
        l.setLoginDate(loginDate);
    }
};
std::optional<LoginValues>& reloginBefore() {
    static std::optional<LoginValues> v;
    return v;
}

// One process of the edition on an account at a time: held from the log-in until the main
// window unloads; the system frees it with a process that ends in any way.
InstanceLock& instanceLock() {
    static InstanceLock l;
    return l;
}
QString instancePath(const clsLogin& login) {
    return InstanceLock::pathFor(Settings::dataFolder(login.AccountId()),
                                 QStringLiteral("classic\n%1\n%2").arg(login.AccountId(), login.ConnectionString()));
}
// Whether the login's account could be opened here now: Busy when another process of the
// edition has it open, Unavailable when its lock file cannot be had at all.
InstanceLock::Outcome probeInstance(const clsLogin& login) {
    const QString path = instancePath(login);
    if (instanceLock().path() == path)
        return InstanceLock::Outcome::Taken;
    InstanceLock probe;
    return probe.take(path);
}
const QString& runningText() {
    static const QString t = QStringLiteral("〖") + QStringLiteral("考勤休假管理") + QStringLiteral("系统〗已经运行");
    return t;
}
// The lock file cannot be made or opened: nothing is known of another process, the folder is at fault.
QString lockUnavailableText(const clsLogin& login) {
    return QStringLiteral("无法在文件夹［") + QDir::toNativeSeparators(QFileInfo(instancePath(login)).absolutePath()) +
           QStringLiteral("］中建立运行锁文件，请确认当前用户可以读写该文件夹！");
}

// A refused re-login leaves the session it was to replace as it was: its login, its main
// window and the windows open in it. Never a process without a window.
bool keepSessionAfterRelogin() {
    host::ClassicShell& shell = host::ClassicShell::instance();
    shell.reloginFlag = false;
    if (reloginBefore() && state().login)
        reloginBefore()->restore(*state().login);
    reloginBefore().reset();
    return false;
}

// A start-up refused after the log-in. A first log-in ends its login (shut down unless told
// otherwise) and keeps nothing; a re-login keeps the session it was to replace.
bool refuseAfterLogin(const QString& prompt, bool shutDown, int icon = 64) {
    ShowClassicMsg(prompt, icon, kHint);
    host::LibraryState& s = state();
    if (host::ClassicShell::instance().reloginFlag)
        return keepSessionAfterRelogin();
    if (shutDown && s.login)
        s.login->ShutDown();
    host::DropSession();
    return false;
}

} // namespace

int ShowClassicMsg(const QString& prompt, int buttons, const QString& title) {
    return host::ShowMsg(prompt, buttons, title);
}

frmMain* MainForm() { return mainForm(); }

bool InitSession() {
    host::LibraryState& s = state();
    host::ClassicShell& shell = host::ClassicShell::instance();
    const bool relogin = shell.reloginFlag;
    const InstanceLock::Outcome before = !relogin && s.login && !s.login->AccountId().isEmpty()
                                             ? probeInstance(*s.login)
                                             : InstanceLock::Outcome::Taken;
    if ((s.previousInstanceRunning && s.previousInstanceRunning()) || before != InstanceLock::Outcome::Taken) {
        const bool running = before != InstanceLock::Outcome::Unavailable;
        ShowClassicMsg(running ? runningText() : lockUnavailableText(*s.login), 16, kHint);
        shell.reloginFlag = false;
        return false;
    }
    if (!s.login) {
        s.ownedLogin = std::make_unique<clsLogin>();
        s.login = s.ownedLogin.get();
    }
    clsLogin* login = s.login;
    if (relogin)
        reloginBefore() = LoginValues::of(*login);
    long number = 0;
    QString text;
    if (!ModuleLogin(*login, QStringLiteral("TM"), relogin, &number, &text)) {
        if (number == LoginCancelled) {
            // Given up by the clerk: nothing to say. A re-login keeps the session as it was.
            if (relogin)
                return keepSessionAfterRelogin();
            login->ShutDown();
            host::DropSession();
            return false;
        }
        ShowClassicMsg(text, 16);
        if (relogin)
            return keepSessionAfterRelogin();
        login->ShutDown();
        host::DropSession();
        return false;
    }
    // Texts follow the login that is starting now.
    host::ResetMultiLang();
    const int toolbarStyle = host::ReadToolbarStyle();
    QString refusal;
    // Built aside; a re-login goes on on the connection the open windows use.
    host::SessionObjects objects =
        host::BuildSessionObjects(*login, false, &refusal, relogin ? s.connection : nullptr);
    if (!refusal.isEmpty())
        return refuseAfterLogin(refusal, true);

    const int year = login->Year().toInt();
    bool carriedBefore = false;
    try {
        if (!SubsystemStart(*objects.connection, login->AccountId(), QStringLiteral("HM")).isValid())
            return refuseAfterLogin(QStringLiteral("人事信息系统尚未启用，请到［企业门户_控制台_基础信息_基本信息_系统启用］启用［"
                                                   "人事信息管理系统］！"),
                                    true);
        const QDate start = SubsystemStart(*objects.connection, login->AccountId(), QStringLiteral("TM"));
        if (!start.isValid())
            return refuseAfterLogin(QStringLiteral("考勤管理系统尚未启用，请到［企业门户_控制台_基础信息_基本信息_系统启用］启用［") +
                                        QStringLiteral("考勤休假管理") + QStringLiteral("］！"),
                                    true);
        if (login->LoginDate() < start)
            return refuseAfterLogin(QStringLiteral("登录日期不应小于本系统的启用日期［") +
                                        start.toString(QStringLiteral("yyyy-MM-dd")) +
                                        QStringLiteral("］，请重新登录！"),
                                    true);
        carriedBefore = YearCarriedForward(*objects.connection, login->AccountId(), QStringLiteral("HM"), year - 1);
    } catch (const DbError&) {
        // A database without the system tables cannot serve the module.
        return refuseAfterLogin(QStringLiteral("无法连接数据库：不是帐套数据库"), true);
    }
    if (!carriedBefore)
        return refuseAfterLogin(QStringLiteral("上年度账套尚未结转，不能操作本年度账！"), false);
    const bool carriedNow = YearCarriedForward(*objects.connection, login->AccountId(), QStringLiteral("HM"), year);
    // Taken last: a re-login onto another account lets the old one go only when it holds the new.
    switch (instanceLock().take(instancePath(*login))) {
    case InstanceLock::Outcome::Taken:
        break;
    case InstanceLock::Outcome::Busy:
        return refuseAfterLogin(runningText(), true, 16);
    case InstanceLock::Outcome::Unavailable:
        return refuseAfterLogin(lockUnavailableText(*login), true, 16);
    }
    reloginBefore().reset();

    if (relogin)
        retired().push_back(host::TakeSessionObjects());
    host::AdoptSession(std::move(objects), *login, toolbarStyle);
    shell.yearCarriedForward = carriedNow;
    if (relogin) {
        shell.reloginFlag = false;
        if (frmMain* f = mainForm())
            f->Relogin();
        return true;
    }
    if (!mainForm())
        mainForm() = new frmMain;
    tbmLinkDesktop::SetMainWindow(mainForm());
    mainForm()->Load();
    // The classic edition is its own shell: its main window shows with the log-in.
    mainForm()->showMaximized();
    mainForm()->raise();
    mainForm()->activateWindow();
    return true;
}

void ReleaseRetiredSessions() { retired().clear(); }

QString InstanceLockPath(const clsLogin& login) { return instancePath(login); }

void ReleaseInstance() { instanceLock().unlock(); }

bool LogOff() {
    host::ClassicShell& shell = host::ClassicShell::instance();
    shell.logOffResult = false;
    frmMain* f = mainForm();
    if (!f || !f->isLoaded())
        return true;
    f->Unload();
    return shell.logOffResult;
}

namespace {
// The facade takes the classic road through these when the edition is classic.
struct RegisterShell {
    RegisterShell() {
        auto& shell = host::ClassicShell::instance();
        shell.initSession = [] { return InitSession(); };
        shell.logOff = [] { return LogOff(); };
        shell.onCommand = [](const QString& menuId, const QString& menuName, const QString& authId,
                             const QString& cmdLine) {
            // Without a log-in there is no main window, and nothing a command could run on.
            if (frmMain* f = mainForm(); f && f->isLoaded())
                f->m_oMenu_OnCommand(menuId, menuName, authId, cmdLine);
        };
    }
};
const RegisterShell s_register;
} // namespace

} // namespace korva::classic
