#pragma once
#include "host/ListFormFrame.h"
#include <QDate>
#include <memory>

class QFrame;
class QLabel;

namespace korva::platform {
class Connection;
class DravikGrid;
class IPrintControl;
} // namespace korva::platform

namespace korva::host {
class PagedGrid;
class PeriodSelector;
} // namespace korva::host

namespace korva::monthly {

// The custom-span window: aggregates the monthly window's selected persons over dates of the
// clerk's choosing into a fresh private copy of the month table (never the month table) and lists
// the copy's rows; print, preview and export of the list. Opened modally by the monthly window
// (Collect, entry "临时汇总"), which holds the right TM030104 while it is open:
//
//     tbmMonthDataCollectTemp::ShowModal(owner, personTable, year, period);
class tbmMonthDataCollectTemp : public host::ListFormFrame {
    Q_OBJECT
public:
    explicit tbmMonthDataCollectTemp(QWidget* parent = nullptr);
    ~tbmMonthDataCollectTemp() override;

    // The opener's person work table (cPsn_Num) and the year and period chosen in its lists; the
    // rows are stamped with them.
    QString strTable;
    QString strYear, strPeriod;

    // Shows the window modally over owner for those persons and that period.
    static void ShowModal(QWidget* owner, const QString& personTable, const QString& year, const QString& period);

    // Count: checks the dates, makes a new copy (the last one dropped), aggregates and lists it.
    void CollectCustomSpan();
    // Lists the rows of the current copy for the year and period.
    void ShowSelectedMonthData();
    // The copy the last Count made ("" before any).
    QString target() const { return m_target; }

    void setPrnControl(platform::IPrintControl* prn);

    host::PeriodSelector* Scale;
    QFrame* Pic;
    QLabel* Label1;
    platform::DravikGrid* sgrdData;

protected:
    void HookKeyDown(int& keyCode, int shift) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void print(short action);
    void dropTarget();

    std::unique_ptr<host::PagedGrid> m_grid;
    platform::IPrintControl* m_prn = nullptr;
    QString m_target;
};

} // namespace korva::monthly
