#pragma once
#include "CommandTable.h"
#include "KeyMap.h"
#include <QHash>
#include <QIcon>
#include <QStringList>
#include <QWidget>
#include <vector>

class QFrame;
class QLabel;
class QSplitter;
class QSplitterHandle;

namespace korva::platform {
class KeyHook;
class KeyedToolbar;
class PortalToolbar;
} // namespace korva::platform

namespace korva::host {

// One toolbar button of a screen. A button with a portal key shows in the portal's toolbar
// under that key and group.
struct ButtonDef {
    QString key, caption, toolTip, portalGroup, portalKey;
    bool separator = false;
    int icon = 0; // icon resource shown by the classic toolbar
    // A drop-down button's items (key, text): each chosen item runs the command of its own key;
    // the button's face runs the button's key.
    std::vector<std::pair<QString, QString>> menu{};

    // Caption, tooltip, portal group and key of the shared buttons ("Print" ... "Help", "Exit").
    static ButtonDef standard(const QString& key);
    // A screen's own button.
    static ButtonDef of(const char* key, const char* caption, const char* toolTip, const char* portalGroup,
                        const char* portalKey);
    static ButtonDef separatorKey(const QString& key);
    ButtonDef withToolTip(const QString& tip) const {
        ButtonDef d = *this;
        d.toolTip = tip;
        return d;
    }
};

// Sizes of the two panes, in twips. The left pane starts at leftWidth and the splitter keeps
// it between leftMin and leftMax (0: no upper limit but the right pane's minimum).
struct PaneRules {
    int leftWidth = 2800;
    int leftMin = 2800;
    int leftMax = 0;
    int rightMin = 0;
    // Above 0: the left pane takes this part of the inner width less 200 at every resize,
    // never less than 200.
    double leftShare = 0;
    bool splitterMovable = true;
    int minWidth = 7000, minHeight = 4300;
};

// A key of a screen's own key table: pressed with the modifiers it asks for, it clicks the
// button (only when the button is on and shown, unless always). Modifier flags as the hook
// gives them (1 Shift, 2 Ctrl, 4 Alt).
struct FormHotKey {
    int keyCode = 0;
    int required = 0;          // flags that must be held
    int excluded = 0;          // flags that must not be held
    bool notCtrlAlone = false; // no match while Ctrl is the only flag held
    QString button;
    bool consume = false; // the key is used up
    bool always = false;  // pressed whatever the button's state
};

struct FrameSetup {
    QString caption; // window caption and title band
    std::vector<ButtonDef> buttons;
    QStringList disabledButtons; // after the toolbar is built
    QStringList unloadRights;    // given back in this order when the unload goes through
    bool askSaveOnUnload = false; // the save question in edit modes 1 and 2
    bool enterToKeyMap = true;    // false: Enter stays with the focused control
    // Not empty: the screen's own keys, first match wins, in place of the shared key map
    // (Ctrl+F4 still closes); any other key does nothing.
    std::vector<FormHotKey> ownKeys;
    // " % & ' * , ; < > ? _ | are never typed into the screen, but for a grid's number cell
    bool refuseSpecialCharacters = false;
    int helpContextId = 0;
    PaneRules panes;
};

// The frame every list screen stands in: toolbar TbrMain and its portal mirror CTBCtrl1, the
// title band PicTitle/LblTitle with fraSeperator, the left pane FraLeft and right pane
// FraContainer with the splitter between, the key hook and a slot for the print control.
// Every button press, hot key and portal click reaches DoToolbarCommand with the button key,
// which runs the screen's command table (commands()).
class ListFormFrame : public QWidget, public IKeyMapForm {
    Q_OBJECT
public:
    explicit ListFormFrame(QWidget* parent = nullptr);
    ~ListFormFrame() override;

    // Edit mode of the screen: 0 browsing, 1 adding, 2 modifying; other values the screen's.
    int IntOpt = 0;

    korva::platform::KeyedToolbar* TbrMain() const override { return m_tbr; }
    korva::platform::PortalToolbar* CTBCtrl1() const { return m_ctb; }
    QFrame* PicTitle() const { return m_title; }
    QLabel* LblTitle() const { return m_titleLabel; }
    QFrame* fraSeperator() const { return m_separator; }
    QFrame* FraLeft() const { return m_left; }
    QFrame* FraContainer() const { return m_container; }
    QSplitter* splitter() const { return m_splitter; }
    QSplitterHandle* PicSeperator() const;
    korva::platform::KeyHook* QVKeyHookCtrl1() const { return m_hook; }
    QWidget* Prn() const { return m_prn; }
    const QHash<QString, QIcon>& ImgManage() const { return m_images; }

    // The one entry of clicks, portal clicks and hot keys.
    void TbrMain_ButtonClick(QAction* button) override;
    // An item of a drop-down button: runs the item's command.
    virtual void TbrMain_ButtonMenuClick(QAction* button, QAction* item);
    QWidget* formWindow() const override { return const_cast<ListFormFrame*>(this); }
    int HelpContextID() const override { return m_setup.helpContextId; }

    // Closes the screen; cancel 1 when it stayed open, unloadMode the mode the close carried.
    void ExitForm(int& cancel, int& unloadMode);
    int unloadResult() const { return m_unloadResult; }
    int unloadMode() const { return m_unloadMode; }
    // Set while Shift alone is held (range selection in grids); cleared when a key is released.
    bool ShiftFlag() const { return m_shiftFlag; }

    // The characters a screen with refuseSpecialCharacters drops wherever they are typed.
    static bool isRefusedCharacter(QChar c);

    // Brings the portal's toolbar in line with the enabled buttons of TbrMain.
    void RefreshEnable();
    // Puts the hidden print control in its slot; its SettingsChanged reaches Prn_SettingsChanged.
    void setPrintControl(QWidget* prn);

protected:
    // The frame's part of the load: business object, edit mode 0, images, toolbar, caption,
    // panes and toolbar style. The screen's own steps follow.
    void LoadFrame(const FrameSetup& setup);
    void InitImageList();
    void InitToolbar(const std::vector<ButtonDef>& buttons, const QStringList& disabled);
    void InitFormCaption(const QString& caption);
    void applyPaneRules(const PaneRules& rules);
    void applyLeftLimits();

    // The one dispatcher: runs the key's command of the table, then brings the portal toolbar in
    // line unless the command's guard or right stopped it. Screens not yet on a table override it.
    virtual void DoToolbarCommand(const QString& key);
    CommandTable& commands() { return m_commands; }
    // Switches the table's buttons for a state of the screen and the portal toolbar with them.
    void setCommandState(const QString& state);
    // The save question of the unload: 6 Yes, 7 No, 2 Cancel, 100 nothing to ask.
    virtual int AskSaveOnUnload();
    // The save the Yes answer runs; false keeps the screen open with all it holds.
    virtual bool SaveOnUnload() { return true; }
    // Key routing of the hook: Ctrl+F4 closes, F4 alone does nothing, the rest goes to the key
    // map (Enter only when the setup says so).
    virtual void HookKeyDown(int& keyCode, int shift);
    // A menu item of a drop-down button, from TbrMain or the portal: by default the command of
    // the item's own key; a screen whose items are no commands of their own takes them here.
    virtual void ButtonMenuClick(const QString& buttonKey, const QString& menuKey);
    virtual void OnFormResize() {}
    virtual void OnSplitterReleased() {}
    virtual void Prn_SettingsChanged(const QString& first, const QString& second) {
        Q_UNUSED(first);
        Q_UNUSED(second);
    }

    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Key preview: the refused characters when the setup asks for it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onPrnSettingsChanged(const QString& first, const QString& second) { Prn_SettingsChanged(first, second); }

private:
    void Form_Unload(bool& cancel);
    void releaseRights();

    korva::platform::KeyedToolbar* m_tbr;
    korva::platform::PortalToolbar* m_ctb;
    QFrame* m_separator;
    QFrame* m_title;
    QLabel* m_titleLabel;
    QSplitter* m_splitter;
    QFrame* m_left;
    QFrame* m_container;
    korva::platform::KeyHook* m_hook;
    QWidget* m_prn = nullptr;
    QHash<QString, QIcon> m_images;
    FrameSetup m_setup;
    CommandTable m_commands;
    int m_unloadResult = 0;
    int m_unloadMode = 0;
    bool m_closingByProgram = false;
    bool m_unloaded = false;
    bool m_shiftFlag = false;
};

} // namespace korva::host
