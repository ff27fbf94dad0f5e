#pragma once
#include "host/ListFormFrame.h"
#include "host/PeriodModel.h"
#include "scheduling/ScheduleWorkbench.h"
#include <QStringList>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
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

class ShiftDropDown;
class tbmTeamManage;

// What the Arrange items and the matrix editing run. An empty slot has not landed yet: its
// item or button stays off.
struct ScheduleActions {
    std::function<void(tbmTeamManage&)> autoSchedule, batchSchedule, referSchedule, cycleSchedule;
    // Enters editing (edit state 2) or leaves the state at 0 when it refuses.
    std::function<void(tbmTeamManage&)> modifySchedule;
    // True when saved (the state then goes back to 0).
    std::function<bool(tbmTeamManage&)> saveSchedule;
    std::function<void(tbmTeamManage&)> cancelSchedule;
};
// The actions a new workbench starts with.
ScheduleActions DefaultScheduleActions();

// "排班管理": persons chosen on the left, their shifts over a period or up to 31 days on the
// right, a page of persons at a time, the rest days of a rest-day type marked in the header.
class tbmTeamManage : public host::ListFormFrame, public ScheduleWorkbench {
    Q_OBJECT
public:
    explicit tbmTeamManage(QWidget* parent = nullptr);
    ~tbmTeamManage() override;

    host::PersonPanel* persons() const override { return m_persons; }
    QWidget* workbenchWidget() override { return this; }
    QGroupBox* fraRight;
    host::PeriodSelector* scale;
    QRadioButton* optPeriod;
    QRadioButton* optTime;
    QComboBox* comPeriod;
    platform::DatePicker* dtpStart;
    platform::DatePicker* dtpEnd;
    QPushButton* cmdShow;
    QComboBox* comDayoffType;
    platform::DravikGrid* SGrdByManual;
    QWidget* PicPage;
    QLabel* lblTotalRecords;
    QLabel* LabPageTotal;
    QLineEdit* EdtRecord;
    QLineEdit* edtCurPage;
    QPushButton* CmdPage;
    ShiftDropDown* lstTeam; // the shifts a right click on a date cell offers while editing

    // The slots of the Arrange items and the editing; set the actions, then refreshActionStates.
    ScheduleActions actions;
    void refreshActionStates();
    void setPrnControl(platform::IPrintControl* prn);

    // ---- page state
    int pageSize() const { return m_pageSize; }
    int currentPage() const { return m_curPage; }
    int pageCount() const { return m_pageCount; }
    // The span the header shows (invalid without date columns).
    const host::DateSpan& shownSpan() const { return m_span; }
    // The scheduling person table, written before every display and action.
    QString personTable() const override;
    QString shownTable() const;

    // ---- display
    void ShowSchedule() override;
    // The header: five fixed columns, with dates the span's days and their rest marks.
    void InitScheduleGrid(bool withDates, const host::DateSpan& span, const QString& restTypeCode);
    void FillScheduleGrid(int page);
    void MarkRestDays();
    void FillRestTypeCombo();
    int GetPageCount(int& persons);
    void CmdPage_Click();
    // Browse (true) or edit (false) state of the selection, span, paging and browse controls.
    void SetBrowseState(bool enabled);
    // The selected persons into the scheduling person table; false after the message.
    bool WriteSelectedPersons();

protected:
    int AskSaveOnUnload() override;
    bool SaveOnUnload() override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildControls();
    void buildCommands();
    void pageCommand(const QString& key);
    void modifyCommand();
    void saveCommand();
    void cancelCommand();
    void arrange(const std::function<void(tbmTeamManage&)>& action, bool needsPeriod);
    void printCommand(short action);
    // The page's persons and their days into the grid; false when the persons could not be
    // written (the message is given). Throws DbError.
    bool fillMatrixPage(int page);
    void setPagingCaptions(int persons);
    void paintRestMarks(const QString& restTypeCode);

    host::PersonPanel* m_persons;
    platform::IPrintControl* m_prn = nullptr;
    int m_pageSize = 30;
    int m_curPage = 1;
    int m_pageCount = 0;
    host::DateSpan m_span;
};

} // namespace korva::scheduling
