#include "platform/controls/KeyedToolbar.h"
#include <QAction>
#include <QMenu>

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
    if (style == tbrDropdown)
        a->setMenu(new QMenu(this));
    const bool append = index <= 0 || index > m_buttons.size();
    if (append) {
        addAction(a);
        m_buttons.append(a);
    } else {
        insertAction(m_buttons.at(index - 1), a);
        m_buttons.insert(index - 1, a);
    }
    a->setProperty(kEnabled, true);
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
        delete a->menu();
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

QAction* KeyedToolbar::AddMenuItem(const QString& buttonKey, const QString& itemKey, const QString& text) {
    QAction* button = Button(buttonKey);
    if (!button || !button->menu())
        return nullptr;
    QAction* item = button->menu()->addAction(text);
    item->setObjectName(itemKey);
    connect(item, &QAction::triggered, this, [this, button, item]() { emit ButtonMenuClick(button, item); });
    return item;
}

QAction* KeyedToolbar::MenuItem(const QString& buttonKey, const QString& itemKey) const {
    QAction* button = Button(buttonKey);
    if (!button || !button->menu())
        return nullptr;
    for (QAction* item : button->menu()->actions())
        if (item->objectName().compare(itemKey, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

QStringList KeyedToolbar::MenuItemKeys(const QString& buttonKey) const {
    QStringList keys;
    if (QAction* button = Button(buttonKey); button && button->menu())
        for (QAction* item : button->menu()->actions())
            keys << item->objectName();
    return keys;
}

bool KeyedToolbar::isMenuItemEnabled(const QString& buttonKey, const QString& itemKey) const {
    QAction* item = MenuItem(buttonKey, itemKey);
    return item && item->isEnabled();
}

void KeyedToolbar::setMenuItemEnabled(const QString& buttonKey, const QString& itemKey, bool enabled) {
    if (QAction* item = MenuItem(buttonKey, itemKey))
        item->setEnabled(enabled);
}

bool KeyedToolbar::ClickMenuItem(const QString& buttonKey, const QString& itemKey) {
    QAction* button = Button(buttonKey);
    QAction* item = MenuItem(buttonKey, itemKey);
    if (!item || !item->isEnabled() || !button->isVisible() || !button->isEnabled())
        return false;
    item->trigger();
    return true;
}

} // namespace korva::platform
