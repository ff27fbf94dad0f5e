/*
 * Swallows key presses that would type a listed character into a form or its child widgets. The
 * filter sits on the application and picks out the form's own widgets itself.
 */
#include "CharacterFilter.h"
#include "platform/controls/DravikGrid.h"
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace korva::host {

CharacterFilter::CharacterFilter(QWidget* form, const QString& characters)
    : QObject(form), m_form(form), m_characters(characters) {
    // A filter on the form would miss keys sent straight to a child field.
    qApp->installEventFilter(this);
}

CharacterFilter::~CharacterFilter() {
    // The application object may already be gone at shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
}

QString CharacterFilter::workbenchCharacters() {
    return QStringLiteral("\"%&'*,;<>?_|");
}

bool CharacterFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !m_form || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    // isAncestorOf stops at window borders, so a dialog opened from the form is not filtered.
    if (w != m_form && !m_form->isAncestorOf(w))
        return false;
    // Arrows and function keys carry no text and pass.
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // A number cell takes every key, for its check to read the number as typed.
    return text.size() == 1 && m_characters.contains(text.at(0)) && !platform::DravikGrid::isNumberCellInput(w);
}

} // namespace korva::host
