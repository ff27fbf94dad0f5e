#pragma once
#include "PeriodModel.h"
#include <QWidget>

class QComboBox;
class QRadioButton;

namespace korva::platform {
class DatePicker;
}

namespace korva::host {

// What a screen's date scale offers.
struct PeriodSelectorOptions {
    bool periods = true;    // the period list ("按期间")
    bool dates = true;      // free dates ("按日期"); with periods too, two options switch
    bool yearCombo = false; // a year combo and a combo of period numbers, else one "cYear-cMonth" combo
    // Free dates only, starting on the login date's period ("自定义时间段"); the other switches
    // are then ignored.
    bool customSpan = false;
    // Above 0: a longer span is cut to its first maxDays days without a word, and in date mode
    // the end picker shows the cut (31 for the schedule matrix).
    int maxDays = 0;
    // What the clerk reads when the year list, or the period list, cannot be read (the busy
    // text instead when the database is busy): each screen's own words. Empty: the model's.
    QString yearsUnread;
    QString periodsUnread;
};

// The year and period combos and the two date boxes of a workbench or report, over
// PeriodModel. Use: construct with the options, call load() once the session is open (it
// chooses the login date's period, with the model's messages), read the span with
// GetDateScale() before a query or a command; Show and Count call checkOrder() first in date
// mode. Controls are named as the screens name them (OptPeriod, OptDate, CmbYear, CmbPeriod,
// DTPFrom, DTPEnd) so tests drive them by name.
class PeriodSelector : public QWidget {
    Q_OBJECT
public:
    explicit PeriodSelector(const PeriodSelectorOptions& options, QWidget* parent = nullptr);

    QRadioButton* OptPeriod = nullptr;
    QRadioButton* OptDate = nullptr;
    QComboBox* CmbYear = nullptr;
    QComboBox* CmbPeriod = nullptr;
    korva::platform::DatePicker* DTPFrom = nullptr;
    korva::platform::DatePicker* DTPEnd = nullptr;

    const PeriodSelectorOptions& options() const { return m_options; }
    // Period mode (or the custom span's dates) at load, the login date's period chosen. Quiet:
    // no word about missing periods (a screen that says so when the span is asked for); a list
    // that cannot be read is told all the same, once: false then, and nothing more is read.
    bool load(bool quiet = false);
    void SetPeriodMode();
    void SetDateMode();
    bool periodMode() const;

    // The span chosen: in period mode the chosen period's dates, in date mode the pickers'.
    // False with the model's message (none when quiet) and the outputs untouched.
    bool GetDateScale(QDate& from, QDate& end, bool quiet = false);
    // The chosen period in period mode; nothing in date mode or when none is chosen.
    std::optional<AttendancePeriod> chosenPeriod(QString* message = nullptr) const;
    // The chosen year and period looked up with the outcome told apart (None when nothing is
    // chosen or in date mode).
    PeriodModel::Lookup lookupChosen() const;
    // In date mode: false with "开始时间不能比截止时间晚！" when the end lies before the start.
    bool checkOrder();

signals:
    // The mode, the year or the period changed, or a picker lost the focus.
    void scaleChanged();

private:
    void fillPeriods();
    void fillPeriodNumbers(const QString& year);
    QString chosenText() const;
    PeriodModel model() const;

    PeriodSelectorOptions m_options;
    std::optional<AttendancePeriod> m_current; // of the login date, read at load
    bool m_quiet = false;                      // while a quiet load fills the lists
    QString m_loadUnread; // while a load that could not read the periods sets the mode: said once
};

} // namespace korva::host
