#pragma once
#include "ReportFrame.h"
#include <QDate>
#include <memory>

namespace korva::platform {
class DravikGrid;
}

namespace korva::reports {

// The monthly attendance report: the month rows of one attendance period for the persons
// chosen on the left, a page at a time, in the operator's column set.
class tbmMonthDataStat : public ReportFrame {
    Q_OBJECT
public:
    explicit tbmMonthDataStat(QWidget* parent = nullptr);
    ~tbmMonthDataStat() override;

    // First and last day of the period shown last (1900-01-01 until one is shown).
    QDate dFrom, dEnd;

    korva::platform::DravikGrid* SGrdMonthStat() const { return m_grid; }
    korva::host::PagedGrid& report() { return *m_report; }
    // The persons work table of the window (empty until the first display).
    QString personTable() const;

    // The display of the chosen year and period for the chosen persons.
    void ShowReportForPeriod();
    // Persons, grid and report query for the chosen year and period, page 1.
    void ShowMonthReport();
    // Lays the grid out from the column set, without rows.
    void InitReportGrid();
    // Shows another page of the report (brought within its pages).
    void FillReportPage(int page);

protected:
    korva::host::PagedGrid* currentGrid() override { return m_report.get(); }
    QString printTitle() const override { return QStringLiteral("考勤月报"); }
    void showReport() override;
    void afterColumnSet() override;
    void onActivated() override;

private:
    // Writes the chosen persons into the window's table; false when it said why.
    bool SaveSelectedPersons();
    bool modeHasChoice() const;

    korva::platform::DravikGrid* m_grid;
    std::unique_ptr<korva::host::PagedGrid> m_report;
};

} // namespace korva::reports
