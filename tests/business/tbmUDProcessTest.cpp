// The business entry dialog driven as a clerk drives it.
#include "business/tbmUDProcess.h"
#include "DealEntryFixture.h"
#include "business/BusinessModify.h"
#include "business/UsualDealModify.h"
#include "business/tbmUsualDeal.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/TimePicker.h"
#include "platform/services/MessageBox.h"
#include "platform/data/StatementError.h"
#include "support/HeldAccount.h"
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <functional>

namespace korva::test {
namespace {

using namespace korva::business;

// Works the real entry dialog with simulated clicks and keys, then checks the messages shown, the
// boxes and the rows in the database. A test of a new entry fills the person table with
// setPersons, builds the dialog on newVars(kind) and shows it itself; a test of an edit goes
// through editStored, which lets the record editor open the dialog. Kinds 2 to 5 are leave, trip,
// vacation and rest, and 6 is the quota page. Leave and trips are stored by OK itself, while the
// other kinds hand their values to the callback given to setCommit. Key and focus checks need the
// window active first.
class tbmUDProcessTest : public DealEntryFixture {
protected:
    // Puts both ends on the same day, so a test whose span crosses midnight sets the four pickers
    // itself. No focus moves here; a test that wants the amount box brought up to date moves the
    // focus afterwards.
    void setSpan(tbmUDProcess::SpanPage& p, QDate d, QTime b, QTime e) {
        p.bDate->setValue(d);
        p.bTime->setValue(b);
        p.eDate->setValue(d);
        p.eTime->setValue(e);
    }
    void TearDown() override {
        // The handler from editStored refers to that call's arguments, so it has to be gone before
        // another test opens a dialog.
        platform::DialogService::clearHandler();
        DealEntryFixture::TearDown();
    }
    // An edit as the workbench runs it: the record read by key and shown in the dialog, the
    // clerk's steps, OK (then Cancel if the dialog stayed), the values written back by key.
    void editStored(int kind, const QString& key, const std::function<void(tbmUDProcess&)>& clerk) {
        business::tbmUsualDeal w;
        // The editor is given the same person table that setPersons fills for new entries.
        w.strTempPsn = m_table;
        business::RecordEdit e;
        // ASSERT_TRUE returns only from this helper: when the record cannot be read, the calling
        // test carries on and its own checks report the rest.
        ASSERT_TRUE(LoadStoredRecord(db(), kind, key, e.record));
        // The handler runs in place of the modal loop, so the clerk's steps, OK and the closing
        // all happen inside the editor call below, and the value returned is the dialog's result.
        platform::DialogService::setHandler([&](QDialog& d) {
            auto* u = dynamic_cast<tbmUDProcess*>(&d);
            d.show();
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            clerk(*u);
            QTest::mouseClick(u->cmdOk, Qt::LeftButton);
            // Still visible means OK was refused. Cancel then closes the dialog, so a refused edit
            // ends as not accepted and nothing is written back.
            if (d.isVisible())
                QTest::mouseClick(u->cmdCancel, Qt::LeftButton);
            return d.result();
        });
        // The editor changes only the record in memory. The row changes in SaveRecordModify, which
        // runs only when the editor reports an accepted edit.
        if (businessRecordEditor()(w, e)) {
            const WriteResult r = SaveRecordModify(db(), e.record);
            EXPECT_TRUE(r.ok) << r.message.toStdString();
        }
    }
};

TEST_F(tbmUDProcessTest, NewLeaveIsSavedAndTheDialogStaysOpenForTheNext) {
    setPersons({"P1", "P2"});
    UDProcessVars v = newVars(2);
    v.strLAppName = QStringLiteral("old"); // a new record starts empty
    tbmUDProcess d(v);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("请假登记"));
    EXPECT_EQ(d.Fra->currentWidget(), static_cast<QWidget*>(d.L.frame));
    // The order of the names in the box is not part of the rule, so they are sorted first; by
    // character code 张 comes before 李.
    QStringList names = d.L.name->text().split(',');
    names.sort();
    EXPECT_EQ(names, (QStringList{"张三", "李四"}));
    EXPECT_TRUE(d.L.app->text().isEmpty());
    EXPECT_EQ(d.L.type->currentText(), QStringLiteral("事假"));
    EXPECT_EQ(d.L.bDate->Value(), QDate::currentDate());
    EXPECT_FALSE(d.L.amount->isVisible());

    // Enter moves on to the next field.
    d.L.app->setFocus();
    // The apostrophe is dropped as it is typed, so the approver stored further down is wangwu.
    QTest::keyClicks(d.L.app, QStringLiteral("wang'wu"));
    EXPECT_EQ(d.L.app->text(), QStringLiteral("wangwu"));
    QTest::keyClick(d.L.app, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), d.L.reason);

    // Each person's leave holds the hours the schedule gives: 3 before noon and 4 after.
    setSpan(d.L, QDate(2026, 3, 3), QTime(9, 0), QTime(17, 0));
    QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
    // One OK writes one row per person, so two persons give a count of 2. The 7 hours are 09:00 to
    // 12:00 and 13:00 to 17:00, with the noon hour left out.
    EXPECT_EQ(
        count("SELECT count(*) FROM hr_tm_Leave WHERE dBeginDate = '2026-03-03 09:00:00' AND nLeaveHours = 7 "
              "AND vApprover = ?",
              {QStringLiteral("wangwu")}),
        2);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.L.name->text().isEmpty());
    EXPECT_TRUE(d.L.app->text().isEmpty());
    // The person table is emptied together with the box. Without that, the next OK would enter the
    // same two persons again instead of asking for some.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(m_table)).toInt(), 0);

    // The next entry without persons is refused with the person question box.
    QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].prompt, QStringLiteral("请选择请假人员！"));
    EXPECT_EQ(m_msg.shown()[0].buttons, 64);

    // Typed persons are parsed when the box is left.
    d.L.name->setFocus();
    // A code that is found turns into the person's name and one that is not found falls out: "P2,
    // xx" leaves 李四 alone.
    QTest::keyClicks(d.L.name, QStringLiteral("P2, xx"));
    d.L.app->setFocus();
    EXPECT_EQ(d.L.name->text(), QStringLiteral("李四"));
    EXPECT_EQ(d.previewPerson(), QStringLiteral("P2"));

    QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    // blnOkPress stays false although leave was saved above: on this page it does not tell whether
    // anything was stored.
    EXPECT_FALSE(v.blnOkPress);
    EXPECT_FALSE(d.isVisible());
}

// New leave and trips hold each person's scheduled amount over the days they span (leave in
// hours, trips in days), not a placeholder.
TEST_F(tbmUDProcessTest, NewLeaveAndTripsHoldEachPersonsScheduledAmount) {
    // The query gives one row per person, and each is compared as "person amount", such as "P1
    // 12", so a missing person or an extra row fails as well as a wrong amount.
    struct SpanCase {
        const char* name;
        int kind;
        QDateTime begin, end;
        const char* sql; // amount per person, ordered by person
        QStringList amounts;
    };
    // A full day counts 8 hours, 4 on each side of noon. The first leave is 8 hours on 2 March and
    // 4 on the morning of 3 March, so 12. The first trip is half a day on the afternoon of 3 March
    // and the whole of 4 March, so 1.5 days. The April days have no schedule, which gives 0, and
    // the entry is still stored.
    const SpanCase cases[] = {
        {"leave over a day and a half", 2, QDateTime(QDate(2026, 3, 2), QTime(8, 0)),
         QDateTime(QDate(2026, 3, 3), QTime(12, 0)),
         "SELECT cPsn_Num, nLeaveHours FROM hr_tm_Leave WHERE dBeginDate = '2026-03-02 08:00:00' ORDER BY cPsn_Num",
         {"P1 12", "P2 12"}},
        {"a trip from an afternoon", 3, QDateTime(QDate(2026, 3, 3), QTime(13, 0)),
         QDateTime(QDate(2026, 3, 4), QTime(17, 0)),
         "SELECT cPsn_Num, nErrandDates FROM hr_tm_Errand WHERE dBeginDate = '2026-03-03 13:00:00' ORDER BY cPsn_Num",
         {"P1 1.5", "P2 1.5"}},
        // Registered ahead of the schedule: kept with what the schedule gives now.
        {"leave on days not yet scheduled", 2, QDateTime(QDate(2026, 4, 6), QTime(8, 0)),
         QDateTime(QDate(2026, 4, 7), QTime(17, 0)),
         "SELECT cPsn_Num, nLeaveHours FROM hr_tm_Leave WHERE dBeginDate = '2026-04-06 08:00:00' ORDER BY cPsn_Num",
         {"P1 0", "P2 0"}},
        {"a trip on days not yet scheduled", 3, QDateTime(QDate(2026, 4, 8), QTime(8, 0)),
         QDateTime(QDate(2026, 4, 9), QTime(17, 0)),
         "SELECT cPsn_Num, nErrandDates FROM hr_tm_Errand WHERE dBeginDate = '2026-04-08 08:00:00' ORDER BY cPsn_Num",
         {"P1 0", "P2 0"}},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled anew for each case, because a leave that is saved empties the person table.
        setPersons({"P1", "P2"});
        UDProcessVars v = newVars(c.kind);
        tbmUDProcess d(v);
        d.show();
        // Leave and trip pages share one page type, so the same steps serve both kinds.
        tbmUDProcess::SpanPage& p = c.kind == 2 ? d.L : d.E;
        p.bDate->setValue(c.begin.date());
        p.bTime->setValue(c.begin.time());
        p.eDate->setValue(c.end.date());
        p.eTime->setValue(c.end.time());
        m_msg.clear();
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);
        EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
        QStringList stored;
        // The rows are found by their begin time, which differs from case to case, so rows stored
        // by earlier cases do not mix in.
        const platform::Recordset rs = db().query(QString::fromUtf8(c.sql));
        for (const auto& row : rs.rows())
            stored << row[0].toString() + " " + QString::number(row[1].toDouble());
        EXPECT_EQ(stored, c.amounts);
        // A new entry leaves the dialog open after saving, so it is closed by hand before the next
        // case.
        QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    }
}

TEST_F(tbmUDProcessTest, VacationShowsItsReferenceAndCommitsOnOk) {
    // P1 may take 10 days in 2026 and has taken none; the 10.0000 in the reference text below
    // comes from this row.
    db().exec(
        "INSERT INTO hr_tm_VacRate (cPsn_Num, cYear, cVacType, dBeginDate, dEndDate, nTotal, nRested) VALUES "
        "('P1', '2026', '01', '2026-01-01', '2026-12-31', 10, 0)");
    setPersons({"P1"});
    UDProcessVars v = newVars(4);
    tbmUDProcess d(v);
    int commits = 0;
    bool commitAnswer = false;
    // Takes the place of the caller's saving. Its answer decides whether OK closes the dialog, and
    // the counter shows whether OK got as far as saving at all. The amount reaches it per person,
    // as text.
    d.setCommit([&](UDProcessVars& vars) {
        ++commits;
        EXPECT_EQ(vars.personTime("P1"), QStringLiteral("1"));
        return commitAnswer;
    });
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("休假登记"));
    EXPECT_FALSE(d.H.name->isVisible());
    EXPECT_TRUE(d.LabVacRef->text().startsWith(QStringLiteral("参考信息：当前可休假时间为")));

    // Leaving the end date recomputes from the schedule: 2 March, a working day.
    setSpan(d.H, QDate(2026, 3, 2), QTime(8, 0), QTime(17, 0));
    d.H.eDate->setFocus();
    d.H.app->setFocus();
    // 08:00 to 17:00 covers the 8 scheduled hours of the day, which is one day, shown with four
    // decimals.
    EXPECT_EQ(d.H.amount->text(), QStringLiteral("1.0000"));
    EXPECT_EQ(d.LabVacRef->text(), QStringLiteral("参考信息：当前可休假时间为10.0000天"));
    // A picture is saved only when the variable names a directory; an ordinary run skips this.
    if (const QString dir = qEnvironmentVariable("KORVA_SCREENSHOT_DIR"); !dir.isEmpty())
        d.grab().save(dir + QStringLiteral("/vacation-dialog.png"));

    // Not numeric: refused, the dialog stays.
    d.H.amount->setText(QStringLiteral("1.2.3"));
    QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("休假时间必须是数字！"));
    // The amount is checked before the callback runs, so a refused amount never reaches the
    // saving.
    EXPECT_EQ(commits, 0);

    // A failing commit keeps the dialog open with blnOkPress false; the next OK closes it.
    db().exec("DELETE FROM hr_tm_Vac WHERE cPsn_Num = 'P1'");
    d.H.amount->setText(QStringLiteral("1"));
    QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    EXPECT_EQ(commits, 1);
    EXPECT_FALSE(v.blnOkPress);
    EXPECT_TRUE(d.isVisible());
    commitAnswer = true;
    // The second click runs the whole path again with the same values. A failed saving must leave
    // the boxes as they were, or the clerk would have to enter everything anew.
    QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    EXPECT_TRUE(v.blnOkPress);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The values handed on write the date with slashes, unlike the dashes of the stored rows.
    EXPECT_EQ(v.strHBeginDT, QStringLiteral("2026/03/02 08:00:00"));
    EXPECT_EQ(v.dblHDays, 1.0);
}

// 开始时间 picked whole and typed with its colons, as a keyboard sends them (Shift before ':').
TEST_F(tbmUDProcessTest, LeaveBeginTimeTypedWithColons) {
    setPersons({"P1"});
    UDProcessVars v = newVars(2);
    tbmUDProcess d(v);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // Starts from midnight, so 08:30 can only come from the keys typed below.
    d.L.bTime->setValue(QTime(0, 0));
    d.L.bTime->setFocus();
    QTest::keyClick(d.L.bTime, Qt::Key_A, Qt::ControlModifier);
    // Sent one character at a time because keyClicks applies one modifier to its whole string, and
    // only the colons carry Shift. The Shift press must not disturb the part being typed.
    for (const QChar ch : QStringLiteral("08:30:00"))
        QTest::keyClicks(d.L.bTime, QString(ch), ch == u':' ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(d.L.bTime->Value(), QTime(8, 30, 0));
}

// Several persons, the first listed without a schedule that day: the vacation box shows the
// amount OK stores for the others, not the first one's nothing.
TEST_F(tbmUDProcessTest, VacationBoxShowsWhatOkStoresForSeveralPersons) {
    // Takes away P1's schedule for the day, so P1's amount comes to nothing while P2 still has a
    // full day.
    db().exec("DELETE FROM hr_tm_DayResult WHERE cPsn_Num = 'P1' AND dDutyDate = '2026-03-02'");
    setPersons({"P1", "P2"});
    UDProcessVars v = newVars(4);
    tbmUDProcess d(v);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.H.bDate->setValue(QDate(2026, 3, 2));
    d.H.eDate->setValue(QDate(2026, 3, 2));
    // The digits are typed without colons, "0800" for 08:00. Moving to the next box leaves the one
    // before, and the focus on the approver below leaves the end time, which is when the amount is
    // worked out.
    for (auto [box, keys] : {std::pair{d.H.bTime, "0800"}, std::pair{d.H.eTime, "1700"}}) {
        box->setFocus();
        QTest::keyClicks(box, QString::fromLatin1(keys));
    }
    d.H.app->setFocus();
    // This is P2's amount: 8 scheduled hours make one day. Going by P1, who is listed first, would
    // show nothing.
    EXPECT_EQ(d.H.amount->text(), QStringLiteral("1.0000"));
}

TEST_F(tbmUDProcessTest, BoxesTakeNoMoreThanTheirColumns) {
    UDProcessVars v = newVars(2);
    tbmUDProcess d(v);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // Typed to the end of the column and one more: the last key is dropped.
    d.L.reason->setFocus();
    // Filling 199 of the 200 places leaves room for exactly one key, so "a" is taken and "b" is
    // not.
    d.L.reason->insert(QString(199, QChar(u'病')));
    QTest::keyClicks(d.L.reason, QStringLiteral("ab"));
    EXPECT_EQ(d.L.reason->text(), QString(199, QChar(u'病')) + QLatin1Char('a'));
    // The amount boxes take any length: a digit too many is refused at OK, not dropped.
    const struct {
        QLineEdit* box;
        int length;
    } boxes[] = {{d.L.app, 40},       {d.L.rem, 200},      {d.E.reason, 200},
                 {d.H.rem, 200},      {d.R.app, 40},       {d.txtHPRem, 200},
                 {d.H.amount, 32767}, {d.R.amount, 32767}, {d.edtHPTotal, 32767}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box->objectName().toStdString());
        EXPECT_EQ(b.box->maxLength(), b.length);
    }
}

TEST_F(tbmUDProcessTest, QuotaPageFollowsTheTypesFormula) {
    // Adds a second type that has a formula beside 年假, which has none, so switching between the
    // two turns the tick box on and off.
    db().exec("INSERT INTO hr_tm_VacType (cCode, vName, bFormulaUsed) VALUES ('02', '调休假', 1)");
    UDProcessVars v = newVars(6);
    v.strHPYear = QStringLiteral("2026");
    tbmUDProcess d(v);
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("休假额度管理"));
    EXPECT_EQ(d.txtHPYear->text(), QStringLiteral("2026"));
    EXPECT_EQ(d.comHPType->currentText(), QStringLiteral("年假"));
    EXPECT_FALSE(d.chkBeComputed->isEnabled());
    EXPECT_EQ(d.edtHPTotal->text(), QStringLiteral("0.0000"));
    d.comHPType->setCurrentIndex(1);
    // Setting the index from code does not raise activated, which Qt sends only for a choice by
    // the user, so it is sent by hand to have the type applied.
    emit d.comHPType->activated(1);
    EXPECT_TRUE(d.chkBeComputed->isEnabled());
    d.chkBeComputed->click();
    // Ticking the box means the total is computed, so the total box is locked and the clerk's
    // number cannot compete with it.
    EXPECT_TRUE(v.bCompute);
    EXPECT_FALSE(d.edtHPTotal->isEnabled());
    if (const QString dir = qEnvironmentVariable("KORVA_SCREENSHOT_DIR"); !dir.isEmpty())
        d.grab().save(dir + QStringLiteral("/quota-dialog.png"));
    d.comHPType->setCurrentIndex(0);
    emit d.comHPType->activated(0);
    // Going back to a type without a formula has to undo all three: the tick, the flag in the
    // values and the lock on the total. A flag left set would ask for a computed total that the
    // type cannot give.
    EXPECT_FALSE(d.chkBeComputed->isChecked());
    EXPECT_FALSE(v.bCompute);
    EXPECT_TRUE(d.edtHPTotal->isEnabled());
}

class tbmUDProcessBusyTest : public tbmUDProcessTest {
protected:
    void SetUp() override {
        // Set before the base set-up runs, so the option is in place when the connection is made
        // and a held table is reported after a short wait.
        m_connectionOptions = shortWaitOption();
        tbmUDProcessTest::SetUp();
    }
};

// The quota type's formula flag that cannot be read is told, and is no "without formula": the
// type applied before stays chosen with its ticked box; the type is read again when picked again.
TEST_F(tbmUDProcessBusyTest, AnUnreadFormulaFlagIsToldAndChangesNothing) {
    db().exec("INSERT INTO hr_tm_VacType (cCode, vName, bFormulaUsed) VALUES ('02', '调休假', 1)");
    // Two ways for the flag to be unreadable: the table is not there, or another connection holds
    // it. Each has its own message, and both must leave the page as it was.
    const struct Case {
        const char* name;
        bool held;
        QString expected;
    } cases[] = {
        {"table gone", false, QStringLiteral("读取类别信息发生错误！")},
        {"held", true, platform::busyText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UDProcessVars v = newVars(6);
        v.strHPYear = QStringLiteral("2026");
        tbmUDProcess d(v);
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        // The other type of the two, by the keyboard.
        const auto pickTheOther = [&] {
            d.comHPType->setFocus();
            // A real key press, so the combo box raises activated by itself. Only two types exist,
            // so from index 1 the other one is up and from index 0 it is down.
            QTest::keyClick(d.comHPType, d.comHPType->currentIndex() > 0 ? Qt::Key_Up : Qt::Key_Down);
        };
        ASSERT_EQ(d.comHPType->currentText(), QStringLiteral("年假"));
        pickTheOther();
        ASSERT_EQ(d.comHPType->currentText(), QStringLiteral("调休假"));
        ASSERT_TRUE(d.chkBeComputed->isEnabled());
        d.chkBeComputed->click();
        ASSERT_TRUE(v.bCompute);
        m_msg.clear();
        // The same step under the name it has from here on: with 调休假 chosen, the other type is 年假.
        const auto pickAnnualLeave = pickTheOther;
        if (c.held) {
            // SQLite: readers wait too; PostgreSQL: the types alone.
            HeldAccount held(m_db.connectionString(), {"hr_tm_VacType"}, true);
            ASSERT_TRUE(held.held()) << held.error().toStdString();
            pickAnnualLeave();
        } else {
            db().exec("ALTER TABLE hr_tm_VacType RENAME TO hr_tm_VacType_gone");
            pickAnnualLeave();
            // The table gets its name back at once, since the second pick and the next case both
            // read it.
            db().exec("ALTER TABLE hr_tm_VacType_gone RENAME TO hr_tm_VacType");
        }
        // Joining all prompts checks their number too: a second message would lengthen the text.
        EXPECT_EQ(m_msg.prompts().join(" | ").toStdString(), c.expected.toStdString());
        // The choice has to go back as well as the flags. If 年假 stayed in the box beside a ticked
        // formula, OK would save a computed quota for a type without a formula.
        EXPECT_EQ(d.comHPType->currentText(), QStringLiteral("调休假"));
        EXPECT_TRUE(d.chkBeComputed->isEnabled());
        EXPECT_TRUE(d.chkBeComputed->isChecked());
        EXPECT_TRUE(v.bCompute);
        EXPECT_FALSE(d.edtHPTotal->isEnabled());

        m_msg.clear();
        // The failed read must not be remembered: the same pick now reads the flag and applies the
        // type without a message.
        pickAnnualLeave();
        EXPECT_TRUE(m_msg.prompts().isEmpty());
        EXPECT_EQ(d.comHPType->currentText(), QStringLiteral("年假"));
        EXPECT_FALSE(d.chkBeComputed->isEnabled());
        EXPECT_FALSE(v.bCompute);
        EXPECT_TRUE(d.edtHPTotal->isEnabled());
    }
}

// An edited span or type stores the amount a new entry of it stores; an edit that leaves both
// keeps the stored amount, and an amount the clerk types is theirs.
TEST_F(tbmUDProcessTest, AnEditedSpanStoresItsScheduledAmountUnlessTyped) {
    db().exec("INSERT INTO hr_tm_LeaveType (cCode, vName, bIncludeRest) VALUES ('02', '婚假', 1)");
    db().exec(
        "INSERT INTO hr_tm_VacRate (cPsn_Num, cYear, cVacType, dBeginDate, dEndDate, nTotal, nRested) VALUES "
        "('P1', '2026', '01', '2026-01-01', '2026-12-31', 10, 0)");
    db().exec("DELETE FROM hr_tm_OverTimeToRest"); // P1's 2 overtime hours are all there is to take

    // What a new leave of 3 March 09:00-17:00 stores.
    setPersons({"P2"});
    // Entered for P2, so that this row stays while P1's rows are cleared for every case below.
    UDProcessVars nv = newVars(2);
    {
        tbmUDProcess d(nv);
        d.show();
        setSpan(d.L, QDate(2026, 3, 3), QTime(9, 0), QTime(17, 0));
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);
        QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    }
    const double entered = db().scalar("SELECT nLeaveHours FROM hr_tm_Leave WHERE cPsn_Num = 'P2' AND "
                                       "dBeginDate = '2026-03-03 09:00:00'")
                               .toDouble();
    EXPECT_EQ(entered, 7);
    setPersons({"P1", "P2"});

    // Maps a kind to its page; anything other than 2, 3 or 4 is taken as rest.
    const auto page = [](tbmUDProcess& d, int kind) -> tbmUDProcess::SpanPage& {
        return kind == 2 ? d.L : kind == 3 ? d.E : kind == 4 ? d.H : d.R;
    };
    // The stored amount often differs on purpose from what the span gives, so that a kept amount
    // can be told from a recomputed one. The leave with only a remark changed holds 5 where its
    // span gives 7, and must still hold 5 afterwards.
    struct EditCase {
        const char* name;
        int kind;
        const char *begin, *end; // day of March 2026 and time
        double stored;
        std::function<void(tbmUDProcess::SpanPage&)> clerk;
        double expected;
        QString prompt; // the message shown, "" none
    };
    // The clerk's steps.
    using Page = tbmUDProcess::SpanPage;
    // Visits the fields without changing them. Leaving a field is what brings a recompute, so this
    // shows that an unchanged span does not trigger one.
    const auto passThrough = [](Page& p) {
        for (QWidget* w : {static_cast<QWidget*>(p.bDate), static_cast<QWidget*>(p.eDate),
                           static_cast<QWidget*>(p.eTime), static_cast<QWidget*>(p.app)})
            w->setFocus();
    };
    // The time is copied into the inner step, because that step runs long after endAt has
    // returned.
    const auto endAt = [](QTime t) { return [t](Page& p) { p.eTime->setValue(t); }; };
    const auto endNextDay = [](Page& p) { p.eDate->setValue(p.eDate->Value().addDays(1)); };
    const auto remarkOnly = [](Page& p) { p.rem->setText("补"); };
    const auto restDayType = [](Page& p) { p.type->setCurrentIndex(p.type->findText("婚假")); };
    const auto ontoSaturday = [](Page& p) {
        p.bDate->setValue(QDate(2026, 3, 7));
        p.eDate->setValue(QDate(2026, 3, 7));
    };
    const auto intoApril = [](Page& p) {
        p.bDate->setValue(QDate(2026, 4, 6));
        p.eDate->setValue(QDate(2026, 4, 6));
    };
    // The order matters: walking through the fields first lets the new span put its 2 days in the
    // box, and the clerk's 1.5 then replaces it.
    const auto endNextDayTyped = [&](Page& p) {
        endNextDay(p);
        passThrough(p);
        p.amount->setText("1.5");
    };
    // Worked amounts: the type that counts rest days takes Friday 6 to Sunday 8 March as 3 days of
    // 8 hours, 24. The trip from 13:00 to 17:00 the next day is 1.5 days. The vacation over 3 and
    // 4 March is 2 days. Rest from 13:00 to 15:00 is 2 hours, just what P1 has. A span that comes
    // to 0 is stored for leave and trips but refused for a vacation, whose row then keeps its 0.5.
    const EditCase cases[] = {
        {"leave's end moved", 2, "03 09:00", "03 12:00", 3, endAt(QTime(17, 0)), entered, {}},
        {"leave's remark only", 2, "03 09:00", "03 17:00", 5, remarkOnly, 5, {}},
        {"leave's type now counts rest days", 2, "06 08:00", "08 17:00", 8, restDayType, 24, {}},
        {"leave moved onto rest days: kept with the nothing they give", 2, "04 08:00", "04 12:00", 4, ontoSaturday,
         0, {}},
        {"trip's end moved a day on", 3, "03 13:00", "03 17:00", 1, endNextDay, 1.5, {}},
        {"trip moved onto days not yet scheduled", 3, "03 13:00", "03 17:00", 0.5, intoApril, 0, {}},
        {"vacation moved onto rest days comes to nothing: not saved", 4, "04 08:00", "04 12:00", 0.5, ontoSaturday,
         0.5, "休假时间不能为0！"},
        {"vacation passed through, typed amount kept", 4, "03 08:00", "03 17:00", 0.5, passThrough, 0.5, {}},
        {"vacation's end moved", 4, "03 08:00", "03 17:00", 0.5, endNextDay, 2, {}},
        {"vacation's end moved, an amount typed", 4, "03 08:00", "03 17:00", 0.5, endNextDayTyped, 1.5, {}},
        {"rest's end moved", 5, "03 13:00", "03 14:00", 0.5, endAt(QTime(15, 0)), 2, {}},
    };
    // These three lists are read at kind - 2, so their order has to stay leave, trip, vacation,
    // rest.
    const char* const tables[] = {"hr_tm_Leave", "hr_tm_Errand", "hr_tm_Vac", "hr_tm_OverTimeToRest"};
    const char* const amounts[] = {"nLeaveHours", "nErrandDates", "nVacDays", "nOTtoRest"};
    const char* const keys[] = {"pk_hr_tm_Leave", "pk_hr_tm_Errand", "pk_hr_tm_Vac",
                                "pk_hr_tm_OverTimeToRest"};
    const auto march = [](const char* dayTime) {
        return QStringLiteral("2026-03-%1:00").arg(QLatin1String(dayTime));
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = QLatin1String(tables[c.kind - 2]);
        const QString amount = QLatin1String(amounts[c.kind - 2]);
        for (const char* t : tables) // the overlap test spans the kinds
            db().exec(QStringLiteral("DELETE FROM %1 WHERE cPsn_Num = ?").arg(QLatin1String(t)), {QStringLiteral("P1")});
        // Rest records are inserted without a type, so the column and its value '01' both drop out
        // of the statement; they have to go together.
        const QString type = c.kind == 2   ? ", cLeaveType"
                             : c.kind == 3 ? ", cErrandType"
                             : c.kind == 4 ? ", cVacType"
                                           : "";
        db().exec(
            QStringLiteral("INSERT INTO %1 (cPsn_Num, dBeginDate, dEndDate, %2%3) VALUES ('P1', ?, ?, ?%4)")
                .arg(table, amount, type, type.isEmpty() ? QString() : QStringLiteral(", '01'")),
            {march(c.begin), march(c.end), c.stored});
        // The key is fetched before the edit because several cases move the begin date, after
        // which the row could no longer be found by it.
        const QString key = db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE cPsn_Num = 'P1' AND "
                                                       "dBeginDate = ?")
                                            .arg(QLatin1String(keys[c.kind - 2]), table),
                                        {march(c.begin)})
                                .toString();
        m_msg.clear();
        editStored(c.kind, key, [&](tbmUDProcess& d) { c.clerk(page(d, c.kind)); });
        EXPECT_EQ(m_msg.prompts().join('|').toStdString(), c.prompt.toStdString());
        EXPECT_DOUBLE_EQ(db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                         .arg(amount, table, QLatin1String(keys[c.kind - 2])),
                                     {key})
                             .toDouble(),
                         c.expected);
    }

    // The quota test of a vacation sees the new amount: 2 days against 1 left asks, and No saves nothing.
    db().exec("UPDATE hr_tm_VacRate SET nTotal = 1 WHERE cPsn_Num = 'P1'");
    // The last case left P1 a rest on the afternoon of 3 March, which would overlap this vacation
    // and bring a different message.
    db().exec("DELETE FROM hr_tm_OverTimeToRest");
    db().exec("INSERT INTO hr_tm_Vac (cPsn_Num, cVacType, dBeginDate, dEndDate, nVacDays) VALUES "
              "('P1', '01', '2026-03-03 08:00:00', '2026-03-03 17:00:00', 1)");
    const QString key = db().scalar("SELECT pk_hr_tm_Vac FROM hr_tm_Vac WHERE cPsn_Num = 'P1'").toString();
    m_msg.clear();
    // Answers the question with No. The dialog then stays open, editStored cancels it, and the
    // record keeps its 1 day.
    m_msg.queueAnswer(7);
    editStored(4, key, [](tbmUDProcess& d) { d.H.eDate->setValue(QDate(2026, 3, 4)); });
    EXPECT_EQ(m_msg.prompts().join('|'), "部分或全部人员的休假时间大于剩余休假额度，是否保存？");
    EXPECT_EQ(db().scalar("SELECT nVacDays FROM hr_tm_Vac WHERE pk_hr_tm_Vac = ?", {key}).toDouble(), 1);
}

// An edit shows the department the list shows for the record (a rest record's is the person's)
// and saving it keeps the record's own department.
TEST_F(tbmUDProcessTest, AnEditShowsTheRecordsDepartmentAndKeepsIt) {
    db().exec("DELETE FROM hr_tm_OverTimeToRest"); // P1's 2 overtime hours are all there is to take
    db().exec(
        "INSERT INTO hr_tm_VacRate (cPsn_Num, cYear, cVacType, dBeginDate, dEndDate, nTotal, nRested) VALUES "
        "('P1', '2026', '01', '2026-01-01', '2026-12-31', 10, 0)");
    // Each record has its own day in March, so P1's four records do not overlap. The rest row is
    // inserted without a department, which is why its box must show the person's.
    struct Case {
        int kind;
        const char *table, *key, *columns, *values, *day;
    } cases[] = {
        {2, "hr_tm_Leave", "pk_hr_tm_Leave", "cDepCode, cLeaveType, nLeaveHours", "'01', '01', 1", "02"},
        {3, "hr_tm_Errand", "pk_hr_tm_Errand", "cDepCode, cErrandType, nErrandDates", "'01', '01', 0.125", "03"},
        {4, "hr_tm_Vac", "pk_hr_tm_Vac", "cDepCode, cVacType, nVacDays", "'01', '01', 0.5", "04"},
        {5, "hr_tm_OverTimeToRest", "pk_hr_tm_OverTimeToRest", "nOTtoRest", "0.5", "09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const QString begin = QStringLiteral("2026-03-%1 09:00:00").arg(QLatin1String(c.day));
        db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num, dBeginDate, dEndDate, %2) VALUES ('P1', ?, ?, %3)")
                      .arg(QLatin1String(c.table), QLatin1String(c.columns), QLatin1String(c.values)),
                  {begin, QStringLiteral("2026-03-%1 10:00:00").arg(QLatin1String(c.day))});
        const QString key =
            db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE cPsn_Num = 'P1' AND dBeginDate = ?")
                            .arg(QLatin1String(c.key), QLatin1String(c.table)),
                        {begin})
                .toString();
        m_msg.clear();
        QString shown;
        bool visible = false;
        // The box is read inside the step because the dialog exists only while the editor runs.
        // The changed remark proves later that the row was really written, and not just left alone
        // with its department.
        editStored(c.kind, key, [&](tbmUDProcess& d) {
            tbmUDProcess::SpanPage& p = c.kind == 2 ? d.L : c.kind == 3 ? d.E : c.kind == 4 ? d.H : d.R;
            shown = p.dep->text();
            visible = p.dep->isVisible();
            p.rem->setText("改");
        });
        EXPECT_EQ(shown, "行政部");
        EXPECT_EQ(visible, c.kind >= 4); // leave and trip keep the box hidden
        EXPECT_EQ(m_msg.prompts().join('|'), "");
        // A fixed '-' stands in for the department of a rest record, so all four kinds give two
        // columns and share the checks below.
        const QString dep = c.kind == 5 ? QStringLiteral("'-'") : QStringLiteral("cDepCode");
        const auto rs = db().query(QStringLiteral("SELECT vRemark, %1 FROM %2 WHERE %3 = ?")
                                       .arg(dep, QLatin1String(c.table), QLatin1String(c.key)),
                                   {key});
        EXPECT_EQ(rs.at(0, 0).toString(), "改");
        EXPECT_EQ(rs.at(0, 1).toString(), c.kind == 5 ? "-" : "01");
    }
}

// What the clerk types or pastes into an amount box stays there; OK refuses what is no amount of
// the page with the page's own message and writes nothing.
TEST_F(tbmUDProcessTest, TypedAmountsAreKeptAndRefusedNeverChanged) {
    db().exec(
        "INSERT INTO hr_tm_VacRate (cPsn_Num, cYear, cVacType, dBeginDate, dEndDate, nTotal, nRested) VALUES "
        "('P1', '2026', '01', '2026-01-01', '2026-12-31', 10, 0)");
    setPersons({"P1"});
    // Completed with the name of the amount, which differs by page.
    const QString range = QStringLiteral("%1超出了范围：整数部分最多8位，小数部分最多4位！");
    // Typing and pasting are tried separately, since text reaches the box by different ways.
    // 0.12345 and 1.00001 have five decimals where four are allowed, and 123456789012345 has
    // fifteen whole digits where eight are. 1E1 is refused as not a number, though a general
    // number reader would take it as 10.
    struct Case {
        int kind; // 4 vacation, 5 rest, 6 quota
        const char* typed;
        bool paste;
        QString message;
    } cases[] = {
        {4, "-1", false, QStringLiteral("休假时间不能小于0！")},
        {5, "-3", false, QStringLiteral("调休时间不能小于0！")},
        {5, "-1", true, QStringLiteral("调休时间不能小于0！")},
        {4, "1E1", false, QStringLiteral("休假时间必须是数字！")},
        {5, "1e1", false, QStringLiteral("调休时间必须是数字！")},
        {5, "2a", true, QStringLiteral("调休时间必须是数字！")},
        {4, "0.12345", false, range.arg(QStringLiteral("休假时间"))},
        {5, "123456789012345", false, range.arg(QStringLiteral("调休时间"))},
        {6, "-5", false, QStringLiteral("总休假时间不能小于0！")},
        {6, "1.00001", true, range.arg(QStringLiteral("总休假时间"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.typed);
        UDProcessVars v = newVars(c.kind);
        v.strHPYear = QStringLiteral("2026");
        tbmUDProcess d(v);
        // The callback would accept anything, so a dialog that stays open with blnOkPress false
        // can only be the page's own refusal.
        d.setCommit([](UDProcessVars&) { return true; });
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        QLineEdit* box = c.kind == 4 ? d.H.amount : c.kind == 5 ? d.R.amount : d.edtHPTotal;
        // The span is set before the amount is typed, because a changed span puts its own amount
        // in the box. The quota page has no span.
        if (c.kind != 6)
            setSpan(c.kind == 4 ? d.H : d.R, QDate(2026, 3, 2), QTime(8, 0), QTime(17, 0));
        box->setFocus();
        // Selects what the box already holds, so that the input replaces it and is not added to
        // it.
        box->selectAll();
        const QString typed = QString::fromUtf8(c.typed);
        if (c.paste) {
            QApplication::clipboard()->setText(typed);
            QTest::keySequence(box, QKeySequence::Paste);
        } else {
            QTest::keyClicks(box, typed);
        }
        EXPECT_EQ(box->text(), typed);
        m_msg.clear();
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);
        EXPECT_EQ(m_msg.prompts().join('|'), c.message);
        // Checked a second time after the refusal: OK must not round, cut or clear the text, and
        // the focus goes back to the box so the clerk can correct it.
        EXPECT_EQ(box->text(), typed);
        EXPECT_EQ(QApplication::focusWidget(), box);
        EXPECT_FALSE(v.blnOkPress);
        EXPECT_TRUE(d.isVisible());
    }
}

// The rest box follows the span as the vacation box does: a changed time shows what a new entry
// of that span stores; a typed amount stays until the span changes again. With several persons
// it shows the first one's, in code order, that the span comes to something for.
TEST_F(tbmUDProcessTest, RestBoxFollowsTheSpan) {
    const struct {
        const char* name;
        QStringList persons;
        bool firstUnscheduled; // P1 has no schedule on the day
    } cases[] = {{"one person", {"P1"}, false},
                 {"several persons, the first listed without a schedule that day", {"P1", "P2"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables start empty in each round, so rests and overtime left by the round before
        // cannot change what is available.
        db().exec("DELETE FROM hr_tm_OverTimeToRest");
        db().exec("DELETE FROM hr_tm_OverTimeResult");
        if (c.firstUnscheduled)
            db().exec("DELETE FROM hr_tm_DayResult WHERE cPsn_Num = 'P1' AND dDutyDate = '2026-03-03'");
        setPersons(c.persons);
        // Everyone gets 20 overtime hours from before the span, well above the 8 hours the longest
        // step asks for, so no step is refused for lack of hours.
        for (const QString& person : c.persons)
            db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
                      "nOverTimeHours) VALUES (?, '2026-03-01', '01', 1, 20, 20)",
                      {person});
        UDProcessVars v = newVars(5);
        tbmUDProcess d(v);
        // Uses the real insert, so the last checks compare the box with rows that were actually
        // stored.
        d.setCommit([this](UDProcessVars& vars) { return InsertNewDeals(db(), vars).ok; });
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        tbmUDProcess::SpanPage& p = d.R;
        // Selects the old text only in a plain line edit, where typed keys would otherwise be
        // added to it.
        const auto typeInto = [](QWidget* box, const char* keys) {
            box->setFocus();
            if (auto* e = qobject_cast<QLineEdit*>(box))
                e->selectAll();
            QTest::keyClicks(box, QString::fromUtf8(keys));
        };
        // Ends on the approver box, so the last of the four pickers is left as well.
        const auto passThrough = [&] {
            for (QWidget* w : {static_cast<QWidget*>(p.bDate), static_cast<QWidget*>(p.bTime),
                               static_cast<QWidget*>(p.eDate), static_cast<QWidget*>(p.eTime),
                               static_cast<QWidget*>(p.app)})
                w->setFocus();
        };
        // The steps build on each other in one open dialog. With the noon hour left out, 08:00 to
        // 17:00 gives 8 hours, an end at 15:00 gives 6, and an end at 16:00 gives 7. The typed 2
        // survives a walk through unchanged fields and is replaced only when the end time really
        // changes.
        struct Step {
            const char* name;
            std::function<void()> clerk;
            const char* box;
        } steps[] = {
            {"the begin time typed",
             [&] {
                 p.bDate->setValue(QDate(2026, 3, 3));
                 p.eDate->setValue(QDate(2026, 3, 3));
                 typeInto(p.bTime, "0800");
                 typeInto(p.eTime, "1700");
                 p.app->setFocus();
             },
             "8.0000"},
            {"the end time typed",
             [&] {
                 typeInto(p.eTime, "1500");
                 p.app->setFocus();
             },
             "6.0000"},
            {"an amount typed, the fields passed through",
             [&] {
                 typeInto(p.amount, "2");
                 passThrough();
             },
             "2"},
            {"the end time changed again",
             [&] {
                 typeInto(p.eTime, "1600");
                 p.app->setFocus();
             },
             "7.0000"},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            s.clerk();
            EXPECT_EQ(p.amount->text(), QString::fromUtf8(s.box));
            EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
        }
        // What the box shows is what OK stores; each person keeps their own amount.
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);
        EXPECT_TRUE(v.blnOkPress) << m_msg.lastPrompt().toStdString();
        // The last step left 08:00 to 16:00, so each person with a schedule that day must have one
        // row of 7 hours.
        const char* stored = "SELECT count(*) FROM hr_tm_OverTimeToRest WHERE cPsn_Num = ? AND "
                             "dBeginDate = '2026-03-03 08:00:00' AND dEndDate = '2026-03-03 16:00:00' AND "
                             "nOTtoRest = 7";
        EXPECT_EQ(count(stored, {"P1"}), c.firstUnscheduled ? 0 : 1);
        if (c.firstUnscheduled) {
            EXPECT_EQ(count(stored, {"P2"}), 1);
            // Counts P1's rows of any span and amount, so a row stored with 0 hours would be
            // noticed too.
            EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OverTimeToRest WHERE cPsn_Num = 'P1'"), 0);
        }
        m_msg.clear();
    }
}

} // namespace
} // namespace korva::test
