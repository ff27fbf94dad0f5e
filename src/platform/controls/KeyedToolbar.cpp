#include "platform/controls/KeyedToolbar.h"
#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace korva::platform {

namespace {
constexpr const char* kEnabled = "korvaEnabled";
}

KeyedToolbar::KeyedToolbar(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("TbrMain"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

QAction* KeyedToolbar::AddButton(const QString& key, int style, const QString& caption, int index) {
    auto* a = new QAction(caption, this);
    a->setObjectName(key);
    if (style == tbrSeparator)
        a->setSeparator(true);
    const bool append = index <= 0 || index > m_buttons.size();
    if (append) {
        addAction(a);
        m_buttons.append(a);
    } else {
        insertAction(m_buttons.at(index - 1), a);
        m_buttons.insert(index - 1, a);
    }
    a->setProperty(kEnabled, true);
    if (style == tbrDropdown)
        a->setMenu(new QMenu(this));
    connect(a, &QAction::changed, a, [a]() {
        if (a->isVisible())
            a->setProperty(kEnabled, a->isEnabled());
    });
    connect(a, &QAction::triggered, this, [this, a]() { emit ButtonClick(a); });
    return a;
}

QAction* KeyedToolbar::Button(const QString& key) const {
    for (QAction* a : m_buttons)
        if (a->objectName().compare(key, Qt::CaseInsensitive) == 0)
            return a;
    return nullptr;
}

QAction* KeyedToolbar::ButtonAt(int index) const {
    return index >= 1 && index <= m_buttons.size() ? m_buttons.at(index - 1) : nullptr;
}

int KeyedToolbar::ButtonCount() const { return static_cast<int>(m_buttons.size()); }

QStringList KeyedToolbar::ButtonKeys() const {
    QStringList keys;
    for (QAction* a : m_buttons)
        keys << a->objectName();
    return keys;
}

void KeyedToolbar::ClearButtons() {
    for (QAction* a : m_buttons) {
        removeAction(a);
        delete a;
    }
    m_buttons.clear();
}

QString KeyedToolbar::keyOf(const QAction* button) { return button ? button->objectName() : QString(); }

bool KeyedToolbar::buttonEnabled(const QAction* button) {
    if (!button)
        return false;
    return button->isVisible() ? button->isEnabled() : button->property(kEnabled).toBool();
}

bool KeyedToolbar::isButtonEnabled(const QString& key) const { return buttonEnabled(Button(key)); }

bool KeyedToolbar::isButtonVisible(const QString& key) const {
    QAction* a = Button(key);
    return a && a->isVisible();
}

void KeyedToolbar::setButtonEnabled(const QString& key, bool enabled) {
    if (QAction* a = Button(key)) {
        a->setProperty(kEnabled, enabled);
        a->setEnabled(enabled);
    }
}

void KeyedToolbar::setButtonsEnabled(const QStringList& keys, bool enabled) {
    for (const QString& k : keys)
        setButtonEnabled(k, enabled);
}

void KeyedToolbar::setButtonVisible(const QString& key, bool visible) {
    if (QAction* a = Button(key))
        a->setVisible(visible);
}

QString KeyedToolbar::Tag(const QString& key) const {
    QAction* a = Button(key);
    return a ? a->data().toString() : QString();
}

void KeyedToolbar::setTag(const QString& key, const QString& tag) {
    if (QAction* a = Button(key))
        a->setData(tag);
}

QStringList KeyedToolbar::enabledKeys() const {
    QStringList keys;
    for (QAction* a : m_buttons)
        if (!a->isSeparator() && buttonEnabled(a))
            keys << a->objectName();
    return keys;
}

bool KeyedToolbar::ClickButton(const QString& key) {
    QAction* a = Button(key);
    if (!a || a->isSeparator() || !a->isEnabled() || !a->isVisible())
        return false;
    a->trigger();
    return true;
}

QAction* KeyedToolbar::AddButtonMenu(const QString& buttonKey, const QString& menuKey, const QString& text) {
    QAction* button = Button(buttonKey);
    if (!button || button->isSeparator())
        return nullptr;
    if (!button->menu())
        button->setMenu(new QMenu(this));
    if (auto* tb = qobject_cast<QToolButton*>(widgetForAction(button)))
        tb->setPopupMode(QToolButton::MenuButtonPopup);
    QAction* item = button->menu()->addAction(text);
    item->setObjectName(menuKey);
    connect(item, &QAction::triggered, this,
            [this, button, menuKey]() { emit ButtonMenuClick(button, menuKey); });
    return item;
}

QStringList KeyedToolbar::ButtonMenuKeys(const QString& buttonKey) const {
    QStringList keys;
    QAction* button = Button(buttonKey);
    if (button && button->menu())
        for (QAction* item : button->menu()->actions())
            keys << item->objectName();
    return keys;
}

QString KeyedToolbar::ButtonMenuText(const QString& buttonKey, const QString& menuKey) const {
    QAction* button = Button(buttonKey);
    if (button && button->menu())
        for (QAction* item : button->menu()->actions())
            if (item->objectName().compare(menuKey, Qt::CaseInsensitive) == 0)
                return item->text();
    return {};
}

bool KeyedToolbar::ClickButtonMenu(const QString& buttonKey, const QString& menuKey) {
    QAction* button = Button(buttonKey);
    if (!button || !button->menu() || !button->isEnabled() || !button->isVisible())
        return false;
    for (QAction* item : button->menu()->actions())
        if (item->objectName().compare(menuKey, Qt::CaseInsensitive) == 0) {
            item->trigger();
            return true;
        }
    return false;
}

} // namespace korva::platform
