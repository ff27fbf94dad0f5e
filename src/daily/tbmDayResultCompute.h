#pragma once
#include "DayExceptions.h"
#include "DayResultLists.h"
#include "host/IDayResultWindow.h"
#include "host/ListFormFrame.h"
#include "host/PagedGrid.h"
#include "host/tbmPrint.h"
#include <QMetaObject>
#include <array>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace korva::platform {
class DravikGrid;
class IPrintControl;
class Connection;
} // namespace korva::platform

namespace korva::host {
class PersonPanel;
class PeriodSelector;
class CharacterFilter;
} // namespace korva::host

namespace korva::daily {

class DelayCardList;

// Tabs of the result area.
enum DayResultTab { TabDayResult = 0, TabOverTime, TabNoCard, TabUnwantedCard, TabDelay, DayResultTabCount };

// "日结果计算": persons on the left, a period or dates above five result lists, and the
// commands that compute, correct and print the daily results.
class tbmDayResultCompute : public host::ListFormFrame, public host::IDayResultWindow {
    Q_OBJECT
public:
    explicit tbmDayResultCompute(QWidget* parent = nullptr);
    ~tbmDayResultCompute() override;

    // ---- controls
    host::PersonPanel* personPanel() const { return m_panel; }
    host::PeriodSelector* scale() const { return m_scale; }
    QGroupBox* FraScale;
    QPushButton* CmdShow;
    QTabWidget* TabsResult;
    platform::DravikGrid* SGrdStartResult;
    platform::DravikGrid* SGrdOTResult;
    platform::DravikGrid* SGrdNoCard;
    platform::DravikGrid* SGrdUnwantedCard;
    platform::DravikGrid* SGrdDelay;
    QPushButton *CmdRepairCard, *CmdRepairLeave, *CmdRepairOuterWork, *CmdRepairHoliday;
    QPushButton *CmdUnwangtedChangeToOverTime, *CmdChangeToWorkTime, *CmdChangeCancel, *CmdRepair;
    QPushButton* CmdChangeToOverTime;
    QLabel* lblTotalRecords;
    QLabel* LabPageTotal;
    QLineEdit* EdtRecord;
    QLineEdit* edtCurPage;
    QPushButton* CmdPage;

    // ---- state
    int intEditState = 0; // 2 while day or overtime results are corrected
    QString strSelectedPersonTable;
    std::array<bool, DayResultTabCount> blnListLoaded{};
    host::PagedQuery& pagesOf(int tab);
    int currentTab() const;
    platform::DravikGrid* gridOf(int tab) const;
    // Positions of the fixed result fields in the day grid (0 when not shown).
    const std::vector<int>& fixedColumns() const { return m_fixedColumns; }

    // ---- public members
    void TbrMain_ButtonClick(QAction* button) override;
    bool GetDateScale() override;
    void GetUnWangtedCardData(const QDate& first, const QDate& last) override;
    void GetDelayCardData(const QDate& first, const QDate& last) override;
    void ShowDayWorkResult(const QDate& first, const QDate& last, int page) override;
    void ShowDayOverTimeResult(const QDate& first, const QDate& last, int page) override;
    bool ComputeByFormula(const QString& resultTable) override;
    void ExitForm(int& cancel, int& unloadMode) override { ListFormFrame::ExitForm(cancel, unloadMode); }

    // ---- lists
    void InitResultGrids();
    void InitDayResultGrid();
    void InitOverTimeResultGrid();
    void InitNoCardGrid();
    void InitUnwantedCardGrid();
    void InitDelayCardGrid();
    void ShowDayWorkPage(int page);
    void ShowOverTimePage(int page);
    void GetNoCardData(const QDate& first, const QDate& last);
    void ShowNoCardPage(int page);
    void ShowUnwantedCardPage(int page);
    void ShowDelayCardPage(int page);

    // ---- commands
    bool GetPeriodDates();
    void CmdShow_Click();
    void TabsResult_Click();
    void RefreshTabPageButtons();
    void CmdPage_Click();
    void ShowFirstPage();
    void ShowPreviousPage();
    void ShowNextPage();
    void ShowLastPage();
    void PrintResult() { printCurrent(host::PrintPrint); }
    void OutputResult() { printCurrent(host::PrintExport); }
    void PreviewResult() { printCurrent(host::PrintPreview); }
    void SelectAllResultRows();
    void SelectAllGridRows(platform::DravikGrid& grid);
    void ResetResultSelection();
    // The toolbar of a situation of the workbench, for the current tab.
    void applyToolbarState(DaySituation situation);
    void DisableToolbarButtons();
    void setPrnControl(platform::IPrintControl* prn);
    platform::IPrintControl* prnControl() const { return m_prn; }

    // ---- members other work fills: the run, the correction, the related queries, batch
    // modify, the column set and the reference view.
    virtual void ComputeDayResult();
    // True when the correction began (false gives the edit right back).
    virtual bool BeginCorrection();
    // True when the correction ended (saved, or given up); false keeps it and its right.
    virtual bool SaveCorrection();
    virtual bool CancelCorrection();
    // 1 the absence query, 2 the overtime summary.
    virtual void RelatedQuery(int item);
    virtual void BatchModify();
    virtual void ColumnSet();
    virtual void ReferenceView();
    // The action buttons of the exception tabs.
    void CmdRepairCard_Click();
    void CmdRepairLeave_Click() { repairBusiness(2); }
    void CmdRepairOuterWork_Click() { repairBusiness(3); }
    void CmdRepairHoliday_Click() { repairBusiness(4); }
    void CmdUnwangtedChangeToOverTime_Click();
    void CmdChangeToWorkTime_Click();
    void CmdChangeCancel_Click();
    void CmdRepair_Click();
    void CmdChangeToOverTime_Click();

    // ---- manual correction, late departures and surplus swipes to overtime
    bool blnEditValid = true;
    std::vector<int> colEditedRows; // day rows edited since Modify, in the order of their first edit
    void SetSelectionControlsEnabled(bool enabled);
    void ValidateDayResultCell(int row, int col, QString& text, bool& cancel);
    void ValidateOverTimeResultCell(int row, int col, QString& text, bool& cancel);
    void RecordEditedRow(int row);
    bool CheckRequiredDayCells();
    bool SaveDayResults();
    bool SaveOverTimeResults();
    void SGrdStartResult_Click();
    void SGrdOTResult_Click();
    void SGrdDelay_Click();
    // The persons of the marked surplus swipes into a new work table named strTempPsn.
    void SavePickedPersonsToTempdb();

    // ---- tabs 2 and 3 (DayExceptionTabs.cpp)
    void SGrdNoCard_Click();
    void SGrdUnwantedCard_Click();
    // The first selected data row (made the current row), or -1 (the last row current).
    int FirstSelectedGridRow(platform::DravikGrid& grid);
    // The distinct texts of the selected rows: column first, or "first second" when second >= 0.
    QStringList CollectSelectedRows(platform::DravikGrid& grid, int first, int second);
    // True when the selected rows' texts in column lie on one day, which goes to day.
    bool IsSameDay(platform::DravikGrid& grid, int column, QDate& day);
    // The selected rows of the lists as the rules take them.
    std::vector<DayRef> markedNoCardDays() const;
    std::vector<SwipeRef> markedSurplusSwipes() const;
    const QString& noCardTable() const { return m_noCardTable; }
    const QString& surplusTable() const { return m_surplusTable; }

protected:
    void ButtonMenuClick(const QString& buttonKey, const QString& menuKey) override;
    bool SaveOnUnload() override { return SaveCorrection(); }
    void HookKeyDown(int& keyCode, int shift) override;
    void OnFormResize() override;
    void OnSplitterReleased() override { SetListColumnWidths(); }
    void closeEvent(QCloseEvent* e) override;

private:
    void buildControls();
    void declareCommands();
    void loadForm();
    void loadList(int tab);
    void showPageOf(int tab, int page);
    void afterDayPage();
    void paintDayReadOnly();
    void emptyExceptionPage(int tab, int page);
    void printCurrent(host::PrintAction action);
    bool rangeSealed() const;
    bool countGuard();
    void onPersonsChanged(int gesture);
    void SetListColumnWidths();
    void detach();
    void connectExceptionTabs();
    void repairBusiness(int kind);
    void fillExceptionPage(int tab, int page);
    static QString exceptionListFailure(int tab, bool page);
    void dropNoCardDays(const std::vector<DayRef>& days);
    void loadExceptionTab(int tab, const char* what,
                          const std::function<host::PageQuery(platform::Connection&)>& store);
    void toggleListRow(platform::DravikGrid& grid);
    void connectCorrection();
    void endCorrection();
    void dropSurplusPersonTable();

    host::PersonPanel* m_panel = nullptr;
    host::PeriodSelector* m_scale = nullptr;
    std::unique_ptr<host::PagedGrid> m_day;
    std::array<std::unique_ptr<host::PagedQuery>, DayResultTabCount> m_pages;
    std::vector<int> m_fixedColumns;
    std::vector<int> m_shiftColumns;
    platform::IPrintControl* m_prn = nullptr;
    QMetaObject::Connection m_prnSettings;
    int m_shownTab = 0;
    QString m_noCardTable, m_surplusTable; // snapshots of the last load of tabs 2 and 3
    std::unique_ptr<DelayCardList> m_delayList;
    std::vector<int> m_editedOtRows;
    // Per edited overtime row, the amounts it showed before its first edit (hours due, actual,
    // deducted): a save writes only those that changed, so two decimals shown do not round the rest.
    std::vector<std::pair<int, std::array<QString, 3>>> m_otShown;
    QString m_surplusPersonTable; // the person table of the last surplus-to-overtime run, made here
};

// Page-size keys of the five tabs.
QString DayResultPageKey(int tab);
// Print titles of the five tabs.
QString DayResultPrintTitle(int tab);

} // namespace korva::daily
