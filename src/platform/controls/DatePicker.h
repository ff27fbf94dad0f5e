#pragma once
#include <QDateEdit>

namespace korva::platform {

// Date picker of the screens: "yyyy-MM-dd", 1901-01-01 to 2999-12-31, a drop-down calendar.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);
    QDate Value() const { return date(); }
    void setValue(const QDate& d) { setDate(d); }

signals:
    void LostFocus();

protected:
    void focusOutEvent(QFocusEvent* e) override;
};

} // namespace korva::platform
