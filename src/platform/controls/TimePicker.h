#pragma once
#include <QTimeEdit>

namespace korva::platform {

// Time picker of the screens: "HH:mm:ss" (or a format with fewer sections, "HH:mm:00"), read by
// hour, minute and second. Digits typed into a section replace it from wherever the cursor stands
// in it; a full section (two digits, or one that no second digit could follow: "7" in the hour)
// moves on to the next one, as does ':'. A digit that would make an impossible value (hour 25,
// minute 61) is refused with a beep and leaves the section as it was.
class TimePicker : public QTimeEdit {
    Q_OBJECT
public:
    explicit TimePicker(QWidget* parent = nullptr);
    QTime Value() const { return time(); }
    void setValue(const QTime& t) { setTime(t); }
    int Hour() const { return time().hour(); }
    int Minute() const { return time().minute(); }
    int Second() const { return time().second(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // One burst of typing: the section being typed and its digits so far.
    struct Typing {
        bool active = false;
        int section = 0; // 0 hour, 1 minute, 2 second
        QString digits;
        bool justCompleted = false; // a ':' right after a full section only moves past it
    };
    void typeCharacter(QChar ch);
    void moveOn();
    void showTyping();
    Typing m_typing;
};

} // namespace korva::platform
