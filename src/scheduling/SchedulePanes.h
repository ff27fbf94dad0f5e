#pragma once
#include <QString>

class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace korva::platform {
class DatePicker;
}

namespace korva::host {
class ListFormFrame;
class PeriodSelector;
class PersonPanel;
} // namespace korva::host

// What the matrix workbench and the classic schedule list share of their window.
namespace korva::scheduling {

// The person panel on the left and, on the right, the frame "时间范围" with the span chooser
// (an attendance period or two dates) and the show button.
struct SpanPane {
    QGroupBox* frame = nullptr;
    host::PeriodSelector* scale = nullptr;
    QRadioButton* optPeriod = nullptr;
    QRadioButton* optTime = nullptr;
    QComboBox* comPeriod = nullptr;
    platform::DatePicker* dtpStart = nullptr;
    platform::DatePicker* dtpEnd = nullptr;
    QPushButton* cmdShow = nullptr;
};
// maxDays above 0 cuts a longer span.
SpanPane BuildSpanPane(host::ListFormFrame& form, host::PersonPanel* persons, int maxDays,
                       const QString& showCaption);

// Before an Arrange item runs: a current period where the item needs one, and the day-result
// defaults read afresh (a failure is shown). False: the item does not run.
bool PrepareArrangeItem(bool needsPeriod);

} // namespace korva::scheduling
