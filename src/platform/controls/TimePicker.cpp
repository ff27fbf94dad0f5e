#include "platform/controls/TimePicker.h"

namespace korva::platform {

TimePicker::TimePicker(QWidget* parent) : QTimeEdit(parent) {
    setDisplayFormat(QStringLiteral("HH:mm:ss"));
    setTime(QTime(0, 0));
}

} // namespace korva::platform
