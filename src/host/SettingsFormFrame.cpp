/*
 * Builds the common shell of the tree-and-editor settings screens on top of ListFormFrame. The
 * constructor puts the tree into the left pane and registers the Help command. The derived screen
 * then calls LoadSettingsFrame, which translates its SettingsFrameSetup into the FrameSetup that
 * LoadFrame takes. After that the screen switches its buttons through setEditButtons, while
 * HookKeyDown filters keys ahead of the base class by the stored setup.
 */
#include "SettingsFormFrame.h"
#include "ClassicForms.h"
#include "Help.h"
#include "LibraryState.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include <QVBoxLayout>

using namespace korva::platform;

namespace korva::host {

namespace {
// Help is left out on purpose of this list: setEditButtons switches these keys and ignores others,
// so a caller's list cannot turn Help off.
const QStringList kEditButtons = {QStringLiteral("Add"),  QStringLiteral("Modify"), QStringLiteral("Delete"),
                                  QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Refresh")};
}

SettingsFormFrame::SettingsFormFrame(QWidget* parent) : ListFormFrame(parent), m_tree(new KeyedTree(FraLeft())) {
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FraLeft()->layout()->addWidget(m_tree);
    FraLeft()->setObjectName(QStringLiteral("FraTree"));
    commands().add(QStringLiteral("Help"), [this] { ShowHelpTopic(this, state().helpFile, FormHelpContext(this, HelpContextID())); });
}

SettingsFormFrame::~SettingsFormFrame() = default;

void SettingsFormFrame::LoadSettingsFrame(const SettingsFrameSetup& setup) {
    // Copied because HookKeyDown reads keepDeleteFromKeyMap long after this call has returned.
    m_settings = setup;
    m_tree->setObjectName(setup.treeName);

    auto button = [](const char* k) { return ButtonDef::standard(QString::fromLatin1(k)); };
    auto sep = [](const char* k) { return ButtonDef::separatorKey(QString::fromLatin1(k)); };
    FrameSetup s;
    s.caption = setup.caption;
    if (setup.addAndDelete)
        s.buttons.push_back(button("Add"));
    s.buttons.push_back(
        button("Modify").withToolTip(setup.spacedModifyHotKey ? QStringLiteral("修改 F8") : QStringLiteral("修改F8")));
    if (setup.addAndDelete)
        s.buttons.push_back(button("Delete"));
    for (const ButtonDef& d : {sep("BtnSep1"), button("Save"), button("Cancel"), sep("BtnSep2"), button("Refresh"),
                               sep("BtnSep3")})
        s.buttons.push_back(d);
    // BtnSep4 comes only with extra buttons; without them BtnSep3 already stands before Help and
    // two separators would meet.
    if (!setup.extraButtons.empty()) {
        for (const ButtonDef& d : setup.extraButtons)
            s.buttons.push_back(d);
        s.buttons.push_back(sep("BtnSep4"));
    }
    s.buttons.push_back(button("Help"));
    s.unloadRights = setup.unloadRights;
    s.askSaveOnUnload = true;
    s.helpContextId = setup.helpContextId;
    s.refuseSpecialCharacters = setup.refuseSpecialCharacters;
    s.panes.leftWidth = 2800;
    s.panes.leftMin = 2800;
    s.panes.leftMax = 6900;
    LoadFrame(s);
    // Pure virtual in this class, so the constructor here could not run it; it needs the derived
    // screen and the buttons handed to LoadFrame above.
    InitButtonState();
    RefreshEnable();
    m_tree->setImageList(ImgManage());
}

void SettingsFormFrame::setEditButtons(const QStringList& enabled) {
    // Buttons missing from the list are switched off: {"save", "Cancel"} enables Save and Cancel
    // and disables the other four.
    for (const QString& key : kEditButtons)
        TbrMain()->setButtonEnabled(key, enabled.contains(key, Qt::CaseInsensitive));
    TbrMain()->setButtonEnabled(QStringLiteral("Help"), true);
    RefreshEnable();
}

void SettingsFormFrame::HookKeyDown(int& keyCode, int shift) {
    // keyCode is left unchanged, so the key is withheld from the base handler but not swallowed
    // here.
    if (m_settings.keepDeleteFromKeyMap && keyCode == HostKey::Delete)
        return;
    ListFormFrame::HookKeyDown(keyCode, shift);
}

} // namespace korva::host
