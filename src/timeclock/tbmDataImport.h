#pragma once
#include "host/ListFormFrame.h"
#include "timeclock/SwipeList.h"
#include <QMetaObject>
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
class PageBar;
class PagedGrid;
class PersonPanel;
class PeriodSelector;
} // namespace korva::host

namespace korva::timeclock {

class tbmDataMoidfy;

// "考勤刷卡数据管理": persons on the left, a period or dates above the paged swipe list on the
// right, and the commands that import, download, supplement, modify, void and delete swipes.
class tbmDataImport : public host::ListFormFrame {
    Q_OBJECT
public:
    explicit tbmDataImport(QWidget* parent = nullptr);
    ~tbmDataImport() override;

    // ---- controls
    host::PersonPanel* personPanel() const { return m_panel; }
    host::PeriodSelector* scale() const { return m_scale; }
    QGroupBox* fraRight = nullptr;
    QPushButton* cmdShow = nullptr;
    platform::DravikGrid* SGrdCheckShow = nullptr;
    host::PageBar* PicPage = nullptr;
    QLabel* lblTotalRecords = nullptr;
    QLabel* LabPageTotal = nullptr;
    QLineEdit* EdtRecord = nullptr;
    QLineEdit* edtCurPage = nullptr;
    QPushButton* CmdPage = nullptr;

    // ---- state
    bool blnEdit = false;    // a change is being applied: the list's selection is frozen
    bool blnChanged = false; // the list's rows hold changes not yet written
    // The rows of the page shown as read, and as they stand with the changes applied.
    const std::vector<SwipeListRow>& readRows() const { return m_read; }
    const std::vector<SwipeListRow>& pageRows() const { return m_rows; }
    bool pageSealed() const { return m_pageSealed; }
    host::PagedGrid& list() { return *m_list; }
    QString personTable() const;

    // ---- public members
    void TbrMain_ButtonClick(QAction* button) override;
    void DispatchImportCommand(const QString& key);
    void cmdShow_Click();
    void ShowCheck();
    void SubImport();

    // ---- list
    static int listColumns();
    static int leftTwips();
    void InitSwipeGrid();
    void FillSwipeGrid(const platform::Recordset& page);
    void ShowFirstPage();
    void ShowPreviousPage();
    void ShowNextPage();
    void ShowLastPage();
    void CmdPage_Click();
    void SetSwipeGridWidths();

    // ---- commands
    void ModifySwipe();
    void AbolishSwipes();
    void DeleteSwipes();
    // false: nothing written; a change that may still be written stays pending.
    bool SaveSwipes();
    void CancelSwipeEdits();
    void SupplementSwipes();
    void DownloadFromDevices();
    void ShowSettings();
    void ExitWithQuestion();
    // Applies a change to a row of the page (from 0) without writing it: the row shows it and
    // the unsaved-changes flag is set. Modify and Abolish stage, then write back.
    void StageSwipeChange(int index, const SwipeListRow& now);
    // The selected data rows of the list (from 1), in order.
    std::vector<int> selectedListRows() const;
    void setPrnControl(platform::IPrintControl* prn);

protected:
    void HookKeyDown(int& keyCode, int shift) override;
    void OnFormResize() override;
    void OnSplitterReleased() override { SetSwipeGridWidths(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void declareCommands();
    void loadForm();
    void print(short action);
    void showList(int page);
    void afterPage();
    void setChangeCommands();
    void enterEditState();
    void leaveEditState();
    void writeRow(int index);
    void paintRow(int row, bool selected);
    void onListClick();
    bool spanSealed() const;
    // The selected rows' swipes lie in a sealed period: says so and answers true.
    bool refuseSealed(const std::vector<int>& rows);
    bool askSaveFirst();

    host::PersonPanel* m_panel = nullptr;
    host::PeriodSelector* m_scale = nullptr;
    std::unique_ptr<host::PagedGrid> m_list;
    std::vector<SwipeListRow> m_read, m_rows;
    std::vector<bool> m_dirty;
    bool m_pageSealed = false;
    bool m_armed = true;
    QDate m_from, m_to;
    bool m_periodSpan = true;
    QString m_year, m_month;
    platform::IPrintControl* m_prn = nullptr;
    QMetaObject::Connection m_prnSettings;
};

// The texts of the workbench that more than one command shows.
QString SwipeConflictText();

} // namespace korva::timeclock
