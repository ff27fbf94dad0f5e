#pragma once
#include <QString>

class QWidget;

namespace korva::host {
class PersonPanel;
}

namespace korva::scheduling {

// What the Arrange items need of the workbench that opens them: the chosen persons, the
// scheduling person table, the window that owns their dialogs and the display to refresh.
// Both the matrix workbench and the classic schedule list offer it.
class ScheduleWorkbench {
public:
    virtual ~ScheduleWorkbench() = default;
    virtual host::PersonPanel* persons() const = 0;
    virtual QString personTable() const = 0;
    virtual QWidget* workbenchWidget() = 0;
    virtual void ShowSchedule() = 0;
};

} // namespace korva::scheduling
