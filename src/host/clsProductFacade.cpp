/*
 * Forwards calls on the library's public object to whichever subsystem serves them. The objects
 * keep no data: business, login and frame proxy go into the one LibraryState, so a second object
 * sees what the first one set. Login starts the session through the classic shell or InitSession.
 * The time-clock dialogs and sub-commands stay silent until sessionReady() holds and their handler
 * has been put into TimeClockMembers. Menu commands go to host::CallExec, except that CallFunction
 * hands them to the classic shell when that one is in charge.
 */
#include "clsProductFacade.h"
#include "ClassicShell.h"
#include "LibraryState.h"
#include "MenuCommands.h"
#include "CommonChecks.h"
#include "TbmCommon.h"
#include "Startup.h"
#include "platform/services/Edition.h"
#include "platform/services/QtTranslations.h"
#include <atomic>

namespace korva::host {

namespace {
// Atomic, so the count stays right when objects are made and destroyed on different threads.
std::atomic<int> s_live{0};
bool ready() { return sessionReady(); }
// The classic edition runs its own start-up, commands and log-off when they are linked in.
bool classicShell() { return platform::isClassic() && ClassicShell::instance().initSession; }
} // namespace

// Built on first use with empty handlers; filling them in is left to others, and the facade tests
// a handler before calling it.
TimeClockMembers& TimeClockMembers::instance() {
    static TimeClockMembers m;
    return m;
}

clsProductFacade::clsProductFacade() {
    ++s_live;
    // A host without Qt's Chinese texts of its own gets them here; the portal has loaded them.
    platform::installQtTranslations();
}
clsProductFacade::~clsProductFacade() { --s_live; }
int clsProductFacade::liveObjects() { return s_live.load(); }

QVariant clsProductFacade::test() {
    if (ready() && TimeClockMembers::instance().test)
        TimeClockMembers::instance().test();
    return {};
}

IBusiness* clsProductFacade::Business() const { return state().business; }
void clsProductFacade::setBusiness(IBusiness* business) { state().business = business; }

void clsProductFacade::ShowModeless(const QString& menuId, const QString&, const QString&, const QString&) {
    host::CallExec(menuId);
}

bool clsProductFacade::Login(korva::platform::clsLogin* login) {
    LibraryState& s = state();
    // Compared before s.login is overwritten, since afterwards the two would be equal. The owned
    // login is let go when a different one comes in; with the same pointer it stays, so a login
    // owned here is not destroyed just before it is used.
    if (login != s.login)
        s.ownedLogin.reset();
    s.login = login;
    return classicShell() ? ClassicShell::instance().initSession() : InitSession();
}

bool clsProductFacade::LogOff() {
    // classicShell() tests initSession alone, so whoever fills the classic shell has to set logOff
    // and onCommand together with it.
    return classicShell() ? ClassicShell::instance().logOff() : true;
}

QObject* clsProductFacade::CallFunction(const QString& menuId, const QString& menuName, const QString& authId,
                                        const QString& cmdLine) {
    // The classic handler gets all four texts, the other route the menu id alone. The result is
    // null on both.
    if (classicShell())
        ClassicShell::instance().onCommand(menuId, menuName, authId, cmdLine);
    else
        host::CallExec(menuId);
    return nullptr;
}

bool clsProductFacade::SetFrmProxy(QObject* proxy) {
    state().frameProxy = proxy;
    return false;
}

void clsProductFacade::CallExec(const QString& menuId) { host::CallExec(menuId); }

void clsProductFacade::ShowModalDlg(short& flag) {
    if (ready() && TimeClockMembers::instance().showModalDlg)
        TimeClockMembers::instance().showModalDlg(flag);
}
void clsProductFacade::ShowPersonDlg(QStringList& rows) {
    if (ready() && TimeClockMembers::instance().showPersonDlg)
        TimeClockMembers::instance().showPersonDlg(rows);
}
// False can come from the handler itself, but also stands for no session or no handler.
bool clsProductFacade::ShowMachineSetDesDlg() {
    if (ready() && TimeClockMembers::instance().showMachineSetDesDlg)
        return TimeClockMembers::instance().showMachineSetDesDlg();
    return false;
}
bool clsProductFacade::CheckPeriod(const QString& startDate, const QString& endDate) {
    // A guard of the caller's write: without a session, or when the check cannot be made, the
    // range counts as sealed.
    if (!ready())
        return true;
    return IsInSealedPeriod(FormatDateText(startDate, false), FormatDateText(endDate, false));
}
bool clsProductFacade::SubModify() {
    if (ready() && TimeClockMembers::instance().subModify)
        return TimeClockMembers::instance().subModify();
    return false;
}
void clsProductFacade::SubDelete() {
    if (ready() && TimeClockMembers::instance().subDelete)
        TimeClockMembers::instance().subDelete();
}
void clsProductFacade::SubSave() {
    if (ready() && TimeClockMembers::instance().subSave)
        TimeClockMembers::instance().subSave();
}
void clsProductFacade::showMachineDlg() {
    if (ready() && TimeClockMembers::instance().showMachineDlg)
        TimeClockMembers::instance().showMachineDlg();
}
void clsProductFacade::showMachineRangeDlg() {
    if (ready() && TimeClockMembers::instance().showMachineRangeDlg)
        TimeClockMembers::instance().showMachineRangeDlg();
}
void clsProductFacade::SubImport() {
    if (ready() && TimeClockMembers::instance().subImport)
        TimeClockMembers::instance().subImport();
}
void clsProductFacade::showFigureBackDlg(short getState, QStringList& cardNums, short numCount) {
    if (ready() && TimeClockMembers::instance().showFigureBackDlg)
        TimeClockMembers::instance().showFigureBackDlg(getState, cardNums, numCount);
}
void clsProductFacade::ShowModalDlgNew(const QString& flag) {
    // Text that is no number becomes 0. The handler works on this local short, so a value it
    // writes back ends here.
    short f = static_cast<short>(flag.toInt());
    ShowModalDlg(f);
}
void clsProductFacade::showFigureBackDlgNew(const QString& getState, const QString& cardNums,
                                            const QString& numCount) {
    // The host tool joins the card numbers with '|'.
    QStringList cards = cardNums.isEmpty() ? QStringList() : cardNums.split(QLatin1Char('|'));
    // An empty text was made an empty list above because split would give one empty entry. Empty
    // parts inside a text are kept: "12||15" gives three entries. numCount is passed on as told,
    // not counted from the list.
    showFigureBackDlg(static_cast<short>(getState.toInt()), cards, static_cast<short>(numCount.toInt()));
}

} // namespace korva::host
