#pragma once
#include <QTimeEdit>

namespace korva::platform {

// Time picker of the screens: "HH:mm:ss", read by hour, minute and second.
class TimePicker : public QTimeEdit {
    Q_OBJECT
public:
    explicit TimePicker(QWidget* parent = nullptr);
    QTime Value() const { return time(); }
    void setValue(const QTime& t) { setTime(t); }
    int Hour() const { return time().hour(); }
    int Minute() const { return time().minute(); }
    int Second() const { return time().second(); }
};

} // namespace korva::platform
