#include "platform/controls/DatePicker.h"
#include <QFocusEvent>

namespace korva::platform {

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setDateRange(QDate(1901, 1, 1), QDate(2999, 12, 31));
    setCalendarPopup(true);
}

void DatePicker::focusOutEvent(QFocusEvent* e) {
    QDateEdit::focusOutEvent(e);
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        emit LostFocus();
}

} // namespace korva::platform
