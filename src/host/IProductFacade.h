#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>

class QObject;

namespace korva::platform {
class clsLogin;
}

namespace korva::host {

class IBusiness;

// A menu command that could not run, in words meant for the clerk: shown as it stands. Any other
// exception out of a command is shown as a plain failure of that command.
class CommandFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The library's one public class as the portal sees it through the C entry points.
class IProductFacade {
public:
    virtual ~IProductFacade() = default;
    virtual QVariant test() = 0;
    virtual IBusiness* Business() const = 0;
    virtual void setBusiness(IBusiness* business) = 0;
    virtual void ShowModeless(const QString& menuId, const QString& menuName, const QString& authId,
                              const QString& cmdLine) = 0;
    virtual bool Login(korva::platform::clsLogin* login) = 0;
    virtual bool LogOff() = 0;
    virtual QObject* CallFunction(const QString& menuId, const QString& menuName, const QString& authId,
                                  const QString& cmdLine) = 0;
    virtual bool SetCommandLine(const QString& cmd) = 0;
    virtual bool SetFrmProxy(QObject* proxy) = 0;
    virtual void CallExec(const QString& menuId) = 0;
    virtual void ShowModalDlg(short& flag) = 0;
    virtual void ShowPersonDlg(QStringList& rows) = 0;
    virtual bool ShowMachineSetDesDlg() = 0;
    virtual bool CheckPeriod(const QString& startDate, const QString& endDate) = 0;
    virtual bool SubModify() = 0;
    virtual void SubDelete() = 0;
    virtual void SubSave() = 0;
    virtual void showMachineDlg() = 0;
    virtual void showMachineRangeDlg() = 0;
    virtual void SubImport() = 0;
    virtual void showFigureBackDlg(short getState, QStringList& cardNums, short numCount) = 0;
    virtual void ShowModalDlgNew(const QString& flag) = 0;
    virtual void showFigureBackDlgNew(const QString& getState, const QString& cardNums, const QString& numCount) = 0;
};

} // namespace korva::host

// C entry points of the library (in place of a COM server's).
extern "C" {
// Hands out the class factory of "KORVA.clsProductFacade"; 0 on success.
typedef korva::host::IProductFacade* (*KorvaCreateInstanceFn)();
int DllGetClassObject(const char* progId, KorvaCreateInstanceFn* factory);
int DllCanUnloadNow();
int DllRegisterServer();
int DllUnregisterServer();
}
