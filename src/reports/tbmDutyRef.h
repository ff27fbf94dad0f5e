#pragma once
#include "DutyRefData.h"
#include <QDate>
#include <QDialog>
#include <vector>

class QLabel;
class QTabWidget;

namespace korva::platform {
class Connection;
class DravikGrid;
} // namespace korva::platform

namespace korva::reports {

// The day-result reference window: read-only, the swipes, schedule, leave, overtime, trips,
// vacation and rest of the persons of a work table over a span of days, loaded once when the
// window is made.
class tbmDutyRef : public QDialog {
    Q_OBJECT
public:
    tbmDutyRef(korva::platform::Connection& conn, const QString& personTable, const QDate& from,
               const QDate& end, QWidget* parent = nullptr);

    const QString strRund; // the opener's persons table; never dropped here
    const QDate datfrom, datend;

    QTabWidget* TabsRef = nullptr;
    // The grids in tab order: swipes, schedule, leave, overtime, trips, vacation, rest.
    korva::platform::DravikGrid* grid(int tab) const { return m_grids.at(static_cast<size_t>(tab)); }
    QLabel* cutLabel(int tab) const { return m_cut.at(static_cast<size_t>(tab)); }

private:
    void LoadAllRefData();
    void fill(int tab, const RefList& list);

    korva::platform::Connection& m_conn;
    std::vector<korva::platform::DravikGrid*> m_grids;
    std::vector<QLabel*> m_cut;
};

// The opener's call: the window over the persons of its work table for the days from..end,
// shown modally. The answer of the dialog.
int OpenDutyRef(QWidget* parent, const QString& personTable, const QDate& from, const QDate& end);

} // namespace korva::reports
