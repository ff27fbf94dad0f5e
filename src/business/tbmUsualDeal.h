#pragma once
#include "BusinessLists.h"
#include "DealEntry.h"
#include "host/ListFormFrame.h"
#include <QList>
#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QStackedWidget;

namespace korva::platform {
class DravikGrid;
class IPrintControl;
} // namespace korva::platform

namespace korva::host {
class PagedGrid;
class PeriodSelector;
class PersonPanel;
} // namespace korva::host

namespace korva::business {

class tbmUsualDeal;

// The commands of the entry dialogs, the quota view and batch modify reach the workbench
// through these slots, filled by the subsystems that own them; a button whose slot is empty
// stays off.
struct UsualDealMembers {
    using Command = std::function<void(tbmUsualDeal&)>;
    Command AddDeal, ModifyDeal, DeleteDeal, BatchModifyDeal, ComputeVacRate;
    Command cmdHPShow_Click; // the quota view of the chosen year
    static UsualDealMembers& instance();
};

// "日常业务": the business records of the chosen persons, one tab per kind, one page at a time.
class tbmUsualDeal : public host::ListFormFrame {
    Q_OBJECT
public:
    explicit tbmUsualDeal(QWidget* parent = nullptr);
    ~tbmUsualDeal() override;

    // ---- published to the entry dialogs, the quota view and batch modify
    QString strTempPsn;      // the person work table (vcardno, cDepCode, cPsn_Num, cPsn_Name ...)
    QString strPeriod;       // the chosen period's text
    QString strStart, strEnd; // the range, "YYYY/MM/DD"
    QString strVacRateTable; // the name kept for quotas computed by formula; dropped at unload
    QString strVacUseTable;  // the used time of the quota list shown; replaced by each view, dropped at unload
    UDProcessVars udProcess; // the business entry dialog's variables, kept between showings
    void cmdHPShow_Click();
    // Loads kind 1..5 for the work table's persons and the range and shows the page (below 1:
    // page 1). Any other kind does nothing.
    void ShowDealData(int intDealtype, const QString& strBDate, const QString& strEDate, int lngCurPage,
                      bool blnShowMsg);
    // Shows a kind's list from a statement of the same fields (the quota view's, for kind 6).
    bool ShowDealQuery(int kind, const host::PageQuery& query, int page);
    // Rewrites the person work table from the marked persons; false when it failed (said).
    bool SaveSelectedPersons();

    platform::DravikGrid* SGrdWorkOverTime;
    platform::DravikGrid* SGrdLeave;
    platform::DravikGrid* SGrdErrands;
    platform::DravikGrid* SGrdHoliday;
    platform::DravikGrid* SGrdWOTtoRest;
    platform::DravikGrid* SGrdHolPeriod;
    platform::DravikGrid* dealGrid(int kind) const;

    host::PersonPanel* fraLeft;
    QGroupBox* FraRight1;
    QWidget* frmUsualTime;
    host::PeriodSelector* scale; // 考勤期间 / 日期范围
    QPushButton* cmdOk;
    QWidget* frmHPTime;
    QComboBox* comYear;
    QPushButton* cmdHPShow;
    QTabBar* TabDeal;
    QWidget* PicPage;
    QLabel* lblTotalRecords;
    QLabel* LabPageTotal;
    QLineEdit* EdtRecord;
    QLineEdit* edtCurPage;
    QPushButton* CmdPage;

    int currentKind() const { return m_kind; }
    host::PagedGrid& dealList(int kind) const;
    // The page shown holds a record in a sealed period.
    bool sealedRows() const { return m_sealed; }

    // ---- marking of the six lists; armed is the list's click guard
    static void ToggleRowSelection(platform::DravikGrid& grid, bool& armed);
    static void ClearRowSelection(platform::DravikGrid& grid, bool& armed, int button);
    static void SelectRowRange(platform::DravikGrid& grid, bool& armed, int from, int to);
    bool& clickGuard(int kind) { return m_armed[static_cast<size_t>(kind - 1)]; }
    // Marked rows with a person code or name, top to bottom, and their trimmed keys.
    QList<int> GetSelectedRows(const platform::DravikGrid& grid) const;
    QStringList GetSelectedIDs(const platform::DravikGrid& grid) const;

    // The tab click, the show button and the page-size button.
    void TabDeal_Click(int kind);
    void cmdOk_Click();
    void CmdPage_Click();
    void setPrnControl(platform::IPrintControl* prn);

protected:
    void HookKeyDown(int& keyCode, int shift) override;
    void OnFormResize() override { AdjustDealWidths(); }
    void OnSplitterReleased() override { AdjustDealWidths(); }
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildCommands();
    // read false: the periods could not be read just now; the list stays empty.
    void FillQuotaYears(bool read = true);
    void InitDealGrid(int kind);
    void AdjustDealWidths();
    void AdjustDealWidths(int kind);
    void FillDealPage(int kind, const platform::Recordset& page);
    void afterFill(int kind);
    void showPageControls(int kind);
    void setPageControlsOff();
    bool readRange();
    void showKindFrame(int kind);
    void followPersons(int persons);
    void runSlot(const UsualDealMembers::Command UsualDealMembers::*slot, const QString& what);
    bool slotFilled(const UsualDealMembers::Command UsualDealMembers::*slot) const;
    void print(short action);
    void dropWorkTables();

    std::array<std::unique_ptr<host::PagedGrid>, 6> m_lists;
    std::array<bool, 6> m_armed{true, true, true, true, true, true};
    platform::IPrintControl* m_prn = nullptr;
    QStackedWidget* m_frames = nullptr;
    int m_kind = 1;
    bool m_sealed = false;
    bool m_dropped = false;
    bool m_classic = false;
};

} // namespace korva::business
