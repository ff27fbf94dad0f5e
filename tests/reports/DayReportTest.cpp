#include "host/ColumnSets.h"
#include "host/InputBox.h"
#include "host/LibraryState.h"
#include "host/MenuCommands.h"
#include "host/PagedGrid.h"
#include "host/PagedQuery.h"
#include "host/Paging.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "host/tbmPrint.h"
#include "platform/controls/Calculator.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/data/Recordset.h"
#include "platform/services/Edition.h"
#include "platform/services/PrintControl.h"
#include "platform/services/ProgIdRegistry.h"
#include "reports/DayReportRules.h"
#include "reports/tbmDayDataStat.h"
#include "support/KorvaFixture.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

using namespace korva;
using namespace korva::reports;
using korva::host::FirstDataRow;
using korva::host::PersonMode;
using korva::platform::bindDate;
using korva::platform::DialogService;

namespace {

class CountingCalculator : public platform::ICalculator {
public:
    void setLeft(int) override {}
    void setTop(int) override {}
    void Init(int, int) override {}
    void setCaption(const QString&) override {}
    void Show(QWidget*) override {}
};

QString at(const QDate& d, const char* time) {
    return d.toString(QStringLiteral("yyyy-MM-dd ")) + QString::fromLatin1(time);
}

// Periods 1..12 of 2025 and 2026. Departments 01 and 02; attendance persons 001 and 002 in 01,
// Q01 and A02 in 02, and X01 in 02 who takes no attendance. Day results: 001 and 002 every day
// of March 2026 (001 with 8.5 hours and a first begin, 002 with none), Q01 on 1 to 3 March.
// Eleven leave records of 001 in March; one type of each business kind.
class DayReportTest : public test::KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '总部', 1), ('02', "
               "'工厂', 1)");
        std::vector<QVariantList> periods;
        for (int y : {2025, 2026})
            for (int m = 1; m <= 12; ++m)
                periods.push_back({QString::number(y), QString::number(m), bindDate(QDate(y, m, 1)),
                                   bindDate(QDate(y, m, 1).addMonths(1).addDays(-1)), 0});
        platform::BatchWriter::write(c, "hr_tm_Period",
                                     {"cYear", "cMonth", "dBeginDate", "dEndDate", "bSeal"}, periods);
        struct Person {
            const char *code, *dept;
            int takes;
        } const people[] = {
            {"001", "01", 1}, {"002", "01", 1}, {"Q01", "02", 1}, {"A02", "02", 1}, {"X01", "02", 0}};
        std::vector<QVariantList> rows;
        for (const Person& p : people)
            rows.push_back({p.code, QStringLiteral("名") + QLatin1String(p.code), p.dept, "101", 1, p.takes});
        platform::BatchWriter::write(
            c, "hr_hi_person",
            {"cPsn_Num", "cPsn_Name", "cDept_num", "rPersonType", "rCheckInFlag", "bTakeTm"}, rows);
        std::vector<QVariantList> days;
        for (int d = 1; d <= 31; ++d) {
            const QDate day(2026, 3, d);
            days.push_back({"001", "旧名", "01", bindDate(day), 8.5, at(day, "08:00:00")});
            days.push_back({"002", "旧名", "01", bindDate(day), QVariant(), QVariant()});
            if (d <= 3)
                days.push_back({"Q01", "旧名", "02", bindDate(day), 8.0, QVariant()});
        }
        platform::BatchWriter::write(
            c, "hr_tm_DayResult", {"cPsn_Num", "cPsn_Name", "cDepCode", "dDutyDate", "nWorkHours", "p1Start"},
            days);
        c.exec("UPDATE hr_sys_itemdict_base SET iitemdec = 2 WHERE ctablecode = 'hr_tm_dayresult' "
               "AND citemcode = 'nWorkHours'");
        for (const char* t : {"hr_tm_LeaveType", "hr_tm_ErrandType", "hr_tm_VacType", "hr_tm_OverTimeType"})
            c.exec(
                QStringLiteral("INSERT INTO %1 (cCode, vName) VALUES ('01', '类一')").arg(QLatin1String(t)));
        std::vector<QVariantList> leave;
        for (int d = 1; d <= 11; ++d)
            leave.push_back({"001", "01", "01", at(QDate(2026, 3, d), "09:00:00"),
                             at(QDate(2026, 3, d), "11:00:00"), 2.0, "  "});
        writeLeave(leave);
    }
    void TearDown() override {
        m_form.reset();
        platform::setEdition(platform::Edition::Korva);
        KorvaFixture::TearDown();
    }

    void writeLeave(const std::vector<QVariantList>& rows) {
        platform::BatchWriter::write(
            db(), "hr_tm_Leave",
            {"cPsn_Num", "cDepCode", "cLeaveType", "dBeginDate", "dEndDate", "nLeaveHours", "vApprover"},
            rows);
    }
    // The day row deleted and inserted again, as a changed schedule writes it: a new key.
    void writeDayAgain(const char* person, const QDate& day, const QVariant& hours) {
        db().exec("DELETE FROM hr_tm_DayResult WHERE cPsn_Num = ? AND dDutyDate = ?",
                  {person, bindDate(day)});
        db().exec(
            "INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, cDepCode, dDutyDate, nWorkHours, p1Start) "
            "VALUES (?, '旧名', '01', ?, ?, ?)",
            {person, bindDate(day), hours, hours.isNull() ? QVariant() : QVariant(at(day, "08:00:00"))});
    }
    // A work table of the given persons, as the panel writes one.
    QString persons(const QStringList& codes) {
        const QString t = db().uniqueTempName(QStringLiteral("W58_"));
        db().exec(QStringLiteral("CREATE TEMP TABLE %1 (cPsn_Num varchar(20) NOT NULL)").arg(t));
        for (const QString& code : codes)
            db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES (?)").arg(t), {code});
        return t;
    }

    tbmDayDataStat& open() {
        m_form = std::make_unique<tbmDayDataStat>();
        m_prn = new platform::ScriptedPrintControl;
        m_form->setPrnControl(m_prn);
        m_form->resize(1280, 800);
        return *m_form;
    }
    void clickNode(const QString& key) {
        auto* tree = m_form->personPanel()->TvwDept;
        for (int i = 1; i <= tree->NodeCount(); ++i)
            if (tree->NodeKey(i) == key) {
                tree->ClickNode(i);
                return;
            }
        FAIL() << "no node " << key.toStdString();
    }
    void answerInputBox(const QString& text) {
        DialogService::setHandler([text](QDialog& d) {
            auto* box = qobject_cast<host::InputBoxDialog*>(&d);
            if (!box)
                return 0;
            box->Text1->setText(text);
            box->accept();
            return d.result();
        });
    }
    QString buttons() const {
        QString s;
        for (const char* k : {"First", "Previous", "Next", "Last"})
            s += m_form->TbrMain()->isButtonEnabled(QString::fromLatin1(k)) ? '1' : '0';
        return s;
    }
    QString total() const { return m_form->lblTotalRecords->text(); }
    // Texts of one column of a tab's data rows.
    QStringList column(int tab, int col) const {
        const auto* g = m_form->tabGrid(tab);
        const int first = tab == TabNormalWork ? FirstDataRow : 1;
        QStringList out;
        for (int r = first; r < g->Rows(); ++r)
            out << g->TextMatrix(r, col);
        return out;
    }
    int dayColumn(const char* field) const {
        return host::FindColumnByField(QString::fromLatin1(field), *m_form->tabGrid(TabNormalWork));
    }
    QString said() const { return m_msg.shown().empty() ? QString() : m_msg.lastPrompt(); }

    std::unique_ptr<tbmDayDataStat> m_form;
    platform::ScriptedPrintControl* m_prn = nullptr;
};

} // namespace

// ---- rules

TEST_F(DayReportTest, DateScaleOverThePeriodTable) {
    struct Case {
        const char* name;
        bool byPeriod;
        const char* period;
        QDate from, end;
        bool ok;
        QDate gotFrom, gotEnd;
        const char* message;
    } cases[] = {
        {"one row", true, "2026-3", {}, {}, true, {2026, 3, 1}, {2026, 3, 31}, ""},
        {"no row", true, "2027-3", {}, {}, false, {}, {}, "没有考勤期间的数据，请确认！"},
        {"nothing chosen", true, "", {}, {}, false, {}, {}, "没有考勤期间的数据，请确认！"},
        {"dates", false, "", {2026, 2, 3}, {2026, 2, 3}, true, {2026, 2, 3}, {2026, 2, 3}, ""},
        {"reversed dates",
         false,
         "",
         {2026, 2, 4},
         {2026, 2, 3},
         false,
         {},
         {},
         "起始时间不能晚于截止时间！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DateScale s = GetDateScale(db(), c.byPeriod, QString::fromLatin1(c.period), c.from, c.end);
        EXPECT_EQ(s.ok, c.ok);
        EXPECT_EQ(s.from, c.gotFrom);
        EXPECT_EQ(s.end, c.gotEnd);
        EXPECT_EQ(s.message, QString::fromUtf8(c.message));
    }
    // Two rows for one period.
    db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES ('2026', '3 ', "
              "?, ?, 0)",
              {bindDate(QDate(2026, 3, 1)), bindDate(QDate(2026, 3, 31))});
    const DateScale two = GetDateScale(db(), true, "2026-3", {}, {});
    EXPECT_FALSE(two.ok);
    EXPECT_EQ(two.message, "考勤期间数据不对，请确认！");
}

TEST_F(DayReportTest, BusinessRecordsByCalendarDays) {
    db().exec("DELETE FROM hr_tm_Leave");
    const QDate d3(2026, 3, 3), d5(2026, 3, 5);
    struct Case {
        const char* name;
        QString begin, end;
        bool listed;
    } cases[] = {
        {"from the day before to the first day", at(d3.addDays(-1), "08:00:00"), at(d3, "10:00:00"), true},
        {"ends the day before", at(d3.addDays(-2), "08:00:00"), at(d3.addDays(-1), "23:59:59"), false},
        {"the scale inside the record", at(QDate(2026, 3, 1), "00:00:00"), at(QDate(2026, 3, 10), "00:00:00"),
         true},
        {"23:00 on the last day", at(d5, "23:00:00"), at(d5.addDays(1), "08:00:00"), true},
        {"midnight after the last day", at(d5.addDays(1), "00:00:00"), at(d5.addDays(1), "08:00:00"), false},
        {"ends at the first midnight", at(d3.addDays(-1), "20:00:00"), at(d3, "00:00:00"), true},
    };
    const QString w = persons({"001"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM hr_tm_Leave");
        writeLeave({{"001", "01", "01", c.begin, c.end, 1.5, QStringLiteral(" 李 ")}});
        KeptList leave;
        ReadLeave(db(), w, d3, d5, leave);
        ASSERT_EQ(leave.count(), c.listed ? 1 : 0);
        if (c.listed) {
            const QStringList row = leave.row(0);
            EXPECT_EQ(row.value(6), "1.5000");
            EXPECT_EQ(row.value(8), "李");
        }
    }
    // A date at midnight shows without its time, another with it.
    KeptList leave;
    ReadLeave(db(), w, d3, d5, leave);
    ASSERT_EQ(leave.count(), 1);
    EXPECT_EQ(leave.row(0).value(3), "2026-03-02 20:00:00");
    EXPECT_EQ(leave.row(0).value(4), "2026-03-03");
}

TEST_F(DayReportTest, VacationAndRestAreCutLeaveIsNot) {
    const int n = MaxDayReportRows + 1;
    std::vector<QVariantList> vac, leave;
    vac.reserve(n);
    leave.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QString b = at(QDate(2026, 3, 1).addDays(i % 20), "08:00:00");
        vac.push_back({"001", "01", "01", b, b, 1.0});
        leave.push_back({"001", "01", "01", b, b, 1.0, QVariant()});
    }
    platform::BatchWriter::write(
        db(), "hr_tm_Vac", {"cPsn_Num", "cDepCode", "cVacType", "dBeginDate", "dEndDate", "nVacDays"}, vac);
    db().exec("DELETE FROM hr_tm_Leave");
    writeLeave(leave);
    const QString w = persons({"001"});
    KeptList list;
    ReadVacation(db(), w, QDate(2026, 3, 1), QDate(2026, 3, 31), list);
    EXPECT_EQ(list.count(), MaxDayReportRows);
    EXPECT_TRUE(list.cut());
    EXPECT_EQ(list.row(0).value(3), "2026"); // the begin's year
    ReadLeave(db(), w, QDate(2026, 3, 1), QDate(2026, 3, 31), list);
    EXPECT_EQ(list.count(), n);
    EXPECT_FALSE(list.cut());
    // A page is a slice of the kept rows.
    const platform::Recordset page = list.page(30000, 30);
    EXPECT_EQ(page.RecordCount(), 1);
    EXPECT_EQ(page.FieldCount(), 10);
}

TEST_F(DayReportTest, OvertimeBeginAndEndOverItsCode) {
    // Code 7: two results of type 2 over three days; types 1 and 6 never show times; no code, none.
    const char* fields[] = {"cPsn_Num",  "dJbDate",        "vJbCode",       "iComputeType",
                            "nManHours", "nOverTimeHours", "dDutyTime",     "bOverDate",
                            "dOffTime",  "bOverDate2",     "uOverTimeCode", "vRemark"};
    std::vector<QVariantList> rows = {
        {"001", bindDate(QDate(2026, 3, 4)), "01", 2, 2, 2.5, "19:00:00", 0, "01:00:00", 1, 7, " 备 "},
        {"001", bindDate(QDate(2026, 3, 3)), "01", 2, 2, 2, "18:00:00", 0, "20:00:00", 0, 7, QVariant()},
        {"001", bindDate(QDate(2026, 3, 3)), "01", 1, 1, 1, "06:00:00", 0, "07:00:00", 0, 8, QVariant()},
        {"002", bindDate(QDate(2026, 3, 3)), "01", 6, 1, 1, "06:00:00", 0, "07:00:00", 0, 8, QVariant()},
        {"002", bindDate(QDate(2026, 3, 4)), "01", 3, 1, 1, "06:00:00", 0, "07:00:00", 0, QVariant(),
         QVariant()},
        // Outside the scale, but of code 7: still counts for its begin.
        {"001", bindDate(QDate(2026, 3, 2)), "01", 2, 1, 1, "17:00:00", 0, "18:00:00", 0, 7, QVariant()},
    };
    QStringList names;
    for (const char* f : fields)
        names << QString::fromLatin1(f);
    platform::BatchWriter::write(db(), "hr_tm_OverTimeResult", names, rows);
    KeptList list;
    ReadOverTime(db(), persons({"001", "002"}), QDate(2026, 3, 3), QDate(2026, 3, 5), list);
    ASSERT_EQ(list.count(), 5);
    struct Expect {
        const char *person, *date, *begin, *end, *man;
    } expected[] = {
        {"001", "2026-03-03", "", "", "1.00"}, // type 1, no times, sorts before the timed one
        {"001", "2026-03-03", "2026-03-02 17:00:00", "2026-03-05 01:00:00", "2.00"},
        {"001", "2026-03-04", "2026-03-02 17:00:00", "2026-03-05 01:00:00", "2.00"},
        {"002", "2026-03-03", "", "", "1.00"}, // type 6
        {"002", "2026-03-04", "", "", "1.00"}, // no code
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QStringList r = list.row(i);
        EXPECT_EQ(r.value(0), expected[i].person);
        EXPECT_EQ(r.value(3), expected[i].date);
        EXPECT_EQ(r.value(4), expected[i].begin);
        EXPECT_EQ(r.value(5), expected[i].end);
        EXPECT_EQ(r.value(7), expected[i].man);
    }
    EXPECT_EQ(list.row(2).value(8), "2.50");
    EXPECT_EQ(list.row(2).value(9), " 备 "); // the overtime remark as stored
}

// Two persons whose codes differ by a trailing blank, overtime on the same day: each person's
// rows stay together, in order of begin.
TEST_F(DayReportTest, OvertimeOfCodesApartByABlankStaysByPerson) {
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm) "
              "VALUES ('077', '甲', '01', '101', 1, 1), ('077 ', '乙', '01', '101', 1, 1)");
    const QDate day(2026, 3, 3);
    std::vector<QVariantList> rows = {
        {"077", bindDate(day), "01", 2, 1, 1, "07:00:00", 0, "08:00:00", 0, 11},
        {"077", bindDate(day), "01", 2, 1, 1, "11:00:00", 0, "12:00:00", 0, 12},
        {"077 ", bindDate(day), "01", 2, 1, 1, "09:00:00", 0, "10:00:00", 0, 13},
    };
    platform::BatchWriter::write(db(), "hr_tm_OverTimeResult",
                                 {"cPsn_Num", "dJbDate", "vJbCode", "iComputeType", "nManHours", "nOverTimeHours",
                                  "dDutyTime", "bOverDate", "dOffTime", "bOverDate2", "uOverTimeCode"},
                                 rows);
    KeptList list;
    ReadOverTime(db(), persons({"077", "077 "}), day, day, list);
    ASSERT_EQ(list.count(), 3);
    QStringList listed;
    for (int i = 0; i < list.count(); ++i)
        listed << list.row(i).value(1) + ' ' + list.row(i).value(4).right(8);
    const QStringList first{"甲 07:00:00", "甲 11:00:00"}, second{"乙 09:00:00"};
    EXPECT_TRUE(listed == first + second || listed == second + first) << listed.join(", ").toStdString();
}

TEST_F(DayReportTest, DayResultCellTexts) {
    auto item = [](qint16 type, qint16 places, QVariant def = {}) {
        host::clsItemContent i;
        i.intType = type;
        i.intPoint = places;
        i.varDefault = def;
        return i;
    };
    struct Case {
        const char* name;
        host::clsItemContent item;
        QVariant value;
        const char* text;
    } cases[] = {
        {"decimal", item(4, 2), 1234.5, "1234.50"},
        {"negative decimal", item(4, 2), -0.5, "-0.50"},
        {"empty decimal", item(4, 2), QVariant(), "0.00"},
        {"empty decimal with a dash", item(4, 2, "-"), QVariant(), "-"},
        {"empty integer", item(3, 0), QVariant(), "0"},
        {"integer", item(3, 0), 3, "3"},
        {"date and time", item(14, 0), "2026-03-01 08:05:59", "2026-03-01 08:05"},
        {"empty date and time", item(14, 0), QVariant(), ""},
        {"flag 1", item(6, 0), 1, "是"},
        {"flag 0", item(6, 0), 0, "否"},
        {"empty flag", item(6, 0), QVariant(), "否"},
        {"empty flag with a default", item(6, 0, "未知"), QVariant(), "未知"},
        {"text trimmed", item(1, 0), " ab ", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DayCellText(c.item, c.value), QString::fromUtf8(c.text));
    }
}

TEST_F(DayReportTest, DayResultPagesHoldTheWholeListInItsOrder) {
    // Persons of 31, 31 and 3 day rows and one of none; pages of 4 cross every person's edge.
    const QString w = persons({"001", "002", "Q01", "A02"});
    const QString select = QStringLiteral("hr_tm_dayresult.cPsn_Num, hr_tm_dayresult.dDutyDate, "
                                          "hr_tm_dayresult.nWorkHours, department3.cDepName");
    const QString from = QStringLiteral(
        "hr_tm_dayresult left join department as department3 on hr_tm_dayresult.cDepCode=department3.cDepCode");
    db().exec("UPDATE hr_tm_DayResult SET nWorkHours = 1 WHERE dDutyDate = ?", {bindDate(QDate(2026, 3, 2))});
    struct Case {
        const char* order;
        bool byPerson; // only the persons' counts ordered
    } const cases[] = {
        {"hr_tm_dayresult.cPsn_Num,hr_tm_dayresult.cPsn_Name", true},
        {"hr_tm_dayresult.cpsn_num asc ,hr_tm_dayresult.dDutyDate desc ", true},
        {"hr_tm_dayresult.cPsn_Num desc ,hr_tm_dayresult.dDutyDate asc ", false},
        {"hr_tm_dayresult.nWorkHours desc ,hr_tm_dayresult.cPsn_Num asc ", false},
        {"hr_tm_dayresult.cPsn_Name asc ,hr_tm_dayresult.cPsn_Num asc ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const QString order = QString::fromLatin1(c.order);
        const QDate first(2026, 3, 2), last(2026, 3, 30);
        const TabStatement whole = DayWorkStatement(select, from, order, w, first, last);
        QStringList expected;
        const platform::Recordset all = db().query(whole.sql, whole.params);
        for (const QVariantList& row : all.rows())
            expected << QVariant(row).toStringList().join('|');
        ASSERT_EQ(expected.size(), 29 * 2 + 2);

        const host::PageQuery q = DayWorkPageQuery(select, from, order, w, first, last);
        EXPECT_EQ(q.isGrouped(), c.byPerson);
        host::PagedQuery pages(db());
        pages.setPageSize(4);
        pages.setQuery(q);
        ASSERT_EQ(pages.refresh(), expected.size());
        QStringList shown;
        for (int page = pages.pageCount(); page >= 1; --page) {
            QStringList rows;
            const platform::Recordset read = pages.readPage(page);
            for (const QVariantList& row : read.rows())
                rows << QVariant(row).toStringList().join('|');
            shown = rows + shown;
        }
        EXPECT_EQ(shown, expected);
    }
}

// A day row written again (a schedule changed) has a new key: it keeps its place among its
// person's days, on every page and in the whole list.
TEST_F(DayReportTest, APersonsDaysFollowTheirDatesAfterTheColumnSetsOrder) {
    writeDayAgain("001", QDate(2026, 3, 5), 8.5);
    writeDayAgain("002", QDate(2026, 3, 3), QVariant());
    const QString w = persons({"001", "002"});
    const QString select = QStringLiteral("hr_tm_dayresult.cPsn_Num, hr_tm_dayresult.dDutyDate");
    const QString from = QStringLiteral("hr_tm_dayresult");
    struct Case {
        const char* order;
        const char* days; // person and day of each row, in order
    } const cases[] = {
        {"hr_tm_dayresult.cPsn_Num,hr_tm_dayresult.cPsn_Name",
         "001/02 001/03 001/04 001/05 001/06 002/02 002/03 002/04 002/05 002/06"},
        {"hr_tm_dayresult.cPsn_Num desc ,hr_tm_dayresult.cPsn_Name asc ",
         "002/02 002/03 002/04 002/05 002/06 001/02 001/03 001/04 001/05 001/06"},
        // The column set's own order of the days stays.
        {"hr_tm_dayresult.cpsn_num asc ,hr_tm_dayresult.ddutydate desc ",
         "001/06 001/05 001/04 001/03 001/02 002/06 002/05 002/04 002/03 002/02"},
        // Without the person: the days by date, each day's rows by key.
        {"hr_tm_dayresult.cDepCode asc ",
         "001/02 002/02 001/03 002/03 001/04 002/04 002/05 001/05 001/06 002/06"},
    };
    const auto text = [](const QVariantList& row) {
        return row.value(0).toString() + '/' + row.value(1).toString().mid(8, 2);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const QDate first(2026, 3, 2), last(2026, 3, 6);
        const QStringList expected = QString::fromLatin1(c.days).split(' ');
        const TabStatement whole = DayWorkStatement(select, from, c.order, w, first, last);
        QStringList listed;
        const platform::Recordset all = db().query(whole.sql, whole.params);
        for (const QVariantList& row : all.rows())
            listed << text(row);
        EXPECT_EQ(listed, expected);

        host::PagedQuery pages(db());
        pages.setPageSize(3);
        pages.setQuery(DayWorkPageQuery(select, from, c.order, w, first, last));
        ASSERT_EQ(pages.refresh(), expected.size());
        QStringList shown;
        for (int page = 1; page <= pages.pageCount(); ++page) {
            const platform::Recordset read = pages.readPage(page);
            for (const QVariantList& row : read.rows())
                shown << text(row);
        }
        EXPECT_EQ(shown, expected);
    }
}

// The same in the window: each edition's list, and what it hands to the print control, holds
// 001's days from the 1st to the 31st, then 002's.
TEST_F(DayReportTest, TheWindowListsAndOutputsADayWrittenAgainInItsPlace) {
    writeDayAgain("001", QDate(2026, 3, 5), 8.5);
    QStringList expected;
    for (const char* person : {"001", "002"})
        for (int d = 1; d <= 31; ++d)
            expected << QLatin1String(person) + '/' + QDate(2026, 3, d).toString(Qt::ISODate);
    // The duty dates a print job holds, with their persons: a day alone in its cell.
    static const QRegularExpression dayCell(QStringLiteral(">(\\d{4}-\\d\\d-\\d\\d)<"));
    static const QRegularExpression personCell(QStringLiteral(">(00[12])<"));
    const auto printed = [](const QString& data) {
        QStringList out;
        for (const QString& row : data.split(QStringLiteral("<表体行>")).mid(1)) {
            const QRegularExpressionMatch person = personCell.match(row), day = dayCell.match(row);
            if (person.hasMatch() && day.hasMatch())
                out << person.captured(1) + '/' + day.captured(1);
        }
        return out;
    };
    for (const platform::Edition edition : {platform::Edition::Korva, platform::Edition::Classic}) {
        const bool classic = edition == platform::Edition::Classic;
        SCOPED_TRACE(classic ? "classic" : "KORVA");
        platform::setEdition(edition);
        m_msg.clear();
        tbmDayDataStat& f = open();
        clickNode("D01");
        ASSERT_EQ(said(), "");
        QStringList listed;
        for (int page = 1;; ++page) {
            const QStringList codes = column(TabNormalWork, dayColumn("cPsn_Num"));
            const QStringList days = column(TabNormalWork, dayColumn("dDutyDate"));
            for (int i = 0; i < codes.size(); ++i)
                listed << codes[i] + '/' + days.value(i);
            if (page == 1 && !classic)
                EXPECT_EQ(listed, expected.mid(0, 30)) << "page 1";
            if (classic || !f.TbrMain()->isButtonEnabled("Next"))
                break;
            f.TbrMain()->ClickButton("Next");
        }
        EXPECT_EQ(listed, expected);
        // The KORVA export writes every page; the classic print its one list.
        f.TbrMain()->ClickButton(classic ? "Print" : "Output");
        ASSERT_FALSE(m_prn->calls().empty());
        EXPECT_EQ(printed(m_prn->calls().front().args.value(0).toString()), expected);
        m_form.reset();
    }
}

// ---- the window

TEST_F(DayReportTest, OpensWithSixTabsEachWithItsOwnPageSize) {
    host::SavePageSize("TM030203", 5);
    host::SavePageSize("TM030202", 7);
    tbmDayDataStat& f = open();
    EXPECT_EQ(f.windowTitle(), "考勤日报");
    EXPECT_EQ(f.TbrMain()->ButtonKeys(),
              QStringList({"Print", "Preview", "Output", "BtnSep1", "Column", "BtnSep2", "First", "Previous",
                           "Next", "Last", "Sep4", "Help"}));
    ASSERT_EQ(f.TabsRef->count(), 6);
    QStringList captions;
    for (int i = 0; i < 6; ++i)
        captions << f.TabsRef->tabText(i);
    EXPECT_EQ(captions, QStringList({"正常班", "请假", "加班", "出差", "休假", "调休"}));
    EXPECT_EQ(f.periodSelector()->CmbPeriod->currentText(), "2026-3");
    EXPECT_EQ(f.dFrom, QDate::currentDate());
    // After set-up the leave grid shows nine of its ten columns.
    EXPECT_EQ(f.tabGrid(TabLeave)->Cols(), 10);
    EXPECT_EQ(f.tabGrid(TabLeave)->ColWidth(6), 0);
    struct Case {
        int tab;
        const char* size;
        bool column;
    } cases[] = {{TabNormalWork, "30", true}, {TabLeave, "5", false},    {TabOverTime, "7", false},
                 {TabOuterWork, "30", false}, {TabHoliday, "30", false}, {TabOverTimeToRest, "30", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        f.selectTab(c.tab);
        EXPECT_EQ(f.TbrMain()->isButtonEnabled("Column"), c.column);
        EXPECT_EQ(f.EdtRecord->text(), c.size);
        // A tab never filled: no records, one page, nothing to page, nothing read.
        EXPECT_EQ(total(), "总记录0");
        EXPECT_EQ(f.LabPageTotal->text(), "共1页");
        EXPECT_EQ(buttons(), "0000");
        EXPECT_TRUE(f.TbrMain()->isButtonEnabled("Print"));
    }
    // The page box stores the bounded size under the shown tab's key.
    f.selectTab(TabOverTime);
    f.EdtRecord->setText("20000");
    f.CmdPage->click();
    EXPECT_EQ(host::GetPageSize("TM030202"), 10000);
    EXPECT_EQ(host::GetPageSize("TM030203"), 5);
    f.selectTab(TabLeave);
    f.EdtRecord->setText("abc");
    f.CmdPage->click();
    EXPECT_EQ(said(), "设置页大小操作发生错误！");
    EXPECT_EQ(host::GetPageSize("TM030203"), 5);
}

TEST_F(DayReportTest, RefreshFillsEveryTabAndEachKeepsItsPage) {
    host::SavePageSize("TM030203", 5);
    tbmDayDataStat& f = open();
    clickNode("D01");
    EXPECT_EQ(said(), "");
    EXPECT_EQ(f.dFrom, QDate(2026, 3, 1));
    EXPECT_EQ(f.dEnd, QDate(2026, 3, 31));
    EXPECT_EQ(f.currentTab(), int(TabNormalWork));
    EXPECT_EQ(total(), "总记录62");
    EXPECT_EQ(f.LabPageTotal->text(), "共3页");
    EXPECT_EQ(f.tabGrid(TabNormalWork)->Rows(), FirstDataRow + 30);
    EXPECT_EQ(buttons(), "0011");
    const QStringList hours = column(TabNormalWork, dayColumn("nWorkHours"));
    EXPECT_EQ(hours.value(0), "8.50");
    f.TbrMain()->ClickButton("Next");
    EXPECT_TRUE(column(TabNormalWork, dayColumn("nWorkHours")).contains("0.00")); // 002 without hours
    f.TbrMain()->ClickButton("Previous");
    EXPECT_EQ(column(TabNormalWork, dayColumn("iAbsentTimes")).value(0), "0");
    EXPECT_EQ(column(TabNormalWork, dayColumn("p1Start")).value(0), "2026-03-01 08:00");
    EXPECT_EQ(column(TabNormalWork, dayColumn("cPsn_Name")).value(0), "名001"); // the current name

    // Leave: 11 records at 5 a page. Page 3, a visit to vacation, and back: page 3 again.
    f.selectTab(TabLeave);
    EXPECT_EQ(total(), "总记录11");
    EXPECT_EQ(column(TabLeave, 8).value(0), ""); // an approver of blanks
    f.TbrMain()->ClickButton("Last");
    EXPECT_EQ(f.edtCurPage->text(), "3");
    EXPECT_EQ(column(TabLeave, 0), QStringList({"001"}));
    f.selectTab(TabHoliday);
    EXPECT_EQ(total(), "总记录0");
    EXPECT_EQ(f.tabGrid(TabHoliday)->Rows(), 2); // header and one empty row
    f.selectTab(TabLeave);
    EXPECT_EQ(f.edtCurPage->text(), "3");
    EXPECT_EQ(f.EdtRecord->text(), "5");
    EXPECT_EQ(buttons(), "1100");
    f.TbrMain()->ClickButton("Previous");
    EXPECT_EQ(column(TabLeave, 3).value(0), "2026-03-06 09:00:00");
    // Day results kept their page 1 meanwhile.
    f.selectTab(TabNormalWork);
    EXPECT_EQ(f.edtCurPage->text(), "1");
    f.TbrMain()->ClickButton("Last");
    EXPECT_EQ(f.tabGrid(TabNormalWork)->Rows(), FirstDataRow + 2);

    // Day results are read a page at a time in the order of the refresh: a value changed since
    // shows on its page, a row deleted since leaves it.
    f.TbrMain()->ClickButton("First");
    const QStringList before = column(TabNormalWork, dayColumn("cPsn_Num"));
    db().exec("UPDATE hr_tm_DayResult SET nWorkHours = 7.25, cPsn_Num = cPsn_Num");
    f.TbrMain()->ClickButton("Next");
    f.TbrMain()->ClickButton("First");
    EXPECT_EQ(column(TabNormalWork, dayColumn("cPsn_Num")), before);
    EXPECT_EQ(column(TabNormalWork, dayColumn("nWorkHours")).value(0), "7.25");
    db().exec("DELETE FROM hr_tm_DayResult");
    f.TbrMain()->ClickButton("Last");
    EXPECT_EQ(f.tabGrid(TabNormalWork)->Rows(), FirstDataRow + 1); // the empty row of an empty page
    // Print covers the shown tab with its title.
    f.selectTab(TabOuterWork);
    m_msg.clear();
    f.TbrMain()->ClickButton("Output");
    ASSERT_FALSE(m_prn->calls().empty());
    EXPECT_TRUE(m_prn->calls().front().args.value(0).toString().contains("出差情况"));
    EXPECT_EQ(host::PrintTemplateName(10, *f.tabGrid(TabOuterWork)), "tbmDayDataStat4");
    EXPECT_EQ(said(), "输出成功！");
}

TEST_F(DayReportTest, FailedScalesLeaveTheTabsAsTheyWere) {
    tbmDayDataStat& f = open();
    clickNode("D02");
    ASSERT_EQ(total(), "总记录3");
    // Two rows for the chosen period.
    db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES ('2026', '3 ', "
              "?, ?, 0)",
              {bindDate(QDate(2026, 3, 1)), bindDate(QDate(2026, 3, 31))});
    clickNode("D01");
    EXPECT_EQ(said(), "考勤期间数据不对，请确认！");
    EXPECT_EQ(total(), "总记录3");
    // A reversed date range is refused before anything is read.
    f.periodSelector()->OptDate->click();
    f.periodSelector()->DTPFrom->setValue(QDate(2026, 3, 5));
    f.periodSelector()->DTPEnd->setValue(QDate(2026, 3, 4));
    m_msg.clear();
    clickNode("D01");
    EXPECT_EQ(said(), "起始时间不能晚于截止时间！");
    EXPECT_EQ(total(), "总记录3");
    EXPECT_EQ(f.dFrom, QDate(2026, 3, 1));
    // A range of one day.
    f.periodSelector()->DTPEnd->setValue(QDate(2026, 3, 5));
    clickNode("D01");
    EXPECT_EQ(total(), "总记录2");
}

TEST_F(DayReportTest, PersonCodesAndRights) {
    host::SavePageSize("TM030201", 100);
    tbmDayDataStat& f = open();
    // 01 and A02 (the blank removed): 001 and Q01 contain 01; X01 takes no attendance.
    answerInputBox("01,A 02");
    f.personPanel()->chooseMode(PersonMode::Codes);
    EXPECT_EQ(said(), "");
    EXPECT_EQ(total(), "总记录34");
    QStringList codes = column(TabNormalWork, dayColumn("cPsn_Num"));
    codes.removeDuplicates();
    EXPECT_EQ(codes, QStringList({"001", "Q01"}));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(f.personTable())).toInt(), 3);
    // Show reuses the codes without asking again, into the same work table.
    const QString table = f.personTable();
    DialogService::setHandler([](QDialog&) -> int {
        ADD_FAILURE() << "asked again";
        return 0;
    });
    f.CmdShow->click();
    EXPECT_EQ(f.personTable(), table);
    EXPECT_EQ(total(), "总记录34");
    // Only removed characters: nobody, an empty report and no error.
    answerInputBox(" '<>|& ");
    f.personPanel()->chooseMode(PersonMode::Codes);
    EXPECT_EQ(said(), "");
    EXPECT_EQ(total(), "总记录0");
    // An operator without any department right gets an empty table.
    db().exec("UPDATE qvsystem.UA_User SET bAdmin = 0");
    db().exec("DELETE FROM hr_sys_deptright");
    f.personPanel()->chooseMode(PersonMode::Department);
    clickNode("R");
    EXPECT_EQ(said(), "");
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(f.personTable())).toInt(), 0);
}

TEST_F(DayReportTest, F9ExportsWhileOutputIsUsableCtrlF4Closes) {
    int calculators = 0;
    platform::ProgIdRegistry::instance().add(QStringLiteral("clsCalculator"), [&]() {
        ++calculators;
        return std::make_unique<CountingCalculator>();
    });
    tbmDayDataStat& f = open();
    f.show();
    QApplication::setActiveWindow(&f);
    QWidget* grid = f.tabGrid(TabNormalWork);
    grid->setFocus();
    clickNode("D02");
    QTest::keyClick(grid, Qt::Key_F9);
    EXPECT_TRUE(m_prn->ops().contains("ExportJob")) << m_prn->ops().join(',').toStdString();
    EXPECT_EQ(calculators, 0);
    f.TbrMain()->setButtonEnabled("Output", false);
    QTest::keyClick(grid, Qt::Key_F9); // to the shared key map
    EXPECT_EQ(calculators, 1);
    platform::ProgIdRegistry::instance().remove(QStringLiteral("clsCalculator"));
    QTest::keyClick(grid, Qt::Key_F4);
    EXPECT_TRUE(f.isVisible());
    QTest::keyClick(grid, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(DayReportTest, ClassicHasFiveTabsWithoutPaging) {
    platform::setEdition(platform::Edition::Classic);
    tbmDayDataStat& f = open();
    EXPECT_EQ(f.TabsRef->count(), 5);
    EXPECT_FALSE(f.TbrMain()->ButtonKeys().contains("Output"));
    EXPECT_FALSE(f.TbrMain()->ButtonKeys().contains("Next"));
    EXPECT_TRUE(f.PicPage->isHidden());
    clickNode("R");
    EXPECT_EQ(said(), "");
    // Every row on one page.
    EXPECT_EQ(f.tabGrid(TabNormalWork)->Rows(), FirstDataRow + 65);
}

// The report as the menu opens it: a date range typed by its keys, then a department clicked;
// the list holds exactly the day rows the database has for it.
TEST_F(DayReportTest, OpenedFromTheMenuListsTheTypedRangeAsStored) {
    host::CallExec("TM0302");
    auto* opened = qobject_cast<tbmDayDataStat*>(host::state().forms["tbmDayDataStat"].data());
    ASSERT_NE(opened, nullptr);
    m_form.reset(opened);
    tbmDayDataStat& f = *opened;
    f.resize(1280, 800);
    f.show();
    f.periodSelector()->OptDate->click();
    for (auto [box, keys] : {std::pair{f.periodSelector()->DTPFrom, "20260302"},
                             std::pair{f.periodSelector()->DTPEnd, "20260303"}}) {
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, QString::fromLatin1(keys));
    }
    ASSERT_EQ(f.periodSelector()->DTPFrom->date(), QDate(2026, 3, 2));
    ASSERT_EQ(f.periodSelector()->DTPEnd->date(), QDate(2026, 3, 3));
    clickNode("D01");
    EXPECT_EQ(said(), "");
    QStringList listed;
    const QStringList codes = column(TabNormalWork, dayColumn("cPsn_Num"));
    const QStringList hours = column(TabNormalWork, dayColumn("nWorkHours"));
    for (int i = 0; i < codes.size(); ++i)
        if (!codes[i].isEmpty())
            listed << codes[i] + "/" + hours.value(i);
    QStringList stored;
    const auto rs = db().query("SELECT cPsn_Num, nWorkHours FROM hr_tm_DayResult WHERE cDepCode = '01' AND "
                               "dDutyDate BETWEEN ? AND ?",
                               {bindDate(QDate(2026, 3, 2)), bindDate(QDate(2026, 3, 3))});
    for (const QVariantList& r : rs.rows())
        stored << r[0].toString().trimmed() + "/" + QString::number(r[1].toDouble(), 'f', 2);
    listed.sort();
    stored.sort();
    EXPECT_EQ(listed, stored);
    EXPECT_EQ(stored, QStringList({"001/8.50", "001/8.50", "002/0.00", "002/0.00"}));
    EXPECT_EQ(total(), "总记录4");
    m_form.release();
    f.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
