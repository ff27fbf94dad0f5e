#pragma once
#include "PersonRegister.h"
#include "host/ListFormFrame.h"
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korva::platform {
class DravikGrid;
class IPrintControl;
class KeyedTree;
} // namespace korva::platform

namespace korva::staff {

// The saved values of a selected person, for the time-clock dialogs.
struct SelectedPerson {
    QString cPsn_Num, cPsn_Name, vCardNo;
};

// "考勤人员": which persons take attendance, with their cards, rules and class teams. The
// department tree lists by department, the grid shows one page, edits stay pending until Save.
class tbmPersonSet : public host::ListFormFrame {
    Q_OBJECT
public:
    explicit tbmPersonSet(QWidget* parent = nullptr);
    ~tbmPersonSet() override;

    platform::KeyedTree* TvwDept;
    QCheckBox* chkShowFlag;
    platform::DravikGrid* SGrdPerson;
    QLabel* lblTotalRecords;
    QLabel* LabPageTotal;
    QLineEdit* EdtRecord;
    QLineEdit* edtCurPage;
    QPushButton* CmdPage;

    PersonList& list() { return m_list; }
    int lngCurPage = 1;
    bool blnModified = false;
    bool blnAllSelected = false;

    // The list of a tree node ("R" root, "D"+department code).
    void LoadPersonList(int nodeIndex);
    void QueryPersons();
    void FillPersonGrid(int page);
    void UpdatePersonPageButtons();
    void ShowPage(int page);
    void CmdPage_Click();
    bool SavePersons();
    void CancelPersonEdits();
    void RefreshPersons();
    // 定位: finds a person on any page; the row found becomes the selected, current row.
    void LocatePerson();
    void SelectAllPersons();
    void ClearPersonSelection();
    void ModifyPersons();
    void BatchModifyPersons();
    void ShowCardAssignment();
    // Persons of the selected rows of the page as saved (never unsaved edits).
    std::vector<SelectedPerson> SelectedPersons() const;
    // The device commands: the transfer dialog in state 1 (restore), 2 (backup) or 4 (cards)
    // for the selected persons.
    void ShowDeviceDialog(short deviceState);
    void setPrnControl(platform::IPrintControl* prn);

protected:
    int AskSaveOnUnload() override;
    bool SaveOnUnload() override;
    void HookKeyDown(int& keyCode, int shift) override;
    void OnFormResize() override { SetPersonColumnWidths(); }
    void OnSplitterReleased() override { SetPersonColumnWidths(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupCommands();
    void buildControls();
    void ShowDeviceButtons();
    void InitPersonDeptTree();
    void InitPersonGridHeader();
    void SetPersonColumnWidths();
    void SGrdPerson_ValidateEdit(int row, int col, QString& text, bool& cancel);
    void SGrdPerson_Click();
    void SelectPersonRow(int r, bool selected);
    void SGrdPerson_DblClick();
    void afterLoad();
    bool askPending(); // false when the save was chosen and failed
    void setBrowseButtons();
    QString deptOfNode(int nodeIndex) const;

    PersonList m_list;
    platform::IPrintControl* m_prn = nullptr;
    int m_currentNode = 0;
    bool m_editing = false;
    QString m_lastQueryDept;
};

} // namespace korva::staff
