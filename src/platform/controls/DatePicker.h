#pragma once
#include <QDateEdit>
#include <optional>

namespace korva::platform {

// Date picker of the screens: "yyyy-MM-dd", 1901-01-01 to 2999-12-31, a drop-down calendar.
// A date typed from a section on (the section clicked or of the cursor; the year when the whole
// box is picked) replaces that section and the ones after it: "2027-03-05", "20270305" and
// "2027-3-5" each give 2027-03-05, whatever the box held. A full section moves on to the next:
// four digits of the year, two of the month or day, or one no second digit can follow ("4" in
// the month); so does a separator. A digit that would make an impossible month or day (13, 32)
// is refused with a beep and leaves the section as it was. A pasted date replaces the box's
// date when it reads as one.
// A typed date that does not exist (2026-02-30) or lies outside the range is never corrected:
// the box keeps the typed text in red and has no value until the clerk types or picks another date.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);
    // The date shown; invalid while the box holds a typed date that does not exist.
    QDate Value() const { return m_refused.isEmpty() ? date() : QDate(); }
    void setValue(const QDate& d);
    // The text shown (the typed one while refused).
    QString Text() const;

    // A date as clerks write or paste it: "2027-03-05", "2027/3/5", "2027.3.5", "20270305",
    // a time after it ignored; nullopt for anything else.
    static std::optional<QDate> readDate(const QString& text);

    // Wide enough for its whole date, and never narrower: layouts that squeeze cut the day off.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void LostFocus();
    // Value() changed, to a date or to none.
    void ValueChanged();

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QString textFromDateTime(const QDateTime& dt) const override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // One burst of typing: the section being typed and the digits typed into it so far.
    struct Typing {
        bool active = false;
        int section = 0; // 0 year, 1 month, 2 day
        QString digits;
        bool justCompleted = false; // a separator right after a full section only moves past it
        int year = 0, month = 0, day = 0;
    };
    void typeCharacter(QChar ch);
    void completeSection();
    void showTyping();
    bool pasteDate();
    void setRefused(const QString& text);
    void showRefusal(bool refused);
    Typing m_typing;
    QString m_refused;   // the impossible date typed, shown instead of the date
    QDate m_refusedOver; // the date the refused text stands over
};

} // namespace korva::platform
