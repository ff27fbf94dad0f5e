#pragma once
#include "host/ListFormFrame.h"
#include "timeclock/DeviceOperations.h"
#include "timeclock/tbmMachineRange.h"
#include <vector>

namespace korva::platform {
class DravikGrid;
}

namespace korva::timeclock {

// "考勤机管理": the registered time clocks (hr_tm_machine). Search through the current type's
// driver, then Modify (mark rows, edit their descriptions), Delete and Save.
class tbmMachineManage : public host::ListFormFrame {
    Q_OBJECT
public:
    explicit tbmMachineManage(QWidget* parent = nullptr);

    // The search range the search dialog hands over.
    MachineSearchRange range;

    void InitSgrdLst();
    void LoadMachines();
    void subRegister();
    bool SubModify();
    void SubDelete();
    void SubSave();

    // The grid's data rows as the register holds them.
    std::vector<MachineRow> rows() const;

    korva::platform::DravikGrid* SgrdMachine = nullptr;

    // The one register of the session: the menu's window, or one loaded but not shown for the
    // facade's members.
    static tbmMachineManage& instance();

protected:
    void HookKeyDown(int& keyCode, int shift) override;
    void OnFormResize() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setRows(const std::vector<MachineRow>& rows);
    void LockGridColumn(int col, int firstRow);
    void setDeleteSave(bool deleteOn, bool saveOn);
};

} // namespace korva::timeclock
