// What F9 and F11 do on every form the library opens, in both editions: the key map's calculator
// and notepad where a form hands its keys to the map, the form's own keys where it has them
// (F9 its Output button, F11 nothing).
#include "host/FormRegistry.h"
#include "host/KeyMap.h"
#include "platform/controls/Calculator.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/Notepad.h"
#include "platform/services/MessageBox.h"
#include "platform/services/Edition.h"
#include "platform/services/ProgIdRegistry.h"
#include "support/KorvaFixture.h"
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <set>

using namespace korva;
using namespace korva::platform;

namespace {

// What the last key press opened. The counts live outside the fakes, because a fake belongs to
// whoever asked the registry for it and may be gone before the test reads them.
struct Opened {
    int calculators = 0;
    int notepads = 0;
};

class CountedCalculator : public ICalculator {
public:
    // The pointer is not owned. It leads to the fixture's m_opened, so a fake must not be used
    // after its test has ended.
    explicit CountedCalculator(Opened* o) : m_opened(o) {}
    void setLeft(int) override {}
    void setTop(int) override {}
    void Init(int, int) override {}
    void setCaption(const QString&) override {}
    // Only showing counts; a calculator that is created and set up but never shown leaves the
    // count at 0.
    void Show(QWidget*) override { ++m_opened->calculators; }

private:
    Opened* m_opened;
};

class CountedNotepad : public INotepad {
public:
    explicit CountedNotepad(Opened* o) : m_opened(o) {}
    void SetDatabase(const QString&) override {}
    void SetUserTable(const QString&) override {}
    // Opening is counted and not creation, because the key map keeps one notepad and opens it
    // again on later presses.
    void Open(const QString&, const QString&) override { ++m_opened->notepads; }

private:
    Opened* m_opened;
};

// Puts counting fakes behind the two tool names in the registry, so that a key press on a real
// form can be judged without any tool window.
class FormKeysTest : public test::KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        ProgIdRegistry::instance().add(QStringLiteral("clsCalculator"),
                                       [this] { return std::make_unique<CountedCalculator>(&m_opened); });
        ProgIdRegistry::instance().add(QStringLiteral("clsNotepad"),
                                       [this] { return std::make_unique<CountedNotepad>(&m_opened); });
        // Drops a notepad left over from an earlier test; otherwise F11 would reuse it and the
        // counting fake would never be asked for.
        host::ResetNotepad();
        // Answers dialogs at once with 0, so a form that opens a modal one cannot block the run.
        DialogService::setHandler([](QDialog&) { return 0; });
    }
    void TearDown() override {
        DialogService::clearHandler();
        // A kept notepad would still point to this fixture's counts, so it has to go before the
        // fixture does.
        host::ResetNotepad();
        ProgIdRegistry::instance().remove(QStringLiteral("clsCalculator"));
        ProgIdRegistry::instance().remove(QStringLiteral("clsNotepad"));
        // The edition is global and the test's loop ends on Classic, so it is set back for the
        // tests that follow.
        setEdition(Edition::Korva);
        KorvaFixture::TearDown();
    }
    Opened m_opened;
};

} // namespace

namespace {

// Two of the outcomes depend on the Output button, so the test presses F9 with the button on and
// again with it off wherever a form has one.
enum class F9 {
    Calculator,           // the key map's
    OutputElseCalculator, // Output while it is shown and on, else the key map's calculator
    OutputElseNothing,    // Output while it is shown and on, else nothing
    Nothing,
};
enum class F11 { Notepad, Nothing };

// Expected outcomes for one form, with a separate pair for the classic edition. For tbmTeamManage,
// kOut and kNo9 mean that F9 exports in the Korva edition and does nothing in the classic one.
struct FormKeys {
    const char* form;
    F9 f9, classicF9;
    F11 f11, classicF11;
};

constexpr F9 kCalc = F9::Calculator, kOutCalc = F9::OutputElseCalculator, kOut = F9::OutputElseNothing,
             kNo9 = F9::Nothing;
constexpr F11 kPad = F11::Notepad, kNo11 = F11::Nothing;

// Every registered form, as each screen gives its keys.
constexpr FormKeys kFormKeys[] = {
    {"frmAbout", kCalc, kCalc, kPad, kPad},
    {"frmBrowser", kCalc, kCalc, kPad, kPad},
    {"frmFloat", kCalc, kCalc, kPad, kPad},
    {"frmFlow", kCalc, kCalc, kPad, kPad},
    {"frmKJYL", kCalc, kCalc, kPad, kPad},
    {"frmTMTypeSet", kNo9, kNo9, kNo11, kNo11}, // Enter alone, as Tab
    {"tbmClassTeamManage", kCalc, kCalc, kPad, kPad},
    {"tbmDataImport", kOut, kNo9, kNo11, kNo11}, // classic: no Del, no F9
    {"tbmDayDataStat", kOutCalc, kCalc, kPad, kPad}, // classic: no Output
    {"tbmDayResultCompute", kOutCalc, kOutCalc, kPad, kPad},
    {"tbmFormula", kCalc, kCalc, kPad, kPad},
    {"tbmMachineManage", kNo9, kNo9, kNo11, kNo11}, // F6, F1 and Ctrl+F4 only
    {"tbmMonthDataCollect", kOutCalc, kCalc, kPad, kPad}, // classic: every key to the map
    {"tbmMonthDataCollectTemp", kOutCalc, kOutCalc, kPad, kPad},
    {"tbmMonthDataStat", kOutCalc, kCalc, kPad, kPad}, // classic: no Output
    {"tbmPersonSet", kOut, kOut, kNo11, kNo11},
    {"tbmRestDayManage", kCalc, kCalc, kPad, kPad},
    {"tbmRuleManage", kCalc, kCalc, kPad, kPad},
    {"tbmSetColumn", kCalc, kCalc, kPad, kPad},
    {"tbmSetPeriod", kCalc, kCalc, kPad, kPad},
    {"tbmTeamManage", kOut, kNo9, kNo11, kNo11}, // classic: Ctrl+P, Ctrl+R, Ctrl+D, Ctrl+F4, F1
    {"tbmTimeClassManage", kCalc, kCalc, kPad, kPad},
    {"tbmTimeTypeMaintain", kCalc, kCalc, kPad, kPad},
    {"tbmTimeUnit", kCalc, kCalc, kPad, kPad},
    {"tbmTimeUseless", kCalc, kCalc, kPad, kPad},
    {"tbmUDProcess", kNo9, kNo9, kNo11, kNo11}, // Enter alone, as Tab
    {"tbmUnwantedtoOV", kCalc, kCalc, kPad, kPad},
    {"tbmUsualDeal", kOut, kNo9, kNo11, kNo11}, // classic: Ctrl+P, Ctrl+R, Ctrl+D, Ctrl+F4, F8, F5, F1
    {"tbmWOTEdit", kNo9, kNo9, kNo11, kNo11},   // Enter alone, as Tab
};

} // namespace

// Opens each form of the table in both editions and sends it real key events, so the form's own
// key handling and the shared key map are tested together.
TEST_F(FormKeysTest, F9AndF11OnEveryFormAsItsScreenGivesThem) {
    // Lower-cased because the registry's names are compared just as they come. The sets must match
    // both ways: a newly registered form needs a row, and a row needs a registered form.
    std::set<QString> listed;
    for (const FormKeys& k : kFormKeys)
        listed.insert(QString::fromLatin1(k.form).toLower());
    const QStringList names = host::FormRegistry::instance().formNames();
    EXPECT_EQ(listed, std::set<QString>(names.begin(), names.end())) << "a form without its row";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exported = dir.filePath(QStringLiteral("输出.csv"));
    for (Edition edition : {Edition::Korva, Edition::Classic}) {
        // Set before the form is created, so that building the form and handling its keys both see
        // the same edition.
        setEdition(edition);
        for (const FormKeys& k : kFormKeys) {
            const bool classic = edition == Edition::Classic;
            SCOPED_TRACE(std::string(k.form) + (classic ? " (classic)" : " (korva)"));
            const F9 f9 = classic ? k.classicF9 : k.f9;
            const F11 f11 = classic ? k.classicF11 : k.f11;
            std::unique_ptr<QWidget> form(
                host::FormRegistry::instance().create(QString::fromLatin1(k.form), QString(), QString()));
            // An assertion and not an expectation, since the lines below use the pointer. A
            // failure here also ends the loop for the remaining forms.
            ASSERT_NE(form, nullptr);
            form->resize(1280, 800);
            form->show();
            QApplication::setActiveWindow(form.get());
            // Sends the key to the widget with the focus, as a user's key would go, or to the form
            // when nothing has it. Counts and messages are emptied first, so each check speaks for
            // one press only.
            const auto key = [&](Qt::Key qtKey) {
                m_opened = {};
                m_msg.clear();
                QTest::keyClick(form->focusWidget() ? form->focusWidget() : form.get(), qtKey);
            };
            auto* tb = form->findChild<KeyedToolbar*>(QStringLiteral("TbrMain"));
            const bool output = tb && tb->Button(QStringLiteral("Output"));
            const bool pressesOutput = f9 == F9::OutputElseCalculator || f9 == F9::OutputElseNothing;
            // A row that promises Output needs the button to exist. The reverse is allowed: a form
            // may have the button without tying F9 to it.
            EXPECT_TRUE(output || !pressesOutput) << "no Output button";
            if (output) {
                // Forced on, because a form may start with the button hidden or disabled and the
                // row describes the case where it can be pressed.
                tb->setButtonVisible(QStringLiteral("Output"), true);
                tb->setButtonEnabled(QStringLiteral("Output"), true);
                // Answers the file dialog in advance. The name is cleared right after the press,
                // so one that went unused cannot answer a later dialog.
                FileDialogService::setNextFileName(exported);
                key(Qt::Key_F9);
                FileDialogService::clear();
                EXPECT_EQ(m_opened.calculators, 0) << "F9, Output on";
                EXPECT_EQ(m_msg.prompts(), pressesOutput ? QStringList{QStringLiteral("输出成功！")} : QStringList{})
                    << "F9, Output on";
                // QFile::remove succeeds only if the file is there, so this proves that the export
                // wrote it and also clears the way for the next form.
                EXPECT_EQ(QFile::remove(exported), pressesOutput);
                // Only switched off and still visible, so the next press tests the fallback for a
                // disabled button.
                tb->setButtonEnabled(QStringLiteral("Output"), false);
            }
            key(Qt::Key_F9);
            // With Output off or absent, OutputElseCalculator expects one calculator and
            // OutputElseNothing expects none.
            EXPECT_EQ(m_opened.calculators, f9 == F9::Calculator || f9 == F9::OutputElseCalculator ? 1 : 0)
                << "F9" << (output ? ", Output off" : "");
            // The success prompt would show up here if F9 still exported with the button off.
            EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
            key(Qt::Key_F11);
            EXPECT_EQ(m_opened.notepads, f11 == F11::Notepad ? 1 : 0) << "F11";
            EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
            form->hide();
        }
    }
}
