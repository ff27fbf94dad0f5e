#pragma once
#include <QObject>

class QWidget;

namespace korva::timeclock {

// Enter in a field of a dialog moves to the next field; on a button it presses the button.
class EnterMovesOn : public QObject {
public:
    // Watches the given fields of the dialog; the filter belongs to the dialog.
    static void install(QWidget* dialog, std::initializer_list<QWidget*> fields);

protected:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace korva::timeclock
