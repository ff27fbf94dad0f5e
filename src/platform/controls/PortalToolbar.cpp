/*
 * Copies the buttons and drop-down items of another toolbar into this one and turns presses on the
 * copies into signals that carry keys. The copies are separate actions tied to their sources only
 * by object name, so later changes in the source show up here only through RefreshEnable, which
 * covers visibility and enabled state, or through another SetToolbar, which rebuilds everything.
 * The lookup and click methods work on the copies, never on the source, and so answer with the
 * state last copied.
 */
#include "platform/controls/PortalToolbar.h"
#include "platform/controls/KeyedToolbar.h"
#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace korva::platform {

PortalToolbar::PortalToolbar(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("CTBCtrl1"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void PortalToolbar::SetToolbar(KeyedToolbar* toolbar) {
    ++m_setToolbarCalls;
    m_source = toolbar;
    // Walks a copy of the list, since removeAction changes the toolbar's own list during the loop.
    const QList<QAction*> old = actions();
    for (QAction* a : old) {
        removeAction(a);
        // An action doesn't own the menu set on it, so the menu has to be disposed of separately;
        // deleting the action alone would leave it with the toolbar.
        if (QMenu* m = a->menu())
            m->deleteLater();
        delete a;
    }
    if (!toolbar)
        return;
    setToolButtonStyle(toolbar->toolButtonStyle());
    // ButtonAt counts from 1, hence the inclusive upper bound.
    for (int i = 1; i <= toolbar->ButtonCount(); ++i) {
        QAction* src = toolbar->ButtonAt(i);
        auto* a = new QAction(src->icon(), src->text(), this);
        a->setObjectName(src->objectName());
        a->setSeparator(src->isSeparator());
        a->setToolTip(src->toolTip());
        a->setVisible(src->isVisible());
        a->setEnabled(KeyedToolbar::buttonEnabled(src));
        a->setData(src->data());
        // The key is captured by value, so a press doesn't reach back to the source action, which
        // may be gone by then.
        const QString key = src->objectName();
        connect(a, &QAction::triggered, this, [this, key]() { emit PortalButtonClick(key); });
        if (QMenu* srcMenu = src->menu()) {
            auto* menu = new QMenu(this);
            for (QAction* srcItem : srcMenu->actions()) {
                QAction* item = menu->addAction(srcItem->text());
                item->setObjectName(srcItem->objectName());
                item->setEnabled(srcItem->isEnabled());
                const QString itemKey = srcItem->objectName();
                connect(item, &QAction::triggered, this,
                        [this, key, itemKey]() { emit PortalButtonMenuClick(key, itemKey); });
            }
            a->setMenu(menu);
        }
        addAction(a);
        // The tool button exists only once addAction has run. With this popup mode its main part
        // still sends PortalButtonClick, while the arrow opens the menu.
        if (a->menu())
            if (auto* tb = qobject_cast<QToolButton*>(widgetForAction(a)))
                tb->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

void PortalToolbar::SetDisplayStyle(int style) { m_displayStyle = style; }

// Copies whose key the source no longer has keep their last state, and buttons added to the source
// since SetToolbar don't appear. Once the source is destroyed the guarded pointer is null and
// nothing changes.
void PortalToolbar::RefreshEnable() {
    if (!m_source)
        return;
    // A button shown or hidden since the toolbar was handed over follows too.
    for (QAction* a : actions())
        if (QAction* src = m_source->Button(a->objectName())) {
            a->setVisible(src->isVisible());
            a->setEnabled(KeyedToolbar::buttonEnabled(src));
            if (QMenu* m = a->menu())
                for (QAction* item : m->actions())
                    item->setEnabled(m_source->isButtonMenuEnabled(a->objectName(), item->objectName()));
        }
}

// Keys match without regard to case, and the first match in toolbar order wins.
QAction* PortalToolbar::mirror(const QString& key) const {
    for (QAction* a : actions())
        if (a->objectName().compare(key, Qt::CaseInsensitive) == 0)
            return a;
    return nullptr;
}

QStringList PortalToolbar::mirroredKeys() const {
    QStringList keys;
    for (QAction* a : actions())
        keys << a->objectName();
    return keys;
}

bool PortalToolbar::isMirroredEnabled(const QString& key) const {
    QAction* a = mirror(key);
    return a && a->isEnabled();
}

bool PortalToolbar::isMirroredItemEnabled(const QString& key, const QString& itemKey) const {
    QAction* a = mirror(key);
    if (!a || !a->menu())
        return false;
    for (QAction* item : a->menu()->actions())
        if (item->objectName().compare(itemKey, Qt::CaseInsensitive) == 0)
            return item->isEnabled();
    return false;
}

// The signal is emitted inside trigger, so its directly connected handlers have run before true is
// returned.
bool PortalToolbar::ClickPortalButtonMenu(const QString& key, const QString& itemKey) {
    QAction* a = mirror(key);
    if (!a || !a->isEnabled() || !a->menu())
        return false;
    for (QAction* item : a->menu()->actions())
        if (item->objectName().compare(itemKey, Qt::CaseInsensitive) == 0 && item->isEnabled()) {
            item->trigger();
            return true;
        }
    return false;
}

bool PortalToolbar::ClickPortalButton(const QString& key) {
    QAction* a = mirror(key);
    if (!a || a->isSeparator() || !a->isEnabled())
        return false;
    a->trigger();
    return true;
}

} // namespace korva::platform
