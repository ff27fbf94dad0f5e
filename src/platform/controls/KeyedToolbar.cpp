/*
 * Runs a toolbar whose buttons are looked up by key, by walking m_buttons, which is kept in the
 * same order as the toolbar's actions. Clicks by mouse and through ClickButton both end in the
 * action's triggered signal, which is sent on as ButtonClick; menu items do the same with
 * ButtonMenuClick. Each button also carries its own enabled flag as a property, because a hidden
 * QAction reads as disabled. The function that supplies pictures is shared by all toolbars and
 * asked when a button is added.
 */
#include "platform/controls/KeyedToolbar.h"
#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace korva::platform {

namespace {
// The property that holds a button's own enabled flag; buttonEnabled reads it while the button is
// hidden.
constexpr const char* kEnabled = "korvaEnabled";
}

KeyedToolbar::KeyedToolbar(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("TbrMain"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

namespace {
// A static inside the function is built at first use, so the order in which source files are
// initialised does not matter.
KeyedToolbar::ButtonPictures& buttonPictures() {
    static KeyedToolbar::ButtonPictures p;
    return p;
}
} // namespace

// Buttons already added keep the picture they have.
void KeyedToolbar::setButtonPictures(ButtonPictures pictures) { buttonPictures() = std::move(pictures); }

// With 3 buttons, index 2 puts the new one before the second, at m_buttons[1]; index 0 or 4
// appends. A key already in use is not refused, and Button() then finds whichever comes first.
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
        // The toolbar and m_buttons must change together: the next insert takes its neighbour from
        // m_buttons.
        insertAction(m_buttons.at(index - 1), a);
        m_buttons.insert(index - 1, a);
    }
    a->setProperty(kEnabled, true);
    if (style != tbrSeparator && buttonPictures()) {
        if (const QIcon picture = buttonPictures()(key); !picture.isNull()) {
            a->setIcon(picture);
            // The first picture changes the style of the whole toolbar. A style other than text
            // only was set elsewhere and is left alone.
            if (toolButtonStyle() == Qt::ToolButtonTextOnly)
                setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        }
    }
    if (style == tbrDropdown)
        a->setMenu(new QMenu(this));
    // Takes over a change made directly on the action, but only while it is visible: hiding it
    // also fires changed with isEnabled() false, which would overwrite the flag.
    connect(a, &QAction::changed, a, [a]() {
        if (a->isVisible())
            a->setProperty(kEnabled, a->isEnabled());
    });
    connect(a, &QAction::triggered, this, [this, a]() { emit ButtonClick(a); });
    // The tool button exists only once the action is in the toolbar, so its popup mode is set
    // after the adding above.
    if (style == tbrDropdown) {
        a->setMenu(new QMenu(this));
        // The face is a button of its own; only the arrow opens the items.
        if (auto* tb = qobject_cast<QToolButton*>(widgetForAction(a)))
            tb->setPopupMode(QToolButton::MenuButtonPopup);
    }
    return a;
}

// Null when the button is missing or has no menu. The item belongs to the menu and goes with it.
QAction* KeyedToolbar::AddButtonMenu(const QString& buttonKey, const QString& itemKey, const QString& text) {
    QAction* b = Button(buttonKey);
    if (!b || !b->menu())
        return nullptr;
    QAction* item = b->menu()->addAction(text);
    item->setObjectName(itemKey);
    connect(item, &QAction::triggered, this, [this, b, item]() { emit ButtonMenuClick(b, item); });
    return item;
}

QAction* KeyedToolbar::ButtonMenu(const QString& buttonKey, const QString& itemKey) const {
    QAction* b = Button(buttonKey);
    if (!b || !b->menu())
        return nullptr;
    for (QAction* item : b->menu()->actions())
        if (item->objectName().compare(itemKey, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

QStringList KeyedToolbar::ButtonMenuKeys(const QString& buttonKey) const {
    QStringList keys;
    if (QAction* b = Button(buttonKey); b && b->menu())
        for (QAction* item : b->menu()->actions())
            keys << item->objectName();
    return keys;
}

bool KeyedToolbar::isButtonMenuEnabled(const QString& buttonKey, const QString& itemKey) const {
    QAction* item = ButtonMenu(buttonKey, itemKey);
    return item && item->isEnabled();
}

void KeyedToolbar::setButtonMenuEnabled(const QString& buttonKey, const QString& itemKey, bool enabled) {
    if (QAction* item = ButtonMenu(buttonKey, itemKey))
        item->setEnabled(enabled);
}

bool KeyedToolbar::ClickButtonMenu(const QString& buttonKey, const QString& itemKey) {
    QAction* b = Button(buttonKey);
    QAction* item = ButtonMenu(buttonKey, itemKey);
    // An item is found only through its button, so b is not null once item is known to be set.
    if (!item || !b->isVisible() || !buttonEnabled(b) || !item->isEnabled())
        return false;
    item->trigger();
    return true;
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

// The menu's parent is the toolbar, so deleting the action alone would leave it behind. Pointers
// to the buttons held by callers are invalid after this.
void KeyedToolbar::ClearButtons() {
    for (QAction* a : m_buttons) {
        removeAction(a);
        if (QMenu* m = a->menu())
            m->deleteLater();
        delete a;
    }
    m_buttons.clear();
}

QString KeyedToolbar::keyOf(const QAction* button) { return button ? button->objectName() : QString(); }

bool KeyedToolbar::buttonEnabled(const QAction* button) {
    if (!button)
        return false;
    // A button that is enabled and then hidden has isEnabled() false, but its property is still
    // true, and that is the answer given.
    return button->isVisible() ? button->isEnabled() : button->property(kEnabled).toBool();
}

bool KeyedToolbar::isButtonEnabled(const QString& key) const { return buttonEnabled(Button(key)); }

bool KeyedToolbar::isButtonVisible(const QString& key) const {
    QAction* a = Button(key);
    return a && a->isVisible();
}

void KeyedToolbar::setButtonEnabled(const QString& key, bool enabled) {
    if (QAction* a = Button(key)) {
        // Set here because the changed handler stores nothing while the button is hidden. The
        // action is told as well, so it has the right state when it is shown again.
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

// A hidden button whose own flag is on is listed too, as buttonEnabled looks past visibility.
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
    // The ButtonClick handlers connected directly have run by the time this returns.
    a->trigger();
    return true;
}

QString KeyedToolbar::ButtonMenuText(const QString& buttonKey, const QString& itemKey) const {
    QAction* item = ButtonMenu(buttonKey, itemKey);
    return item ? item->text() : QString();
}

} // namespace korva::platform
