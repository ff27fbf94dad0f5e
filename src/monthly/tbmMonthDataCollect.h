#pragma once
#include "MonthEditState.h"
#include "MonthGridRules.h"
#include "MonthRowEdit.h"
#include "MonthToolbar.h"
#include "OvertimeSettlement.h"
#include "host/ListFormFrame.h"
#include "host/PagedGrid.h"
#include <QDateTime>
#include <memory>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korva::platform {
class DravikGrid;
class IPrintControl;
} // namespace korva::platform

namespace korva::host {
class PersonPanel;
class PeriodSelector;
} // namespace korva::host

namespace korva::monthly {

// "月结果汇总": the month rows of the chosen persons and attendance period, page by page in the
// operator's columns, with approval. The aggregation, editing and replace commands come in
// through MonthWindowHooks; the window keeps the edit state, the rights and the toolbar.
class tbmMonthDataCollect : public host::ListFormFrame {
    Q_OBJECT
public:
    explicit tbmMonthDataCollect(QWidget* parent = nullptr);
    ~tbmMonthDataCollect() override;

    host::PersonPanel* FraSelect;
    QGroupBox* FraScale;
    host::PeriodSelector* Period; // CmbYear and CmbPeriod
    QPushButton* CmdShow;
    QPushButton* cmdSalary = nullptr;  // "结算加班工资" (not in the classic build)
    QPushButton* cmdUseless = nullptr; // "作废加班工时"
    platform::DravikGrid* SGrdMonthData;
    QWidget* PicPage;
    QLabel* lblTotalRecords;
    QLabel* LabPageTotal;
    QLineEdit* EdtRecord;
    QLineEdit* edtCurPage;
    QPushButton* CmdPage;

    // First and last moment of the chosen period, set by GetDateScale (today until then).
    QDateTime dFrom, dEnd;
    // The person work table of the last SaveSelectedPersons.
    QString strPsnTable;

    MonthEditState& EditState() { return m_edit; }
    // What the edit in progress has read and touched (inactive while browsing).
    MonthRowEdit& rowEdit() { return m_rowEdit; }
    // The grid's columns and data rows as plain values for the editing rules.
    MonthColumns monthColumns() const;
    std::vector<MonthSheetRow> monthSheetRows() const;
    // Cleared by a refused cell check; the save sets it before it ends the edit in progress.
    bool blnCellCheckOK = true;
    // The year and period of the last display ("" before the first).
    const QString& shownYear() const { return m_shownYear; }
    const QString& shownPeriod() const { return m_shownPeriod; }
    bool loadFailed() const { return m_loadFailed; }

    // The trimmed year and period chosen in the lists ("" when none).
    QString chosenYear() const;
    QString chosenPeriod() const;
    // Sets dFrom and dEnd from the chosen period; false with the message shown.
    bool GetDateScale();
    // Writes the selected persons into the person work table; false with the message shown.
    bool SaveSelectedPersons(QString& table);
    int CountSelectedPersons() const;

    // Writes the persons, reads the month rows of the chosen period and shows the page (0 or
    // less: page 1). The current page stays as it was.
    void ShowSelectedMonthData(const QDateTime& from, const QDateTime& end, int page);
    // Shows another page of the last display (no database read but the page's).
    void FillMonthPage(int page);
    int currentPage() const { return m_currentPage; }
    host::PagedGrid& monthList() { return *m_list; }
    // How the cells of a grid column may be typed (kind 1 for a column without an item).
    MonthInputFormat inputFormat(int col) const;

    void cmdShow_Click();
    void CmdPage_Click();
    void ShowFirstPage();
    void ShowPreviousPage();
    void ShowNextPage();
    void ShowLastPage();
    void SetupMonthColumns();
    // Lays the grid out afresh from the column set with one empty data row.
    void InitMonthGrid();

    // The overtime balance of the selected persons to salary, or voided, in the period shown.
    void SettleOvertimeBalance(SettlementAction action);
    void cmdSalary_Click();
    void cmdUseless_Click();

    void SelectAllMonthRows();
    void SelectNoMonthRows();
    void ApproveMonthRows();
    void UnapproveMonthRows();

    // The selection panel, the period and Show: off while rows are edited.
    void EnableSelectionPanel(bool enabled);
    // The toolbar's states: change them through toolbarStates(), then applyToolbar().
    MonthToolbarStates& toolbarStates() { return m_states; }
    void applyToolbar();
    void SetToolbarState();
    // The one dispatcher of buttons, portal buttons and keys.
    void DispatchToolbar(const QString& key) { DoToolbarCommand(key); }

    void setPrnControl(platform::IPrintControl* prn) { m_prn = prn; }

protected:
    void ButtonMenuClick(const QString& buttonKey, const QString& itemKey) override;
    void HookKeyDown(int& keyCode, int shift) override;
    int AskSaveOnUnload() override;
    bool SaveOnUnload() override;
    void OnFormResize() override;

private:
    void buildControls();
    void declareCommands();
    void loadFrame();
    void load();
    void formatGrid();
    void paintSystemColumns();
    void afterPage();
    void setColumnResizing();
    void setApproval(bool approve);
    void printList(short action);
    void runAdd();
    void runModify();
    void runSave();
    void runCancel();
    void enterEdit(MonthEditState::Mode mode);
    void leaveEdit();
    void onValidateCell(int row, int col, QString& text, bool& cancel);
    void onEditStart(int row, int col, bool& cancel);
    void onGridClick();
    bool rowApproved(int row) const;
    QStringList commandsNotThere() const;

    std::unique_ptr<host::PagedGrid> m_list;
    MonthEditState m_edit;
    MonthRowEdit m_rowEdit;
    QString m_shownYear, m_shownPeriod;
    MonthToolbarStates m_states;
    std::vector<MonthInputFormat> m_formats; // by grid column
    platform::IPrintControl* m_prn = nullptr;
    int m_currentPage = 1;
    bool m_loadFailed = false;
};

} // namespace korva::monthly
