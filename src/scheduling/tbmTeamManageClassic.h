#pragma once
#include "host/ListFormFrame.h"
#include "scheduling/ScheduleWorkbench.h"
#include <QDate>
#include <functional>

class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace korva::platform {
class DatePicker;
class DravikGrid;
class IPrintControl;
} // namespace korva::platform

namespace korva::host {
class PeriodSelector;
class PersonPanel;
} // namespace korva::host

namespace korva::scheduling {

struct ScheduleListing;

// The classic edition's "排班管理": the stored schedule rows of the chosen persons as a list,
// one line per person-day row with its exchange history, from which rows are deleted; the
// Arrange menu adds manual scheduling and the shift exchange.
class tbmTeamManageClassic : public host::ListFormFrame, public ScheduleWorkbench {
    Q_OBJECT
public:
    explicit tbmTeamManageClassic(QWidget* parent = nullptr);
    ~tbmTeamManageClassic() override;

    // The start-up's question whether the account's year has been carried forward; none: not.
    static std::function<bool()>& carriedForwardQuery();

    // ScheduleWorkbench
    host::PersonPanel* persons() const override { return m_persons; }
    QString personTable() const override;
    QWidget* workbenchWidget() override { return this; }
    void ShowSchedule() override { cmdShow_Click(); }

    QGroupBox* fraRight;
    host::PeriodSelector* scale;
    QRadioButton* optPeriod;
    QRadioButton* optTime;
    QComboBox* comPeriod;
    platform::DatePicker* dtpStart;
    platform::DatePicker* dtpEnd;
    QPushButton* cmdShow;
    platform::DravikGrid* SGrdTeamShow;

    bool sealedRowListed() const { return m_sealedRow; }
    bool carriedForward() const { return m_carriedForward; }
    void setPrnControl(platform::IPrintControl* prn);

    void InitScheduleList();
    void cmdShow_Click();
    void ListScheduleRows(const QString& firstCode, const QDate& start, const QDate& end);
    void showList(const QDate& start, const QDate& end);
    void FillScheduleList(const ScheduleListing& listing);
    void DeleteScheduleRows();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildControls();
    void buildCommands();
    void arrange(const std::function<void(ScheduleWorkbench&)>& action, bool needsPeriod);
    // The chosen span; false after its message.
    bool readSpan(QDate& start, QDate& end, bool checkOrder);
    void onListClick();
    void setColumnWidths();

    host::PersonPanel* m_persons;
    platform::IPrintControl* m_prn = nullptr;
    bool m_sealedRow = false;
    bool m_carriedForward = false;
};

} // namespace korva::scheduling
