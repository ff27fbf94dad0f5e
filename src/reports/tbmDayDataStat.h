#pragma once
#include "DayReportRules.h"
#include "ReportFrame.h"
#include <QDate>
#include <algorithm>
#include <array>
#include <memory>

class QLabel;
class QTabWidget;

namespace korva::platform {
class DravikGrid;
}

namespace korva::reports {

// The daily attendance report: for the persons chosen on the left and a period or a date range,
// six tabs (day results, leave, overtime, trips, vacation, overtime taken as rest), each read
// whole by a refresh and paged on its own without going back to the database. The classic
// edition has five tabs (no rest tab), no Output and no paging.
class tbmDayDataStat : public ReportFrame {
    Q_OBJECT
public:
    explicit tbmDayDataStat(QWidget* parent = nullptr);
    ~tbmDayDataStat() override;

    // First and last day of the scale of the last refresh (today until then).
    QDate dFrom, dEnd;

    QTabWidget* TabsRef = nullptr;
    int tabCount() const;
    // The shown tab, 1..tabCount().
    int currentTab() const;
    void selectTab(int tab);
    korva::platform::DravikGrid* tabGrid(int tab) const { return m_tabs[slot(tab)].grid; }
    korva::host::PagedGrid& tabList(int tab) { return *m_tabs[slot(tab)].list; }
    QLabel* cutLabel(int tab) const { return m_tabs[slot(tab)].cut; }
    // The persons work table of the window (empty until the first refresh).
    QString personTable() const;

    // The date scale.
    void FillPeriodList();
    void UsePeriodList();
    void UseDateRange();
    bool GetDateScale();
    // Writes the chosen persons into the window's table; false when it said why.
    bool CreateSelectedPersonTable();

    // The six queries, each with page 1 of its tab; a failure is shown and empties the tab.
    void ShowDayWorkResult(const QDate& datfrom, const QDate& datend);
    void ShowDayOverTimeResult(const QDate& datfrom, const QDate& datend);
    void GetLeaveData(const QDate& datfrom, const QDate& datend);
    void GetErrandData(const QDate& datfrom, const QDate& datend);
    void GetVacationData(const QDate& datfrom, const QDate& datend);
    void GetOverTimeToRestData(const QDate& datfrom, const QDate& datend);
    // Another page of a tab's kept result.
    void FillDayWorkPage(int page) { fillTabPage(TabNormalWork, page); }
    void FillLeavePage(int page) { fillTabPage(TabLeave, page); }
    void FillOverTimePage(int page) { fillTabPage(TabOverTime, page); }
    void FillErrandPage(int page) { fillTabPage(TabOuterWork, page); }
    void FillVacationPage(int page) { fillTabPage(TabHoliday, page); }
    void FillOverTimeToRestPage(int page) { fillTabPage(TabOverTimeToRest, page); }
    // The page buttons and labels of the shown tab.
    void RefreshTabPageButtons();

    // Grid layouts.
    void InitDayWorkGrid();
    void InitLeaveGrid() { initBusinessGrid(TabLeave); }
    void InitOverTimeGrid() { initBusinessGrid(TabOverTime); }
    void InitErrandGrid() { initBusinessGrid(TabOuterWork); }
    void InitVacationGrid() { initBusinessGrid(TabHoliday); }
    void InitOverTimeToRestGrid() { initBusinessGrid(TabOverTimeToRest); }

protected:
    korva::host::PagedGrid* currentGrid() override;
    QString currentPageKey() const override;
    QString printTitle() const override;
    void showReport() override;
    void afterColumnSet() override;
    void onActivated() override;

private:
    struct Tab {
        QWidget* frame = nullptr;
        korva::platform::DravikGrid* grid = nullptr;
        QLabel* cut = nullptr;
        std::unique_ptr<korva::host::PagedGrid> list;
        KeptList kept;
    };
    static size_t slot(int tab) { return static_cast<size_t>(std::clamp(tab, 1, DayTabCount) - 1); }
    void buildTabs();
    void initBusinessGrid(int tab);
    void writeBusinessPage(int tab, const korva::platform::Recordset& page);
    // Reads a tab whole and shows its page 1; a failure empties it and says so.
    void loadTab(int tab, const std::function<void(KeptList&)>& read);
    void fillTabPage(int tab, int page);
    void showKept(int tab, int page);
    // The six queries in the refresh's order.
    void queryAllTabs();
    void onTabChanged();
    bool modeHasChoice() const;

    std::array<Tab, DayTabCount> m_tabs;
    bool m_classic = false;
};

} // namespace korva::reports
