// The business entry dialog driven as a clerk drives it.
#include "business/tbmUDProcess.h"
#include "DealEntryFixture.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/TimePicker.h"
#include "platform/services/MessageBox.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace korva::test {
namespace {

using namespace korva::business;

class tbmUDProcessTest : public DealEntryFixture {
protected:
    void setSpan(tbmUDProcess::SpanPage& p, QDate d, QTime b, QTime e) {
        p.bDate->setValue(d);
        p.bTime->setValue(b);
        p.eDate->setValue(d);
        p.eTime->setValue(e);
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
    QStringList names = d.L.name->text().split(',');
    names.sort();
    EXPECT_EQ(names, (QStringList{"张三", "李四"}));
    EXPECT_TRUE(d.L.app->text().isEmpty());
    EXPECT_EQ(d.L.type->currentText(), QStringLiteral("事假"));
    EXPECT_EQ(d.L.bDate->Value(), QDate::currentDate());
    EXPECT_FALSE(d.L.amount->isVisible());

    // Enter moves on to the next field.
    d.L.app->setFocus();
    QTest::keyClicks(d.L.app, QStringLiteral("wang'wu"));
    EXPECT_EQ(d.L.app->text(), QStringLiteral("wangwu"));
    QTest::keyClick(d.L.app, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), d.L.reason);

    // Each person's leave holds the hours the schedule gives: 3 before noon and 4 after.
    setSpan(d.L, QDate(2026, 3, 3), QTime(9, 0), QTime(17, 0));
    QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
    EXPECT_EQ(
        count("SELECT count(*) FROM hr_tm_Leave WHERE dBeginDate = '2026-03-03 09:00:00' AND nLeaveHours = 7 "
              "AND vApprover = ?",
              {QStringLiteral("wangwu")}),
        2);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.L.name->text().isEmpty());
    EXPECT_TRUE(d.L.app->text().isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(m_table)).toInt(), 0);

    // The next entry without persons is refused with the person question box.
    QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].prompt, QStringLiteral("请选择请假人员！"));
    EXPECT_EQ(m_msg.shown()[0].buttons, 64);

    // Typed persons are parsed when the box is left.
    d.L.name->setFocus();
    QTest::keyClicks(d.L.name, QStringLiteral("P2, xx"));
    d.L.app->setFocus();
    EXPECT_EQ(d.L.name->text(), QStringLiteral("李四"));
    EXPECT_EQ(d.previewPerson(), QStringLiteral("P2"));

    QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    EXPECT_FALSE(v.blnOkPress);
    EXPECT_FALSE(d.isVisible());
}

// New leave and trips hold each person's scheduled amount over the days they span (leave in
// hours, trips in days), not a placeholder.
TEST_F(tbmUDProcessTest, NewLeaveAndTripsHoldEachPersonsScheduledAmount) {
    struct SpanCase {
        const char* name;
        int kind;
        QDateTime begin, end;
        const char* sql; // amount per person, ordered by person
        QStringList amounts;
    };
    const SpanCase cases[] = {
        {"leave over a day and a half", 2, QDateTime(QDate(2026, 3, 2), QTime(8, 0)),
         QDateTime(QDate(2026, 3, 3), QTime(12, 0)),
         "SELECT cPsn_Num, nLeaveHours FROM hr_tm_Leave WHERE dBeginDate = '2026-03-02 08:00:00' ORDER BY cPsn_Num",
         {"P1 12", "P2 12"}},
        {"a trip from an afternoon", 3, QDateTime(QDate(2026, 3, 3), QTime(13, 0)),
         QDateTime(QDate(2026, 3, 4), QTime(17, 0)),
         "SELECT cPsn_Num, nErrandDates FROM hr_tm_Errand WHERE dBeginDate = '2026-03-03 13:00:00' ORDER BY cPsn_Num",
         {"P1 1.5", "P2 1.5"}},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        setPersons({"P1", "P2"});
        UDProcessVars v = newVars(c.kind);
        tbmUDProcess d(v);
        d.show();
        tbmUDProcess::SpanPage& p = c.kind == 2 ? d.L : d.E;
        p.bDate->setValue(c.begin.date());
        p.bTime->setValue(c.begin.time());
        p.eDate->setValue(c.end.date());
        p.eTime->setValue(c.end.time());
        m_msg.clear();
        QTest::mouseClick(d.cmdOk, Qt::LeftButton);
        EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
        QStringList stored;
        const platform::Recordset rs = db().query(QString::fromUtf8(c.sql));
        for (const auto& row : rs.rows())
            stored << row[0].toString() + " " + QString::number(row[1].toDouble());
        EXPECT_EQ(stored, c.amounts);
        QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    }
}

TEST_F(tbmUDProcessTest, VacationShowsItsReferenceAndCommitsOnOk) {
    db().exec(
        "INSERT INTO hr_tm_VacRate (cPsn_Num, cYear, cVacType, dBeginDate, dEndDate, nTotal, nRested) VALUES "
        "('P1', '2026', '01', '2026-01-01', '2026-12-31', 10, 0)");
    setPersons({"P1"});
    UDProcessVars v = newVars(4);
    tbmUDProcess d(v);
    int commits = 0;
    bool commitAnswer = false;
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
    EXPECT_EQ(d.H.amount->text(), QStringLiteral("1.0000"));
    EXPECT_EQ(d.LabVacRef->text(), QStringLiteral("参考信息：当前可休假时间为10.0000天"));
    if (const QString dir = qEnvironmentVariable("KORVA_SCREENSHOT_DIR"); !dir.isEmpty())
        d.grab().save(dir + QStringLiteral("/vacation-dialog.png"));

    // Not numeric: refused, the dialog stays.
    d.H.amount->setText(QStringLiteral("1.2.3"));
    QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("休假时间必须是数字！"));
    EXPECT_EQ(commits, 0);

    // A failing commit keeps the dialog open with blnOkPress false; the next OK closes it.
    db().exec("DELETE FROM hr_tm_Vac WHERE cPsn_Num = 'P1'");
    d.H.amount->setText(QStringLiteral("1"));
    QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    EXPECT_EQ(commits, 1);
    EXPECT_FALSE(v.blnOkPress);
    EXPECT_TRUE(d.isVisible());
    commitAnswer = true;
    QTest::mouseClick(d.cmdOk, Qt::LeftButton);
    EXPECT_TRUE(v.blnOkPress);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(v.strHBeginDT, QStringLiteral("2026/03/02 08:00:00"));
    EXPECT_EQ(v.dblHDays, 1.0);
}

TEST_F(tbmUDProcessTest, BoxesTakeNoMoreThanTheirColumns) {
    UDProcessVars v = newVars(2);
    tbmUDProcess d(v);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // Typed to the end of the column and one more: the last key is dropped.
    d.L.reason->setFocus();
    d.L.reason->insert(QString(199, QChar(u'病')));
    QTest::keyClicks(d.L.reason, QStringLiteral("ab"));
    EXPECT_EQ(d.L.reason->text(), QString(199, QChar(u'病')) + QLatin1Char('a'));
    const struct {
        QLineEdit* box;
        int length;
    } boxes[] = {{d.L.app, 40},     {d.L.rem, 200},      {d.E.reason, 200}, {d.H.rem, 200},
                 {d.R.app, 40},     {d.txtHPRem, 200},   {d.L.amount, 13},  {d.E.amount, 13},
                 {d.H.amount, 13},  {d.R.amount, 13},    {d.edtHPTotal, 13}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box->objectName().toStdString());
        EXPECT_EQ(b.box->maxLength(), b.length);
    }
}

TEST_F(tbmUDProcessTest, QuotaPageFollowsTheTypesFormula) {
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
    emit d.comHPType->activated(1);
    EXPECT_TRUE(d.chkBeComputed->isEnabled());
    d.chkBeComputed->click();
    EXPECT_TRUE(v.bCompute);
    EXPECT_FALSE(d.edtHPTotal->isEnabled());
    if (const QString dir = qEnvironmentVariable("KORVA_SCREENSHOT_DIR"); !dir.isEmpty())
        d.grab().save(dir + QStringLiteral("/quota-dialog.png"));
    d.comHPType->setCurrentIndex(0);
    emit d.comHPType->activated(0);
    EXPECT_FALSE(d.chkBeComputed->isChecked());
    EXPECT_FALSE(v.bCompute);
    EXPECT_TRUE(d.edtHPTotal->isEnabled());
}

} // namespace
} // namespace korva::test
