#pragma once
#include <QStringList>
#include <QIcon>
#include <QToolBar>
#include <functional>

namespace korva::platform {

// A form's own toolbar. Its buttons are found by key (without regard to case); each is a
// QAction whose objectName is the key and whose data() is the tag.
class KeyedToolbar : public QToolBar {
    Q_OBJECT
public:
    enum ButtonStyle { tbrDefault = 0, tbrSeparator = 3, tbrDropdown = 5 };

    explicit KeyedToolbar(QWidget* parent = nullptr);

    // The picture a new button of a key gets (none when it gives a null icon); a toolbar whose
    // buttons carry pictures shows them above the captions.
    using ButtonPictures = std::function<QIcon(const QString& key)>;
    static void setButtonPictures(ButtonPictures pictures);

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

    // The items of a drop-down button: a click on the button's face is a ButtonClick, a click
    // on an item a ButtonMenuClick with the item (objectName the item's key).
    QAction* AddButtonMenu(const QString& buttonKey, const QString& itemKey, const QString& text);
    QAction* ButtonMenu(const QString& buttonKey, const QString& itemKey) const; // null when none
    QStringList ButtonMenuKeys(const QString& buttonKey) const;
    QString ButtonMenuText(const QString& buttonKey, const QString& itemKey) const;
    bool isButtonMenuEnabled(const QString& buttonKey, const QString& itemKey) const;
    void setButtonMenuEnabled(const QString& buttonKey, const QString& itemKey, bool enabled);
    // An item chosen as the user chooses it: nothing when the button or the item is off or missing.
    bool ClickButtonMenu(const QString& buttonKey, const QString& itemKey);

signals:
    void ButtonClick(QAction* button);
    void ButtonMenuClick(QAction* button, QAction* item);

private:
    QList<QAction*> m_buttons;
};

} // namespace korva::platform
