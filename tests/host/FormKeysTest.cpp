// Every form the library opens hands the key map's form tools on: F9 the calculator, F11 the
// notepad, whatever keys of its own the form has.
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
#include <QTest>

using namespace korva;
using namespace korva::platform;

namespace {

struct Opened {
    int calculators = 0;
    int notepads = 0;
};

class CountedCalculator : public ICalculator {
public:
    explicit CountedCalculator(Opened* o) : m_opened(o) {}
    void setLeft(int) override {}
    void setTop(int) override {}
    void Init(int, int) override {}
    void setCaption(const QString&) override {}
    void Show(QWidget*) override { ++m_opened->calculators; }

private:
    Opened* m_opened;
};

class CountedNotepad : public INotepad {
public:
    explicit CountedNotepad(Opened* o) : m_opened(o) {}
    void SetDatabase(const QString&) override {}
    void SetUserTable(const QString&) override {}
    void Open(const QString&, const QString&) override { ++m_opened->notepads; }

private:
    Opened* m_opened;
};

class FormKeysTest : public test::KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        ProgIdRegistry::instance().add(QStringLiteral("clsCalculator"),
                                       [this] { return std::make_unique<CountedCalculator>(&m_opened); });
        ProgIdRegistry::instance().add(QStringLiteral("clsNotepad"),
                                       [this] { return std::make_unique<CountedNotepad>(&m_opened); });
        host::ResetNotepad();
        DialogService::setHandler([](QDialog&) { return 0; });
    }
    void TearDown() override {
        DialogService::clearHandler();
        host::ResetNotepad();
        ProgIdRegistry::instance().remove(QStringLiteral("clsCalculator"));
        ProgIdRegistry::instance().remove(QStringLiteral("clsNotepad"));
        setEdition(Edition::Korva);
        KorvaFixture::TearDown();
    }
    Opened m_opened;
};

} // namespace

TEST_F(FormKeysTest, F9AndF11ReachTheKeyMapOnEveryForm) {
    const QStringList names = host::FormRegistry::instance().formNames();
    ASSERT_GT(names.size(), 20);
    for (Edition edition : {Edition::Korva, Edition::Classic}) {
        setEdition(edition);
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString() + (edition == Edition::Classic ? " (classic)" : " (korva)"));
            std::unique_ptr<QWidget> form(host::FormRegistry::instance().create(name, name, QString()));
            ASSERT_NE(form, nullptr);
            form->resize(1280, 800);
            form->show();
            QApplication::setActiveWindow(form.get());
            // Where F9 is a form's own export key it presses Output while that is usable; off, F9
            // is the calculator's.
            if (auto* tb = form->findChild<KeyedToolbar*>(QStringLiteral("TbrMain")))
                if (tb->Button(QStringLiteral("Output")))
                    tb->setButtonEnabled(QStringLiteral("Output"), false);
            QWidget* target = form->focusWidget() ? form->focusWidget() : form.get();
            m_opened = {};
            m_msg.clear();
            QTest::keyClick(target, Qt::Key_F9);
            QTest::keyClick(form->focusWidget() ? form->focusWidget() : form.get(), Qt::Key_F11);
            EXPECT_EQ(m_opened.calculators, 1) << "F9";
            EXPECT_EQ(m_opened.notepads, 1) << "F11";
            EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
            form->hide();
        }
    }
}
