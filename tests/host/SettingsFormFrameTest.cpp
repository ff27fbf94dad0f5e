/*
 * Checks the frame shared by the settings screens: which toolbar buttons, tooltips and tree name a
 * setup produces, and how typing, the Delete key and closing behave. A small sample screen records
 * the toolbar commands and save requests it receives. The setup's flags are what make one screen
 * differ from another, so the tests build several setups and compare the results.
 */
#include "host/KeyMap.h"
#include "host/SettingsFormFrame.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include "support/KorvaFixture.h"
#include <QAction>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QLabel>

using namespace korva;
using namespace korva::platform;
using korva::test::KorvaFixture;

namespace {

// Stands in for a real screen: one text box, one tree node, and overrides that record instead of
// acting.
class SampleSettings : public host::SettingsFormFrame {
public:
    explicit SampleSettings(const host::SettingsFrameSetup& s) {
        box = new QLineEdit(FraContainer());
        FraContainer()->layout()->addWidget(box);
        LoadSettingsFrame(s);
        Tree()->AddNode(QString(), "r", "根");
    }
    QLineEdit* box;
    QStringList commands;
    int saves = 0;

protected:
    void InitButtonState() override { setEditButtons({"Add", "Modify", "Delete", "Refresh"}); }
    void DoToolbarCommand(const QString& key) override { commands << key; }
    // Counts the request and reports no save, so a test can tell whether closing tried to save.
    bool SaveOnUnload() override {
        ++saves;
        return false;
    }
};

// Follows the order of the button keys and skips separators, which have keys but no useful
// tooltip.
QStringList toolTips(KeyedToolbar* t) {
    QStringList out;
    for (const QString& k : t->ButtonKeys())
        if (QAction* b = t->Button(k); b && !b->isSeparator())
            out << b->toolTip();
    return out;
}

} // namespace

class SettingsFormFrameTest : public KorvaFixture {
protected:
    void TearDown() override {
        // The key sender is global, so the stub set by a test must not stay behind.
        host::setKeySender({});
        KorvaFixture::TearDown();
    }
};

TEST_F(SettingsFormFrameTest, ToolbarsOfTheFourScreens) {
    host::SettingsFrameSetup full;
    full.caption = "考勤类别";
    SampleSettings category(full);
    EXPECT_EQ(category.TbrMain()->ButtonKeys(), (QStringList{"Add", "Modify", "Delete", "BtnSep1", "Save", "Cancel",
                                                             "BtnSep2", "Refresh", "BtnSep3", "Help"}));
    EXPECT_EQ(toolTips(category.TbrMain()),
              (QStringList{"增加 F5", "修改F8", "删除 Del", "保存 F6", "放弃 Ctrl+G", "刷新 Ctrl+H", "帮助 F1"}));
    EXPECT_EQ(category.Tree()->objectName(), "TvwMaintain");
    EXPECT_EQ(category.LblTitle()->text(), "考勤类别");

    host::SettingsFrameSetup unit;
    unit.caption = "考勤单位";
    // Drops Add and Delete, while the separators are still numbered from 1.
    unit.addAndDelete = false;
    SampleSettings units(unit);
    EXPECT_EQ(units.TbrMain()->ButtonKeys(),
              (QStringList{"Modify", "BtnSep1", "Save", "Cancel", "BtnSep2", "Refresh", "BtnSep3", "Help"}));
    // Save and Cancel start disabled because nothing is being edited yet.
    EXPECT_EQ(units.TbrMain()->enabledKeys(), (QStringList{"Modify", "Refresh", "Help"}));

    host::SettingsFrameSetup rule;
    rule.treeName = "TvwRule";
    // Puts a space before the hot key: 修改 F8 instead of the default 修改F8.
    rule.spacedModifyHotKey = true;
    SampleSettings rules(rule);
    EXPECT_EQ(rules.TbrMain()->Button("Modify")->toolTip(), "修改 F8");
    EXPECT_EQ(rules.Tree()->objectName(), "TvwRule");
}

TEST_F(SettingsFormFrameTest, KeyFilterDeleteKeyAndCloseQuestion) {
    // Swallows keys the key map would send on, so the outcome depends on the frame alone.
    host::setKeySender([](host::IKeyMapForm&, int) {});
    host::SettingsFrameSetup filtering;
    filtering.refuseSpecialCharacters = true;
    host::SettingsFrameSetup plain;
    plain.keepDeleteFromKeyMap = true;
    for (bool filter : {true, false}) {
        SCOPED_TRACE(filter ? "category screen" : "unit screen");
        SampleSettings screen(filter ? filtering : plain);
        screen.show();
        screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
        screen.box->setFocus();
        // The filtering screen drops _ ' % | and ; as they are typed, which leaves abcde. The
        // other keeps all ten characters.
        QTest::keyClicks(screen.box, "a_b'c%d|e;");
        EXPECT_EQ(screen.box->text(), filter ? "abcde" : "a_b'c%d|e;");
        // Delete in a box deletes text; elsewhere the category screen's key map presses Delete.
        QTest::keyClick(screen.box, Qt::Key_Home);
        QTest::keyClick(screen.box, Qt::Key_Delete);
        EXPECT_EQ(screen.box->text(), filter ? "bcde" : "_b'c%d|e;");
        EXPECT_EQ(screen.commands, QStringList{});
        // The form itself must hold the focus, or the key would go to the text box and delete a
        // character.
        screen.setFocusPolicy(Qt::StrongFocus);
        screen.setFocus();
        QTest::keyClick(&screen, Qt::Key_Delete);
        EXPECT_EQ(screen.commands, filter ? QStringList{"Delete"} : QStringList{});

        // Closing while editing asks; Cancel keeps the screen open and ExitForm reports it.
        screen.IntOpt = 2;
        m_msg.queueAnswer(MsgCancel);
        int cancel = 0, mode = 0;
        screen.ExitForm(cancel, mode);
        EXPECT_EQ(cancel, 1);
        EXPECT_TRUE(screen.isVisible());
        EXPECT_EQ(m_msg.lastPrompt(), "是否保存对当前单据的编辑？");
        m_msg.queueAnswer(MsgNo);
        // Answering No sets cancel back from 1 to 0 and lets the form close without a save
        // request.
        screen.ExitForm(cancel, mode);
        EXPECT_EQ(cancel, 0);
        EXPECT_EQ(screen.saves, 0);
    }
}
