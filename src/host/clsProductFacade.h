/*
 * Declares the object a host works with and the table of handlers behind its time-clock members. A
 * time-clock call on the facade looks up its function in the single TimeClockMembers and runs it
 * when it is set and a session is ready. The table therefore has to be filled before those members
 * do anything, while a new facade object needs no setup of its own.
 */
#pragma once
#include "IProductFacade.h"
#include <functional>

namespace korva::host {

// The library's public class. It holds nothing itself: all its objects share the library state.
class clsProductFacade : public IProductFacade {
public:
    clsProductFacade();
    ~clsProductFacade() override;

    QVariant test() override;
    IBusiness* Business() const override;
    void setBusiness(IBusiness* business) override;
    void ShowModeless(const QString& menuId, const QString& menuName, const QString& authId,
                      const QString& cmdLine) override;
    bool Login(korva::platform::clsLogin* login) override;
    bool LogOff() override;
    QObject* CallFunction(const QString& menuId, const QString& menuName, const QString& authId,
                          const QString& cmdLine) override;
    // Accepts a command line without keeping or reading it.
    bool SetCommandLine(const QString&) override { return true; }
    bool SetFrmProxy(QObject* proxy) override;
    void CallExec(const QString& menuId) override;
    void ShowModalDlg(short& flag) override;
    void ShowPersonDlg(QStringList& rows) override;
    bool ShowMachineSetDesDlg() override;
    bool CheckPeriod(const QString& startDate, const QString& endDate) override;
    bool SubModify() override;
    void SubDelete() override;
    void SubSave() override;
    void showMachineDlg() override;
    void showMachineRangeDlg() override;
    void SubImport() override;
    void showFigureBackDlg(short getState, QStringList& cardNums, short numCount) override;
    void ShowModalDlgNew(const QString& flag) override;
    void showFigureBackDlgNew(const QString& getState, const QString& cardNums, const QString& numCount) override;

    // Constructions less destructions over the whole process, whichever thread they ran on.
    static int liveObjects();
};

// The time-clock members are served by the time-clock subsystem once it is linked in.
struct TimeClockMembers {
    std::function<void()> test;
    // The reference is the variable given to ShowModalDlg, so the handler can hand a value back
    // through it.
    std::function<void(short&)> showModalDlg;
    std::function<void(QStringList&)> showPersonDlg;
    std::function<bool()> showMachineSetDesDlg;
    std::function<bool(const QString&, const QString&)> checkPeriod; // unused: the facade answers itself
    std::function<bool()> subModify;
    std::function<void()> subDelete;
    std::function<void()> subSave;
    std::function<void()> showMachineDlg;
    std::function<void()> showMachineRangeDlg;
    std::function<void()> subImport;
    std::function<void(short, QStringList&, short)> showFigureBackDlg;
    static TimeClockMembers& instance();
};

} // namespace korva::host
