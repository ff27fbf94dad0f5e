#pragma once
#include <QStringList>
#include <QToolBar>

namespace korva::platform {

// A form's own toolbar. Its buttons are found by key (without regard to case); each is a
// QAction whose objectName is the key and whose data() is the tag.
class KeyedToolbar : public QToolBar {
    Q_OBJECT
public:
    enum ButtonStyle { tbrDefault = 0, tbrSeparator = 3, tbrDropdown = 5 };

    explicit KeyedToolbar(QWidget* parent = nullptr);

    // Adds a button at a 1-based index; 0 or an index past the end appends it.
    QAction* AddButton(const QString& key, int style = tbrDefault, const QString& caption = QString(), int index = 0);
    QAction* Button(const QString& key) const; // null when there is none
    QAction* ButtonAt(int index) const;        // 1-based; null outside
    int ButtonCount() const;
    QStringList ButtonKeys() const;
    void ClearButtons();
    static QString keyOf(const QAction* button);
    // A button's own Enabled, which hiding it does not change (a hidden QAction reads as
    // disabled). Change it through setButtonEnabled.
    static bool buttonEnabled(const QAction* button);

    // Missing buttons read as hidden and disabled and ignore changes. Visible and Enabled are
    // independent, as the screens use them.
    bool isButtonEnabled(const QString& key) const;
    bool isButtonVisible(const QString& key) const;
    void setButtonEnabled(const QString& key, bool enabled);
    void setButtonsEnabled(const QStringList& keys, bool enabled);
    void setButtonVisible(const QString& key, bool visible);
    QString Tag(const QString& key) const;
    void setTag(const QString& key, const QString& tag);
    // The keys of the enabled buttons, in order (what a clerk can press).
    QStringList enabledKeys() const;

    // A click as the user makes it: nothing for a disabled, hidden or missing button.
    bool ClickButton(const QString& key);

    // The menu of a drop-down button: items found by key (without regard to case) in the order
    // added. The button's own click runs as any button's; an item's choice is ButtonMenuClick.
    QAction* AddMenuItem(const QString& buttonKey, const QString& itemKey, const QString& text);
    QAction* MenuItem(const QString& buttonKey, const QString& itemKey) const; // null when none
    QStringList MenuItemKeys(const QString& buttonKey) const;
    bool isMenuItemEnabled(const QString& buttonKey, const QString& itemKey) const;
    void setMenuItemEnabled(const QString& buttonKey, const QString& itemKey, bool enabled);
    // A choice as the user makes it: nothing when the button is hidden or disabled, or the item
    // disabled or missing.
    bool ClickMenuItem(const QString& buttonKey, const QString& itemKey);

signals:
    void ButtonClick(QAction* button);
    void ButtonMenuClick(QAction* button, QAction* item);

private:
    QList<QAction*> m_buttons;
};

} // namespace korva::platform
