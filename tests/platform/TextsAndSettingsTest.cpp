#include "platform/services/LangTexts.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ProgIdRegistry.h"
#include "platform/services/Settings.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korva::platform;

TEST(StringTable, KnownKeyGivesItsTextAndUnknownKeyItself) {
    clsStringTable t;
    EXPECT_EQ(t.GetString("ZN.HR.TM.KORVA.tbmDataImport.0017"), QStringLiteral("考勤休假管理"));
    EXPECT_EQ(t.GetString("ZN.HR.TM.KORVA.nothing.999"), "ZN.HR.TM.KORVA.nothing.999");
}

TEST(ResFormatter, HighIndexesDoNotEatLowOnes) {
    clsStringTable t;
    clsResFormatter f(&t);
    // Eleven arguments: %1 must not take the start of %10 or %11.
    TResource r{"%1,%10,%11,%2", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}};
    EXPECT_EQ(f.Format(r), "a,j,k,b");
}

TEST(DefaultAnswers, ByButtonCode) {
    struct Case {
        int buttons, answer;
    } cases[] = {{0, MsgOk}, {35, MsgYes}, {36, MsgYes}, {64, MsgOk}, {65, MsgOk}, {292, MsgNo}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons);
        EXPECT_EQ(defaultAnswer(c.buttons), c.answer);
    }
}

TEST(ScriptedBox, RecordsPromptsAndAnswersInOrder) {
    ScriptedMessageBox box;
    box.queueAnswer(MsgNo);
    EXPECT_EQ(box.ShowMsgBox("q1", 36, "t", "", 0), MsgNo);
    EXPECT_EQ(box.ShowMsgBox("q2", 36, "t", "", 0), MsgYes);
    EXPECT_EQ(box.prompts(), QStringList({"q1", "q2"}));
}

TEST(Settings, MachineValuesAndPerUserValuesLiveInTheGivenFolder) {
    QTemporaryDir tmp;
    Settings::setBaseDir(tmp.path());
    QString v;
    EXPECT_FALSE(Settings::readMachineValue("SOFTWARE\\QvSoft\\RQ\\V5.600\\Appearance", "Toolbar Style", &v));
    Settings::writeMachineValue("SOFTWARE\\QvSoft\\RQ\\V5.600\\Appearance", "Toolbar Style", "P");
    EXPECT_TRUE(Settings::readMachineValue("SOFTWARE\\QvSoft\\RQ\\V5.600\\Appearance", "Toolbar Style", &v));
    EXPECT_EQ(v, "P");
    Settings::SaveRegEdit("TM0107", "PageSize", 50, "u1");
    EXPECT_EQ(Settings::GetRegEdit("TM0107", "PageSize", 30, "u1").toInt(), 50);
    EXPECT_EQ(Settings::GetRegEdit("TM0107", "PageSize", 30, "u2").toInt(), 30);
    Settings::setBaseDir({});
}

namespace {
struct Thing : IComponent {
    int n = 7;
};
} // namespace

TEST(ProgIds, CreateByIdentifierCaseInsensitively) {
    ProgIdRegistry::instance().add("Test.Thing", [] { return std::make_unique<Thing>(); });
    auto t = ProgIdRegistry::instance().create<Thing>("test.thing");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->n, 7);
    EXPECT_FALSE(ProgIdRegistry::instance().create<Thing>("Test.Other"));
    ProgIdRegistry::instance().remove("Test.Thing");
}
