/*
 * Drives the overtime entry dialog through its real widgets in its three uses: a new entry from
 * the workbench, an entry made for a day result window, and a change to a stored record. Each test
 * fills a WOTEditRequest, opens the dialog on it and then reads the widgets, the request and the
 * database. The persons travel separately, in the work table named by m_table, which the dialog
 * reads and can rewrite. Where a dialog is run modally, a DialogService handler plays the clerk.
 */
#include "WOTFixture.h"
#include "business/tbmWOTEdit.h"
#include "host/LibraryState.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/RefList.h"
#include "platform/controls/TimePicker.h"
#include "platform/services/Clock.h"
#include "platform/services/MessageBox.h"
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

using namespace korva;
using business::tbmWOTEdit;
using business::WOTEditRequest;

class tbmWOTEditTest : public test::WOTFixture {
protected:
    void SetUp() override {
        WOTFixture::SetUp();
        // A new entry takes its date from this clock, so the tests can expect 2026-03-20 whatever
        // the real day is.
        platform::Clock::setFixed(QDateTime(QDate(2026, 3, 20), QTime(9, 0)));
        m_msg.clear();
    }
    void TearDown() override {
        // The dialog goes first, so it does not outlive what the base fixture releases in its own
        // TearDown.
        m_dialog.reset();
        // The window pointer, the clock and the handler are global and would reach the next test
        // if left set. The handlers also capture locals of the test body by reference, and those
        // are gone by now.
        host::state().DayResultWindow = nullptr;
        platform::Clock::setFixed(QDateTime());
        platform::DialogService::clearHandler();
        WOTFixture::TearDown();
    }
    // The dialog goes on writing to r after Load (a click on a type shows up in r.iComputeType at
    // once), so r has to live as long as the dialog is used. The wait for activation matters to
    // the tests that ask for the focus widget. It is an EXPECT because ASSERT returns without a
    // value, which does not compile here.
    tbmWOTEdit& open(WOTEditRequest& r) {
        m_dialog = std::make_unique<tbmWOTEdit>();
        m_dialog->Load(r);
        m_dialog->show();
        m_dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        return *m_dialog;
    }
    // Which of the timing fields are enabled, in the order hours, window begin, on, off, window end,
    // on offset, delay.
    static QString enabled(const tbmWOTEdit& d) {
        // One digit per field, 1 for enabled. "1100110" means that hours, window begin, window end
        // and the on offset are open, while on, off and delay are closed.
        QString s;
        for (const QWidget* w : std::initializer_list<const QWidget*>{d.txtTime, d.dtpSCTime, d.dtpOnTime, d.dtpOffTime,
                                                                       d.dtpECTime, d.comOn, d.txtDelay})
            s += w->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
    // One digit per compute type in array order. Index i is type i + 1: clicking button 2 sets
    // iComputeType to 3.
    static QString options(const tbmWOTEdit& d) {
        QString s;
        for (const QRadioButton* o : d.optComputeType)
            s += o->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
    // The reason and the 7 hours play leftovers of an earlier entry. The dialog must not show them
    // when a new entry opens.
    WOTEditRequest workbenchEntry() {
        WOTEditRequest r;
        r.strTable = m_table;
        r.strReason = "left over";
        r.dblTime = 7;
        return r;
    }
    // Owned by the fixture, so the reference returned by open() stays good until the next open()
    // or TearDown.
    std::unique_ptr<tbmWOTEdit> m_dialog;
};

TEST_F(tbmWOTEditTest, WorkbenchEntryOpensBlankForItsPersons) {
    setPersons({"P1", "P2"});
    WOTEditRequest r = workbenchEntry();
    tbmWOTEdit& d = open(r);
    EXPECT_EQ(d.windowTitle(), "加班登记");
    EXPECT_EQ(d.txtPersonName->text(), "张三,李四");
    EXPECT_TRUE(d.txtPersonName->isEnabled());
    EXPECT_EQ(d.dtpWOT->Value(), QDate(2026, 3, 20));
    EXPECT_EQ(d.txtTime->text(), "0.00");
    EXPECT_EQ(d.txtReason->text(), ""); // a new entry starts blank
    EXPECT_EQ(d.comType->currentText(), "平时加班");
    EXPECT_TRUE(d.optComputeType[0]->isChecked());
    // Type 1 works with the hours alone, and the sixth type is not offered to a new entry.
    EXPECT_EQ(enabled(d), "1000000");
    EXPECT_EQ(options(d), "111110");
    EXPECT_EQ(d.comOn->currentText(), "当天");
}

TEST_F(tbmWOTEditTest, SwitchingTypesClearsTimesAndKeepsTexts) {
    setPersons({"P1"});
    WOTEditRequest r = workbenchEntry();
    tbmWOTEdit& d = open(r);
    d.optComputeType[2]->click();
    EXPECT_EQ(r.iComputeType, 3);
    EXPECT_EQ(enabled(d), "1111111");
    d.txtTime->setText("2.5");
    d.txtReason->setText("赶工");
    d.txtDelay->setText("5");
    d.dtpOnTime->setValue(QTime(18, 0));
    d.comOn->setCurrentIndex(0);
    // Leaves type 3 for type 2 and comes back, so the fields are compared while they are enabled
    // again. On, off and delay are closed in between.
    d.optComputeType[1]->click();
    EXPECT_EQ(enabled(d), "1100110");
    d.optComputeType[2]->click();
    EXPECT_EQ(d.txtDelay->text(), "");
    EXPECT_EQ(d.dtpOnTime->Value(), QTime(0, 0));
    EXPECT_EQ(d.comOn->currentText(), "当天");
    EXPECT_EQ(d.txtTime->text(), "2.5");
    EXPECT_EQ(d.txtReason->text(), "赶工");
    // Type 4 has no hours of its own; the next type takes them again from "0".
    d.optComputeType[3]->click();
    EXPECT_EQ(d.txtTime->text(), "0");
    EXPECT_EQ(enabled(d), "0100110");
    d.optComputeType[4]->click();
    EXPECT_EQ(d.txtTime->text(), "0");
    EXPECT_TRUE(d.txtTime->isEnabled());
}

// The reason drops the refused characters; the hours box keeps whatever is typed or pasted and
// OK refuses what is no amount with its message, writing nothing.
TEST_F(tbmWOTEditTest, KeysAndPastesTheBoxesRefuse) {
    setPersons({"P1"});
    // The fixture may already hold overtime records, so the tests compare with this count and not
    // with a fixed number.
    const int before = overtimeRows();
    WOTEditRequest r = workbenchEntry();
    tbmWOTEdit& d = open(r);
    d.txtReason->setFocus();
    QTest::keyClicks(d.txtReason, "a'b%c");
    EXPECT_EQ(d.txtReason->text(), "abc");
    // The cases separate the checks behind OK. "1e1" is refused although a usual number parser
    // reads it as 10; "123.45" has few enough digits but exceeds 99.99; "1.23456" is small enough
    // but has five decimals where four are allowed.
    struct Case {
        const char* typed;
        bool paste;
        const char* message;
    } cases[] = {
        {"-3", false, "加班时间必须大于０！"},
        {"1A.a5", false, "加班时间必须是数字！"},
        {"1e1", false, "加班时间必须是数字！"},
        {"123.45", false, "加班时间不能大于99.99！"},
        {"1.23456", false, "加班时间超出了范围：整数部分最多6位，小数部分最多4位！"},
        {"abc", true, "加班时间必须是数字！"},
        {"-0.5", true, "加班时间必须大于０！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A refused text stays in the box, so without this the next case would be added to it.
        d.txtTime->clear();
        d.txtTime->setFocus();
        // A paste inserts the whole text at once, without a key event for each character, so it
        // gets past filtering done on key strokes.
        if (c.paste) {
            QApplication::clipboard()->setText(c.typed);
            QTest::keySequence(d.txtTime, QKeySequence::Paste);
        } else {
            QTest::keyClicks(d.txtTime, c.typed);
        }
        EXPECT_EQ(d.txtTime->text(), c.typed);
        m_msg.clear();
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);
        EXPECT_EQ(m_msg.prompts().join('|'), c.message);
        EXPECT_EQ(d.txtTime->text(), c.typed);
        // The click went to the OK button; the refusal has to bring the focus back to the box in
        // question.
        EXPECT_EQ(QApplication::focusWidget(), d.txtTime);
        EXPECT_EQ(overtimeRows(), before);
    }
    // Enter moves to the next field.
    d.txtTime->setFocus();
    // A plain QDialog answers Return with its default button. Here the key only moves the focus.
    QTest::keyClick(d.txtTime, Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), d.txtTime);
}

TEST_F(tbmWOTEditTest, OkSavesForEveryPersonAndStaysOpenBlank) {
    setPersons({"P1", "P2", "P3'%"});
    const int before = overtimeRows();
    WOTEditRequest r = workbenchEntry();
    tbmWOTEdit& d = open(r);
    d.txtTime->setText("abc");
    QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    EXPECT_EQ(m_msg.lastPrompt(), "加班时间必须是数字！");
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(r.blnOkPress);
    d.txtTime->setText("2");
    d.txtReason->setText("盘点");
    QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    // One record per person. P3'% carries a quote and a percent sign, which would upset SQL pasted
    // together from text.
    EXPECT_EQ(overtimeRows(), before + 3);
    EXPECT_EQ(persons(), 0);
    EXPECT_TRUE(d.isVisible());
    // The flag stays false after a successful save too: the dialog wrote the records itself and
    // stays open. It turns true when a modified record is handed back to the caller.
    EXPECT_FALSE(r.blnOkPress);
    EXPECT_EQ(d.txtPersonName->text(), "");
    EXPECT_EQ(d.txtReason->text(), "");
    EXPECT_EQ(d.txtTime->text(), "0.00");
    // Without persons the next OK asks for them.
    QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    EXPECT_EQ(m_msg.lastPrompt(), "请选择人员！");
    QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
}

TEST_F(tbmWOTEditTest, SurplusModeReadsTheDayResultWindow) {
    setPersons({"P1", "P2"});
    test::ScriptedDayResultWindow window;
    window.datUnwantedDay = QDate(2026, 3, 18);
    window.strTempPsn = m_table;
    // Starts true, so the false expected at the end must have been written during the call.
    window.blnSucceedOV = true;
    const int before = overtimeRows();
    WOTEditRequest r;
    r.window = &window;
    r.blnShowNeed = false;
    r.iFromFlag = 8;
    r.helpContext = 40000204;
    r.strTable = m_table;
    // Takes the place of the modal loop inside ShowWOTEdit: it shows the dialog, works it and
    // returns its result as exec() would.
    platform::DialogService::setHandler([&](QDialog& dialog) {
        auto& d = static_cast<tbmWOTEdit&>(dialog);
        d.show();
        EXPECT_EQ(d.windowTitle(), "多余刷卡补加班输入界面");
        EXPECT_EQ(d.QVFrmCaption1->text(), "加班登记");
        EXPECT_EQ(d.txtPersonName->text(), "张三,李四");
        EXPECT_FALSE(d.txtPersonName->isEnabled());
        EXPECT_FALSE(d.cmdRef->isEnabled());
        EXPECT_EQ(d.dtpWOT->Value(), QDate(2026, 3, 18));
        EXPECT_TRUE(d.optComputeType[2]->isChecked());
        EXPECT_EQ(options(d), "011110");
        EXPECT_EQ(enabled(d), "1111111");
        d.txtTime->setText("2");
        d.dtpSCTime->setValue(QTime(18, 0));
        d.dtpOnTime->setValue(QTime(18, 0));
        d.dtpOffTime->setValue(QTime(20, 0));
        d.dtpECTime->setValue(QTime(20, 30));
        for (QLineEdit* box : {d.txtDelay, d.txtLeaveEarly, d.txt0SC, d.txt1SC})
            box->setText("0");
        // The window's day is March 18 and one day either side is allowed, so the 20th is refused
        // and the 19th below is accepted.
        d.dtpWOT->setValue(QDate(2026, 3, 20));
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);
        EXPECT_EQ(m_msg.lastPrompt(), "补加班的日期只能在对于刷卡的前后各一天的范围之内！");
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(r.blnOkPress);
        d.dtpWOT->setValue(QDate(2026, 3, 19));
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);
        return d.result();
    });
    EXPECT_TRUE(business::ShowWOTEdit(r, nullptr));
    EXPECT_FALSE(window.blnSucceedOV);
    EXPECT_EQ(r.iComputeType, 3);
    EXPECT_EQ(r.strDate, "2026/03/19");
    EXPECT_EQ(r.strECTime, "20:30:00");
    EXPECT_EQ(overtimeRows(), before); // the window writes the records
    EXPECT_EQ(persons(), 2);
}

TEST_F(tbmWOTEditTest, ModifyShowsTheRecordAndHandsItBack) {
    const qlonglong late = keyOf("P2", "2026-03-31"); // type 6, from 18:00 on the day to 20:00 the day after
    // The offset list has no item for 5, so the combo box shows index -1. The 5 must still be in
    // intKua1 after OK, which would fail if the value were read back from the combo box.
    db().exec("UPDATE hr_tm_OverTimeResult SET bOverDate = 5 WHERE uRecordID = ?", {late});
    WOTEditRequest r;
    ASSERT_TRUE(business::LoadWOTRecord(db(), QString::number(late), r));
    r.blnNew = false;
    r.strTable = m_table;
    tbmWOTEdit& d = open(r);
    EXPECT_EQ(d.txtPersonName->text(), "李四");
    EXPECT_FALSE(d.txtPersonName->isEnabled());
    EXPECT_TRUE(d.optComputeType[5]->isChecked());
    // A stored record keeps its type, so no type button is open, and for type 6 only the hours can
    // be changed.
    EXPECT_EQ(options(d), "000000");
    EXPECT_EQ(enabled(d), "1000000");
    EXPECT_EQ(d.txtTime->text(), "0.50");
    EXPECT_EQ(d.dtpWOT->Value(), QDate(2026, 3, 31));
    EXPECT_EQ(d.comOn->currentIndex(), -1); // an offset no list item stands for
    EXPECT_EQ(d.comOff->currentText(), "后一天");
    EXPECT_EQ(d.dtpOffTime->Value(), QTime(20, 0));
    EXPECT_EQ(d.txtDelay->text(), "-5");
    d.txtTime->setText("2");
    QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(r.blnOkPress);
    EXPECT_DOUBLE_EQ(r.dblTime, 2);
    EXPECT_EQ(r.intKua1, 5); // type 6 keeps its times untouched
}

TEST_F(tbmWOTEditTest, PersonsByTypingAndByReference) {
    setPersons({"P1"});
    WOTEditRequest r = workbenchEntry();
    tbmWOTEdit& d = open(r);
    // Sorted by code, so the comparison does not depend on the order in which the dialog wrote the
    // persons.
    const auto codes = [this] {
        QStringList out;
        const auto rs = db().query(QStringLiteral("SELECT cPsn_Num FROM %1 ORDER BY cPsn_Num").arg(m_table));
        for (int i = 0; i < rs.RecordCount(); ++i)
            out << rs.at(i, 0).toString();
        return out;
    };
    d.txtPersonName->setFocus();
    // Mixes a code, a name and an unknown entry. P2 becomes 李四, 张三 is found as P1, and "nobody" is
    // dropped. The box keeps the typed order.
    d.txtPersonName->setText("P2,张三,nobody");
    // setText clears the modified flag of a QLineEdit, so the box would look untouched when it is
    // left.
    d.txtPersonName->setModified(true); // as typing leaves it
    d.txtTime->setFocus(); // leaving the box reads it
    EXPECT_EQ(d.txtPersonName->text(), "李四,张三");
    EXPECT_EQ(codes(), (QStringList{"P1", "P2"}));

    // The first reference run is cancelled and must leave box and table alone; the second is
    // confirmed and replaces the persons.
    bool confirm = false;
    platform::DialogService::setHandler([&](QDialog& dialog) {
        auto* list = qobject_cast<platform::RefList*>(&dialog);
        // The cast gives both returns the type int, which the deduced return type of the lambda
        // requires.
        if (!list || !confirm)
            return int(QDialog::Rejected);
        // Sets every row explicitly, so persons ticked beforehand are unticked and P3'% alone
        // remains.
        for (int row = 0; row < list->table()->rowCount(); ++row)
            list->setTicked(row, list->table()->item(row, 0)->text() == "P3'%");
        list->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return list->result();
    });
    d.cmdRef->click();
    EXPECT_EQ(d.txtPersonName->text(), "李四,张三");
    EXPECT_EQ(codes(), (QStringList{"P1", "P2"}));
    confirm = true;
    d.cmdRef->click();
    EXPECT_EQ(d.txtPersonName->text(), "O'Neil 100%");
    EXPECT_EQ(codes(), QStringList{"P3'%"});
}
