#pragma once
#include "ListFormFrame.h"
#include <QString>
#include <QStringList>

namespace korva::platform {
class KeyedTree;
}

namespace korva::host {

// What a settings screen tells its frame.
struct SettingsFrameSetup {
    QString caption;                  // window caption and title band
    QString treeName = QStringLiteral("TvwMaintain");
    bool addAndDelete = true;         // false: the eight-button toolbar without Add and Delete
    bool spacedModifyHotKey = false;  // tooltip "修改 F8" instead of "修改F8"
    bool refuseSpecialCharacters = false; // the form refuses " % & ' * , ; < > ? _ | wherever typed
    bool keepDeleteFromKeyMap = false;    // the Delete key never reaches the key map
    QStringList unloadRights;         // given back in this order when the screen closes
    std::vector<ButtonDef> extraButtons; // after Refresh, with a separator of their own, before Help
    int helpContextId = 0;
};

// The frame of the tree-and-editor settings screens (categories, units, deduction segments,
// rules, and the shift and team screens after their pattern): toolbar Add, Modify, Delete,
// Save, Cancel, Refresh, Help with its portal mirror, the title band, the tree on the left,
// the editor frame FraContainer on the right, the hot keys, and the save question when the
// screen closes in edit mode (IntOpt 1 or 2).
//
// A screen derives from it, builds its editor into FraContainer(), calls LoadSettingsFrame,
// fills the tree, puts its commands into commands() (Help is there already) and implements
// InitButtonState and SaveOnUnload.
class SettingsFormFrame : public ListFormFrame {
    Q_OBJECT
public:
    explicit SettingsFormFrame(QWidget* parent = nullptr);
    ~SettingsFormFrame() override;

    // The screen's tree (TvwMaintain, or TvwRule on the rule screen), in the left pane.
    korva::platform::KeyedTree* Tree() const { return m_tree; }

protected:
    // The frame's part of the load: images, toolbar (with InitButtonState for the first
    // state of the buttons), caption, toolbar style and the tree's image list.
    void LoadSettingsFrame(const SettingsFrameSetup& setup);
    // First state of the toolbar buttons, run when the toolbar is built.
    virtual void InitButtonState() = 0;
    // Enables exactly the given buttons among Add, Modify, Delete, Save, Cancel and Refresh
    // (Help stays on) and brings the portal toolbar in line.
    void setEditButtons(const QStringList& enabled);

    void HookKeyDown(int& keyCode, int shift) override;

private:
    korva::platform::KeyedTree* m_tree;
    SettingsFrameSetup m_settings;
};

} // namespace korva::host
