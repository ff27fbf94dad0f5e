#include "platform/controls/DatePicker.h"
#include "platform/controls/HostKeys.h"
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDateTime>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <cmath>

namespace korva::platform {

namespace {
// Where the sections of "yyyy-MM-dd" start in the text, and their widths.
constexpr int kStart[] = {0, 5, 8};
constexpr int kWidth[] = {4, 2, 2};

bool isSeparator(QChar ch) {
    return ch == u'-' || ch == u'/' || ch == u'.' || ch == u' ';
}

// The largest month and day.
int sectionMax(int section) { return section == 1 ? 12 : 31; }
} // namespace

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setDateRange(QDate(1901, 1, 1), QDate(2999, 12, 31));
    setCalendarPopup(true);
    calendarWidget()->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    connect(this, &QDateEdit::dateChanged, this, [this] {
        m_refused.clear();
        showRefusal(false);
        emit ValueChanged();
    });
    // A click in the text lands on the edit, not on the box: it ends a burst of typing too, so
    // the next digit goes to the section clicked.
    lineEdit()->installEventFilter(this);
    // A day picked from the calendar ends a refusal, even the day the refused text stood over.
    connect(calendarWidget(), &QCalendarWidget::clicked, this, [this](const QDate& d) {
        if (!m_refused.isEmpty())
            setValue(d);
    });
}

bool DatePicker::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lineEdit() &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick))
        m_typing = {};
    return QDateEdit::eventFilter(watched, e);
}

void DatePicker::showRefusal(bool refused) {
    // A date the box does not take never looks like one it took.
    QPalette p;
    if (refused) {
        p = lineEdit()->palette();
        p.setColor(QPalette::Text, Qt::red);
    }
    lineEdit()->setPalette(p);
}

void DatePicker::setValue(const QDate& d) {
    const bool wasRefused = !m_refused.isEmpty();
    const QDate old = date();
    m_refused.clear();
    showRefusal(false);
    setDate(d); // shows the date's text even when the date stays the same
    if (wasRefused && date() == old) // else dateChanged said it
        emit ValueChanged();
}

QString DatePicker::Text() const { return lineEdit()->text(); }

void DatePicker::setRefused(const QString& text) {
    const bool changed = m_refused.isEmpty();
    m_refused = text;
    m_refusedOver = date();
    const QSignalBlocker block(lineEdit());
    lineEdit()->setText(text);
    showRefusal(true);
    if (changed)
        emit ValueChanged();
}

QString DatePicker::textFromDateTime(const QDateTime& dt) const {
    if (!m_refused.isEmpty() && dt.date() == m_refusedOver)
        return m_refused;
    return QDateEdit::textFromDateTime(dt);
}

void DatePicker::fixup(QString& input) const {
    if (!m_refused.isEmpty() && input == m_refused)
        return; // the refused text is the clerk's to correct
    QDateEdit::fixup(input);
}

std::optional<QDate> DatePicker::readDate(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{4})(?:([-/.])(\\d{1,2})\\2(\\d{1,2})|(\\d{2})(\\d{2}))(?:[ T]\\d{1,2}:\\d{2}(?::\\d{2})?)?\\s*$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const bool separated = m.capturedLength(2) > 0;
    const QDate d(m.captured(1).toInt(), (separated ? m.captured(3) : m.captured(5)).toInt(),
                  (separated ? m.captured(4) : m.captured(6)).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QSize DatePicker::sizeHint() const {
    QSize hint = QDateEdit::sizeHint();
    // The spin box's hint leaves its edit field only a little over the text; the line edit in it
    // also needs its side margins (2 px each) and the cursor's pixel, or it scrolls the date.
    // With its calendar pop-up the box is laid out as an editable combo box.
    QRect field;
    if (calendarPopup()) {
        QStyleOptionComboBox opt;
        opt.initFrom(this);
        opt.editable = true;
        opt.subControls = QStyle::SC_ComboBoxEditField;
        opt.rect = QRect(QPoint(0, 0), hint);
        field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    } else {
        QStyleOptionSpinBox opt;
        initStyleOption(&opt);
        opt.rect = QRect(QPoint(0, 0), hint);
        field = style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, this);
    }
    int text = 0;
    for (const QDateTime& dt : {minimumDateTime(), maximumDateTime(), dateTime()})
        text = std::max(text,
                        static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(textFromDateTime(dt)))));
    const QLineEdit* edit = lineEdit();
    const QMargins m = edit->textMargins();
    const int frame = edit->hasFrame() ? 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
    const int need = text + 1 + 4 + m.left() + m.right() + frame;
    if (field.width() < need)
        hint.rwidth() += need - field.width();
    return hint;
}

QSize DatePicker::minimumSizeHint() const {
    return {sizeHint().width(), QDateEdit::minimumSizeHint().height()};
}

void DatePicker::focusOutEvent(QFocusEvent* e) {
    m_typing = {};
    QDateEdit::focusOutEvent(e);
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        emit LostFocus();
}

void DatePicker::focusInEvent(QFocusEvent* e) {
    m_typing = {};
    QDateEdit::focusInEvent(e);
}

void DatePicker::mousePressEvent(QMouseEvent* e) {
    m_typing = {};
    QDateEdit::mousePressEvent(e);
}

void DatePicker::keyPressEvent(QKeyEvent* e) {
    if (isModifierKey(e->key())) {
        QDateEdit::keyPressEvent(e);
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        // Only a whole date is taken; anything else leaves the box as it was.
        m_typing = {};
        pasteDate();
        return;
    }
    const QString text = e->text();
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && text.size() == 1 && !isReadOnly() && (text[0].isDigit() || isSeparator(text[0]))) {
        typeCharacter(text[0]);
        return;
    }
    m_typing = {};
    if (!m_refused.isEmpty() && !isReadOnly() && e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab &&
        e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter && e->key() != Qt::Key_Escape &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        setValue(date()); // editing or stepping goes on from the last real date
    QDateEdit::keyPressEvent(e);
}

void DatePicker::typeCharacter(QChar ch) {
    if (!m_typing.active) {
        if (!ch.isDigit())
            return; // a separator before any digit picks nothing
        m_typing = {};
        m_typing.active = true;
        const QDate d = date();
        m_typing.year = d.year();
        m_typing.month = d.month();
        m_typing.day = d.day();
        // From the year when the whole box is picked, else from the section of the cursor.
        const QLineEdit* edit = lineEdit();
        const bool whole = edit->selectedText().size() >= edit->text().size();
        const int pos = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        m_typing.section = whole ? 0 : (pos >= kStart[2] ? 2 : (pos >= kStart[1] ? 1 : 0));
    }
    if (!ch.isDigit()) {
        if (!m_typing.digits.isEmpty())
            completeSection();
        else if (!m_typing.justCompleted && m_typing.section < 2)
            ++m_typing.section; // skips a section, keeping its value
        m_typing.justCompleted = false;
        showTyping();
        return;
    }
    m_typing.justCompleted = false;
    const QString digits = m_typing.digits + ch;
    const int v = digits.toInt();
    const int section = m_typing.section;
    if (section > 0 && (v > sectionMax(section) || (digits.size() == kWidth[section] && v == 0))) {
        QApplication::beep(); // no such month or day: the section stays as it was
        return;
    }
    m_typing.digits = digits;
    // Full: all its digits, or a month or day no second digit can follow ("4" in the month).
    if (digits.size() == kWidth[section] || (section > 0 && v * 10 > sectionMax(section))) {
        completeSection();
        m_typing.justCompleted = true;
    }
    showTyping();
}

void DatePicker::completeSection() {
    const int v = m_typing.digits.toInt();
    if (m_typing.section == 0 && m_typing.digits.size() == 4)
        m_typing.year = v;
    else if (m_typing.section == 1 && v >= 1 && v <= 12)
        m_typing.month = v;
    else if (m_typing.section == 2 && v >= 1 && v <= 31)
        m_typing.day = v;
    m_typing.digits.clear();
    // The day ends the date; typing on starts another from its year.
    m_typing.section = (m_typing.section + 1) % 3;
}

void DatePicker::showTyping() {
    // The digits of the section under way count once they make a value of it.
    int year = m_typing.year, month = m_typing.month, day = m_typing.day;
    if (!m_typing.digits.isEmpty()) {
        const int v = m_typing.digits.toInt();
        if (m_typing.section == 1 && v >= 1 && v <= 12)
            month = v;
        else if (m_typing.section == 2 && v >= 1)
            day = v;
    }
    const QDate d(year, month, day);
    if (!d.isValid() || d < minimumDate() || d > maximumDate()) {
        // Never a date the clerk did not type: the text stays as typed, the box has no value.
        setRefused(QStringLiteral("%1-%2-%3")
                       .arg(year, 4, 10, QLatin1Char('0'))
                       .arg(month, 2, 10, QLatin1Char('0'))
                       .arg(day, 2, 10, QLatin1Char('0')));
    } else if (m_refused.isEmpty()) {
        setDate(d);
    } else {
        setValue(d);
    }
    const int pos = m_typing.section == 0 && m_typing.digits.isEmpty()
                        ? kStart[2] + kWidth[2]
                        : kStart[m_typing.section] + int(m_typing.digits.size());
    lineEdit()->deselect();
    lineEdit()->setCursorPosition(pos);
}

bool DatePicker::pasteDate() {
    const auto d = readDate(QApplication::clipboard()->text());
    if (isReadOnly() || !d || *d < minimumDate() || *d > maximumDate()) {
        QApplication::beep();
        return false;
    }
    setValue(*d);
    return true;
}

QValidator::State DatePicker::validate(QString& input, int& pos) const {
    if (!m_refused.isEmpty() && input == m_refused)
        return QValidator::Intermediate; // kept as typed; leaving the box does not correct it
    // A date pasted over the whole text arrives here in the clerk's own form: take it as ours.
    if (const auto d = readDate(input); d && input != d->toString(displayFormat()) && *d >= minimumDate() &&
                                          *d <= maximumDate()) {
        input = d->toString(displayFormat());
        pos = int(input.size());
    }
    return QDateEdit::validate(input, pos);
}

} // namespace korva::platform
