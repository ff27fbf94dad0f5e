/*
 * Tests two dialogs and the functions behind them. The column chooser loads an operator's stored
 * month columns as ticks and replaces the stored set on OK. The surplus dialog turns marked swipes
 * in a grid into overtime: FindMarkedSwipes takes the first and last marked rows, and
 * SaveSurplusOvertime checks the input and writes an arrangement, its period and the person's
 * result under one uOverTimeCode. A refused input must leave all three tables as they were.
 */
#include "classic/MonthColumnChoice.h"
#include "classic/SurplusToOvertime.h"
#include "classic/tbmSetColumn.h"
#include "classic/tbmUnwantedtoOV.h"
#include "host/IDayResultWindow.h"
#include "host/LibraryState.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/DateBinding.h"
#include "support/KorvaFixture.h"
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace korva;
using namespace korva::classic;
using korva::test::KorvaFixture;

namespace {

class ColumnChooserTest : public KorvaFixture {
protected:
    // Sorted by code, so the checks do not depend on the order in which the dialog stores the
    // columns.
    QStringList stored() {
        QStringList codes;
        const platform::Recordset rs =
            db().query("SELECT vColumnID FROM hr_tm_columnset WHERE vuserid = 'demo' ORDER BY vColumnID");
        for (const QVariantList& r : rs.rows())
            codes << r[0].toString();
        return codes;
    }
    void store(const QStringList& codes) {
        for (const QString& c : codes)
            db().exec("INSERT INTO hr_tm_columnset (vuserid, vColumnID, bSet) VALUES ('demo', ?, 1)", {c});
    }
    // Returns the captions shown in the list, while stored() returns codes: 审核标志 stands for bcheck
    // and 人员姓名 for cPsn_Name.
    static QStringList ticked(const tbmSetColumn& d) {
        QStringList t;
        for (int i = 0; i < d.LstField->count(); ++i)
            if (d.LstField->item(i)->checkState() == Qt::Checked)
                t << d.LstField->item(i)->text();
        return t;
    }
};

TEST_F(ColumnChooserTest, NothingStoredTicksEveryChoosableColumn) {
    tbmSetColumn dialog;
    // Stops on a short list, since an empty one would pass the next check as 0 equals 0.
    ASSERT_GT(dialog.LstField->count(), 3);
    EXPECT_EQ(ticked(dialog).size(), dialog.LstField->count());
    // These columns are not offered as a choice, so the clerk cannot untick them.
    for (const char* fixed : {"人员编号", "部门编码", "年度", "考勤期间"})
        EXPECT_TRUE(dialog.LstField->findItems(QString::fromUtf8(fixed), Qt::MatchExactly).isEmpty())
            << fixed;
    EXPECT_EQ(dialog.LstField->item(0)->text(), "人员姓名");
    EXPECT_EQ(dialog.HelpContextID, 40000303);
}

TEST_F(ColumnChooserTest, OkStoresTheTickedCodesAndCancelKeepsTheStoredSet) {
    // gone_item matches no column in the list. Opening the dialog has to cope with it and show a
    // tick for bcheck alone.
    store({"bcheck", "gone_item"});
    {
        tbmSetColumn dialog;
        EXPECT_EQ(ticked(dialog), QStringList({"审核标志"}));
        QTest::mouseClick(dialog.CmdCancel, Qt::LeftButton);
    }
    EXPECT_EQ(stored(), QStringList({"bcheck", "gone_item"})); // nothing goes on opening or cancel

    tbmSetColumn dialog;
    dialog.LstField->item(0)->setCheckState(Qt::Checked); // 人员姓名
    QTest::mouseClick(dialog.CmdOK, Qt::LeftButton);
    EXPECT_TRUE(m_msg.shown().empty());
    // OK writes exactly the ticked columns: bcheck stays from the stored set, cPsn_Name is new,
    // and gone_item, which had no line to tick, disappears.
    EXPECT_EQ(stored(), QStringList({"bcheck", "cPsn_Name"}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// An empty stored set reads as every column ticked on the next opening, so unticking everything
// could not be kept and is refused.
TEST_F(ColumnChooserTest, UntickingEverythingIsRefused) {
    store({"bcheck"});
    tbmSetColumn dialog;
    // Shown first, because the test then checks that the refusal leaves the dialog open.
    dialog.show();
    for (int i = 0; i < dialog.LstField->count(); ++i)
        dialog.LstField->item(i)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(dialog.CmdOK, Qt::LeftButton);
    EXPECT_EQ(m_msg.lastPrompt(), "不能将汇总项目全部取消！");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(stored(), QStringList({"bcheck"}));
}

TEST_F(ColumnChooserTest, NoDisplayableItemSaysSo) {
    // With no item to display the list cannot be filled; the message comes while the dialog is
    // being constructed.
    db().exec("UPDATE hr_sys_itemdict SET bdisplay = 0 WHERE ctablecode = 'hr_tm_monthresult'");
    tbmSetColumn dialog;
    EXPECT_EQ(dialog.LstField->count(), 0);
    EXPECT_EQ(m_msg.lastPrompt(), "初始化列名列表的过程中出现错误，请重试！");
}

// The daily computation window as this dialog sees it: its overtime reloads.
class FakeDayWindow : public host::IDayResultWindow {
public:
    // Counts calls of ShowDayOverTimeResult, the one call this test observes; the other methods do
    // nothing or return true.
    int reloads = 0;
    void TbrMain_ButtonClick(QAction*) override {}
    bool GetDateScale() override { return true; }
    void GetUnWangtedCardData(const QDate&, const QDate&) override {}
    void GetDelayCardData(const QDate&, const QDate&) override {}
    void ShowDayWorkResult(const QDate&, const QDate&, int) override {}
    void ShowDayOverTimeResult(const QDate&, const QDate&, int) override { ++reloads; }
    bool ComputeByFormula(const QString&) override { return true; }
    void ExitForm(int&, int&) override {}
};

class SurplusOvertimeTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // The save refers to these categories by code, and the dialog offers both in its list.
        db().exec("INSERT INTO hr_tm_OverTimeType (cCode, vName) VALUES ('01', '平时加班')");
        db().exec("INSERT INTO hr_tm_OverTimeType (cCode, vName) VALUES ('02', '周末加班')");
        // Four columns, because the person is read from column 0 and the swipe time from column 3.
        grid.setCols(4);
        grid.setRows(1);
    }
    // Surplus rows: person, swipe; marked ones selected.
    void fill(const std::vector<std::tuple<QString, QString, bool>>& rows) {
        // One row more than the data, for the heading in row 0.
        grid.setRows(1 + static_cast<int>(rows.size()));
        int r = 1;
        for (const auto& [psn, swipe, marked] : rows) {
            grid.setTextMatrix(r, 0, psn);
            grid.setTextMatrix(r, 3, swipe);
            // Sets the mark both ways, so that a second fill does not keep marks from the first.
            grid.SelectRow(r, marked);
            ++r;
        }
    }
    // The category is passed as the dialog shows it, with its code in brackets; the save stores
    // the 01 taken out of it.
    SurplusOvertimeInput input(const QString& hours, const QString& name = "晚间加班") {
        return {QStringLiteral("平时加班(01)"), name, hours, QStringLiteral("赶工"),
                QStringLiteral("王经理"),       {}};
    }
    platform::DravikGrid grid;
};

TEST_F(SurplusOvertimeTest, TheArrangementSpansTheTwoSwipesInEitherOrder) {
    struct Case {
        // The date is that of the earlier swipe, and overDate is 1 when the later one falls on the
        // next day. From 22:00 to 01:30 gives 3.50 hours on 4 May with the flag set.
        const char *name, *a, *b, *hours, *date;
        int overDate;
        const char *begin, *end;
    } cases[] = {
        {"same evening", "2009-05-04 18:30:00", "2009-05-04 21:00:00", "2.50", "2009-05-04", 0, "18:30:00",
         "21:00:00"},
        {"later first", "2009-05-04 21:00:00", "2009-05-04 18:30:00", "2.50", "2009-05-04", 0, "18:30:00",
         "21:00:00"},
        {"over midnight", "2009-05-04 22:00:00", "2009-05-05 01:30:00", "3.50", "2009-05-04", 1, "22:00:00",
         "01:30:00"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The unmarked row in the middle has to be passed over, so the pair is rows 1 and 3. In
        // the second case the upper row holds the later time.
        fill({{"0001", c.a, true}, {"0001", "2009-05-04 12:00:00", false}, {"0001", c.b, true}});
        const SwipePair swipes = FindMarkedSwipes(grid);
        ASSERT_TRUE(swipes.ok);
        EXPECT_EQ(swipes.firstRow, 1);
        EXPECT_EQ(swipes.lastRow, 3);
        // 150 minutes become "2.50" and 210 become "3.50".
        EXPECT_EQ(ProposedHours(swipes.minutes()), c.hours);
        // A new name for each case, because a name already in use is refused.
        const QString name = QStringLiteral("加班%1").arg(++n);
        const SurplusOvertimeSave s = SaveSurplusOvertime(db(), swipes, input(c.hours, name));
        ASSERT_TRUE(s.ok) << s.message.toStdString() << s.reason.toStdString();
        const platform::Recordset ov = db().query(
            "SELECT nManHours, dJbDate, bOverDate, vJbCode, vReason, vApprover FROM hr_tm_OverTime WHERE "
            "uOverTimeCode = ?",
            {s.arrangement});
        ASSERT_EQ(ov.RecordCount(), 1);
        EXPECT_DOUBLE_EQ(ov.at(0, 0).toDouble(), QString(c.hours).toDouble());
        EXPECT_EQ(platform::dateFromDb(ov.at(0, 1)), QDate::fromString(c.date, Qt::ISODate));
        EXPECT_EQ(ov.at(0, 2).toInt(), c.overDate);
        EXPECT_EQ(ov.at(0, 3).toString(), "01");
        EXPECT_EQ(ov.at(0, 4).toString(), "赶工");
        const platform::Recordset period =
            db().query("SELECT iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, dBeginTime, dEndTime FROM "
                       "hr_tm_OverTimePeriod WHERE uOverTimeCode = ?",
                       {s.arrangement});
        ASSERT_EQ(period.RecordCount(), 1);
        EXPECT_EQ(period.at(0, 0).toInt(), 1);
        EXPECT_EQ(period.at(0, 1).toString(), c.begin);
        // The begin is on the arrangement's own date whatever the order of the rows, so its flag
        // stays 0; only the end can cross midnight.
        EXPECT_EQ(period.at(0, 2).toInt(), 0);
        EXPECT_EQ(period.at(0, 3).toString(), c.end);
        EXPECT_EQ(period.at(0, 4).toInt(), c.overDate);
        // The time span in which swipes count is the same as the overtime itself, with nothing
        // added before or after.
        EXPECT_EQ(period.at(0, 5).toString(), c.begin);
        EXPECT_EQ(period.at(0, 6).toString(), c.end);
        const platform::Recordset result = db().query("SELECT cPsn_Num, iComputeType, nOverTimeHours, "
                                                      "dJbDate, vJbCode, dBeginTime, dEndTime, bOverDate2 "
                                                      "FROM hr_tm_OverTimeResult WHERE uOverTimeCode = ?",
                                                      {s.arrangement});
        // The result row repeats the date, category and times and adds the person, so all of these
        // must agree with the arrangement.
        ASSERT_EQ(result.RecordCount(), 1);
        EXPECT_EQ(result.at(0, 0).toString(), "0001");
        EXPECT_EQ(result.at(0, 1).toInt(), 2);
        EXPECT_DOUBLE_EQ(result.at(0, 2).toDouble(), QString(c.hours).toDouble());
        EXPECT_EQ(platform::dateFromDb(result.at(0, 3)), QDate::fromString(c.date, Qt::ISODate));
        EXPECT_EQ(result.at(0, 4).toString(), "01");
        EXPECT_EQ(result.at(0, 5).toString(), c.begin);
        EXPECT_EQ(result.at(0, 6).toString(), c.end);
        EXPECT_EQ(result.at(0, 7).toInt(), c.overDate);
    }
}

// A shift and an overtime window never cover the same hours: the person's day shift (swipe
// window 07:30 to 17:30) refuses swipes reaching into it and lets later ones through.
TEST_F(SurplusOvertimeTest, SwipesUnderTheShiftAreRefused) {
    db().exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName) VALUES ('D1', '白班')");
    db().exec("INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
              "dBeginTime, dEndTime) VALUES ('D1', 1, '08:00:00', 0, '17:00:00', 0, '07:30:00', '17:30:00')");
    // Without this row the shift would exist but would not be the person's on that day, and
    // nothing could collide.
    db().exec(
        "INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode) VALUES ('0001', '2009-05-04', 'D1')");
    // The swipe window decides, not the working hours: 17:20 is after the shift's end at 17:00 but
    // before 17:30 and is refused, while 17:40 is accepted.
    struct Case {
        const char *name, *from, *hours, *message;
    } cases[] = {
        {"reaching into the window", "2009-05-04 17:20:00", "1", "与已存在的班次业务信息有冲突！"},
        {"after it", "2009-05-04 17:40:00", "1", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill({{"0001", c.from, true}, {"0001", "2009-05-04 19:00:00", true}});
        const SurplusOvertimeSave s = SaveSurplusOvertime(db(), FindMarkedSwipes(grid),
                                                          input(c.hours, QStringLiteral("晚%1").arg(++n)));
        EXPECT_EQ(s.message.toStdString(), c.message);
        EXPECT_EQ(s.ok, QString(c.message).isEmpty());
    }
    // The one row comes from the accepted case; the refused one wrote nothing.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_OverTime").toInt(), 1);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_OverTimeResult").toInt(), 1);
}

TEST_F(SurplusOvertimeTest, RefusalsKeepTheDatabaseAsItWas) {
    fill({{"0001", "2009-05-04 18:00:00", true}, {"0001", "2009-05-04 19:40:00", true}});
    // Uses up the name that the first case below tries again.
    ASSERT_TRUE(SaveSurplusOvertime(db(), FindMarkedSwipes(grid), input("1.00", "已用名称")).ok);
    // 100 / 60 = 1.666..., cut off and not rounded, so the proposal never exceeds the real span.
    // That is why 1.67 is refused below and 1.66 is accepted.
    EXPECT_EQ(ProposedHours(100), "1.66");

    // The cases follow the order of the checks. The first has no category and no hours either, yet
    // the used name is reported, so that check runs before the others.
    struct Case {
        const char* name;
        SurplusOvertimeInput in;
        const char* message;
        // Names the field at fault, so the dialog can put the clerk there.
        SurplusField focus;
    } cases[] = {
        {"used name before all else",
         {"", "已用名称", "", "", "", ""},
         "加班名称与已经存在的加班重复，无法保存！",
         SurplusField::Name},
        {"no category", {"", "新", "1", "", "", ""}, "没有选择加班的类别！", SurplusField::Category},
        {"no name", {"平时加班(01)", " ", "1", "", "", ""}, "没有输入加班的名称！", SurplusField::Name},
        {"no hours", {"平时加班(01)", "新", "", "", "", ""}, "没有输入加班的时间！", SurplusField::Hours},
        {"hours no number",
         {"平时加班(01)", "新", "1.5h", "", "", ""},
         "加班的时间必须是数字！",
         SurplusField::Hours},
        {"zero hours", {"平时加班(01)", "新", "0", "", "", ""}, "加班的时间不能为0！", SurplusField::Hours},
        {"above the span",
         {"平时加班(01)", "新", "1.67", "", "", ""},
         "实际加班时间不能超过刷卡时间的差值！",
         SurplusField::Hours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SurplusOvertimeSave s = SaveSurplusOvertime(db(), FindMarkedSwipes(grid), c.in);
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.message, QString::fromUtf8(c.message));
        EXPECT_EQ(s.focus, c.focus);
    }
    // The highest value the span allows passes, which makes this the second arrangement in the
    // database.
    EXPECT_TRUE(SaveSurplusOvertime(db(), FindMarkedSwipes(grid), input("1.66", "新")).ok);

    // Two persons, and a sealed day, are refused.
    fill({{"0001", "2009-05-04 18:00:00", true}, {"0002", "2009-05-04 20:00:00", true}});
    EXPECT_EQ(SaveSurplusOvertime(db(), FindMarkedSwipes(grid), input("1", "两人")).message,
              "两条刷卡记录不属于同一人员，无法转为加班！");
    // The sealed period starts on 5 May, one day after the arrangement's own date.
    db().exec(
        "INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES ('2009', '5', ?, ?, 1)",
        {platform::bindDate(QDate(2009, 5, 5)), platform::bindDate(QDate(2009, 5, 31))});
    // The overtime begins on the open 4 May and ends at 01:00 on the sealed 5 May. Touching a
    // sealed day with its end is enough for a refusal.
    fill({{"0001", "2009-05-04 22:00:00", true}, {"0001", "2009-05-05 01:00:00", true}});
    EXPECT_EQ(SaveSurplusOvertime(db(), FindMarkedSwipes(grid), input("1", "封存")).message,
              "加班业务时间已经封存，无法完成操作！");
    // Two saves succeeded in this test, so two rows in each table show that no refusal left a part
    // behind.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_OverTime").toInt(), 2);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_OverTimePeriod").toInt(), 2);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_OverTimeResult").toInt(), 2);
}

TEST_F(SurplusOvertimeTest, TheDialogProposesTheSpanAndTakesTheRowsOffTheList) {
    // Three rows are marked. The span runs from the first to the last of them, 18:30 to 21:00, and
    // the one at 19:00 plays no part.
    fill({{"0001", "2009-05-04 18:30:00", true},
          {"0001", "2009-05-04 19:00:00", true},
          {"0001", "2009-05-04 21:00:00", true},
          {"0001", "2009-05-04 23:00:00", false}});
    FakeDayWindow window;
    tbmUnwantedtoOV dialog;
    // The grid has to be handed over before the dialog is shown, because the proposed hours come
    // from its marked rows.
    dialog.setOpener(&grid, &window);
    dialog.show();
    EXPECT_EQ(dialog.EdtLong->text(), "2.50");
    EXPECT_EQ(dialog.CmbClass->count(), 2);
    // No category is chosen in advance, so the first OK is refused and the clerk has to decide.
    EXPECT_EQ(dialog.CmbClass->currentIndex(), -1);
    EXPECT_EQ(dialog.HelpContextID, 40000204);

    QTest::mouseClick(dialog.CmdOK, Qt::LeftButton);
    EXPECT_EQ(m_msg.lastPrompt(), "没有选择加班的类别！");
    dialog.CmbClass->setCurrentIndex(0);
    dialog.EdtName->setText("晚间加班");
    QTest::mouseClick(dialog.CmdOK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The refused OK did not reload the opener; the successful one did so once.
    EXPECT_EQ(window.reloads, 1);
    // The first and last marked rows went; the middle one stays.
    ASSERT_EQ(grid.Rows(), 3);
    EXPECT_EQ(grid.TextMatrix(1, 3), "2009-05-04 19:00:00");
    EXPECT_EQ(grid.TextMatrix(2, 3), "2009-05-04 23:00:00");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_OverTimeResult WHERE cPsn_Num = '0001'").toInt(), 1);
}

TEST_F(SurplusOvertimeTest, OneMarkedRowGivesNoSpan) {
    fill({{"0001", "2009-05-04 18:30:00", true}, {"0001", "2009-05-04 21:00:00", false}});
    tbmUnwantedtoOV dialog;
    // No opener window is needed here, because the save is refused before a reload is due.
    dialog.setOpener(&grid, nullptr);
    dialog.show();
    EXPECT_EQ(m_msg.lastPrompt(), "计算加班时间的过程中没有成功，请重试！");
    // Without a second swipe there is no span, and the proposal is zero.
    EXPECT_EQ(dialog.EdtLong->text(), "0.00");
    dialog.CmbClass->setCurrentIndex(0);
    dialog.EdtName->setText("单条");
    dialog.EdtLong->setText("1");
    // Clears the message from opening, so the list below holds those of the OK click alone.
    m_msg.clear();
    QTest::mouseClick(dialog.CmdOK, Qt::LeftButton);
    // The click repeats the failed computation, and then 1 hour is measured against a span of 0,
    // which gives the second message.
    EXPECT_EQ(m_msg.prompts(), QStringList({"计算加班时间的过程中没有成功，请重试！",
                                            "实际加班时间不能超过刷卡时间的差值！"}));
    // Both rows are still in the grid: rows are taken off after a successful save only.
    EXPECT_EQ(grid.Rows(), 3);
}

} // namespace
