/*
 * Tests saving edited month rows and settling or voiding overtime balances, through a real
 * database connection and the rows left behind. The month tests put grid rows and columns into a
 * request, mark the changed rows in the edit state, call SaveMonthRows and then read the table
 * back; two of them check single cells without saving. The settlement tests reuse the same persons
 * and periods, add balances, overtime and rest, and call SettleOvertimeBalance. Several tests let
 * a second connection seal, settle or book rest around the call, so the order of its steps against
 * the main connection matters there.
 */
#include "monthly/MonthRowEdit.h"
#include "business/BusinessStore.h"
#include "monthly/OvertimeSettlement.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/data/ItemDictService.h"
#include "platform/services/clsRowCheck.h"
#include "support/KorvaFixture.h"
#include "support/OtherClerk.h"
#include "support/VictimOnce.h"
#include <chrono>
#include <future>
#include <thread>

using namespace korva;
using namespace korva::monthly;
using korva::host::FirstDataRow;
using korva::test::KorvaFixture;

namespace {

// One department "总部" (01) and a second "分部" (02), persons P001.. in 01, the periods of
// 2026, month rows of period 3 for the first persons.
class MonthRowEditTest : public KorvaFixture {
protected:
    // A fatal assertion inside the base SetUp only returns from that function, so the failure is
    // tested here before any table is touched. Departments and periods are written for each test;
    // persons and month rows are left to addPersons, because the tests need different numbers of
    // them.
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '总部', 1), ('02', "
               "'分部', 1)");
        std::vector<QVariantList> periods;
        // The last day is the first of the next month less one day, which needs no table of month
        // lengths: 1 March gives 1 April, then 31 March, and 1 December gives 31 December across
        // the year's end. Each period starts unsealed.
        for (int m = 1; m <= 12; ++m) {
            const QDate b(2026, m, 1);
            periods.push_back({"2026", QString::number(m), platform::bindDate(b),
                               platform::bindDate(b.addMonths(1).addDays(-1)), 0});
        }
        platform::BatchWriter::write(c, "hr_tm_Period",
                                     {"cYear", "cMonth", "dBeginDate", "dEndDate", "bSeal"}, periods);
    }

    // Persons are numbered from 1 and the first `rows` of them get an unapproved month row for
    // period 3 with 160 hours and 2 leaves. addPersons(4, 1) leaves P002 to P004 free for an added
    // row. A value of `rows` above `persons` adds nothing more, as both lists are filled in one
    // loop. nLeaveHours is not given, and tests rely on it being null until a save writes it.
    void addPersons(int persons, int rows) {
        std::vector<QVariantList> people, month;
        for (int i = 1; i <= persons; ++i) {
            // The number is padded with zeros to three digits, 1 to P001 and 40 to P040. Tests
            // that spell out the codes depend on this form.
            const QString code = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
            people.push_back({code, QStringLiteral("员工%1").arg(i), "01", "101", 1, 1});
            if (i <= rows)
                month.push_back({code, QStringLiteral("员工%1").arg(i), "01", "2026", "3", 0, 160, 2});
        }
        platform::BatchWriter::write(
            db(), "hr_hi_person",
            {"cPsn_Num", "cPsn_Name", "cDept_num", "rPersonType", "rCheckInFlag", "bTakeTm"}, people);
        platform::BatchWriter::write(
            db(), "hr_tm_MonthResult",
            {"cPsn_Num", "cPsn_Name", "vDepCode", "cYear", "cMonth", "bcheck", "nWorkHours", "iLeaveTimes"},
            month);
    }

    // The grid's columns: the key columns, then nWorkHours, nLeaveHours, iLeaveTimes and a text item.
    static MonthColumns columns() {
        // Entry 0 stays a default column so that a column and its cell share one index, since
        // row() also puts an empty text first. Tests with further items append them to both lists,
        // where the first gets index 9. Only nWorkHours is marked as required, which AddRefusals
        // uses.
        MonthColumns c(9);
        c[1] = {"cPsn_Num", "人员编号", 1, 0, false, true, {}};
        c[2] = {"cPsn_Name", "人员姓名", 1, 0, false, true, {}};
        c[3] = {"vDepCode", "部门编码", 9, 0, false, true, {}};
        c[4] = {"cYear", "年度", 1, 0, false, true, {}};
        c[5] = {"cMonth", "期间", 1, 0, false, true, {}};
        c[6] = {"bcheck", "审核标志", 6, 0, false, true, {}};
        c[7] = {"nWorkHours", "实际出勤时间", 4, 4, true, true, {}};
        c[8] = {"nLeaveHours", "请假时间", 4, 4, false, true, {}};
        return c;
    }
    // Builds one grid line whose cells follow the order of columns(). Year, period and approval
    // text are fixed to an unapproved row of March 2026; the department cell holds the shown name,
    // not the code. Without a leave argument that cell is empty, which a save stores as null.
    static MonthSheetRow row(int gridRow, const QString& code, const QString& name, const QString& dep,
                             const QString& work, const QString& leave = {}) {
        return {gridRow, {"", code, name, dep, "2026", "3", "未审核", work, leave}};
    }
    // The dates span the whole of period 3 and must agree with the period given to begin(). The
    // columns are copied into each request, so a test can append to its own list without affecting
    // another.
    MonthSaveRequest request(std::vector<MonthSheetRow> rows) {
        MonthSaveRequest r;
        r.from = QDate(2026, 3, 1);
        r.end = QDate(2026, 3, 31);
        r.columns = columns();
        r.rows = std::move(rows);
        return r;
    }
    // Adds an active check rule on the month table. Fields stand in braces inside the condition,
    // and the message is what a refusal must return. An edit state takes up rules in begin(), so a
    // rule has to be added before that call.
    void rule(int order, const char* condition, const char* message) {
        db().exec("INSERT INTO hr_sys_checkrule (ctablecode, iorder, vcondition, vmessage, bactive) "
                  "VALUES ('hr_tm_monthresult', ?, ?, ?, 1)",
                  {order, QString::fromUtf8(condition), QString::fromUtf8(message)});
    }
    // Counts rows over all periods, not just March. After a refused save the plain count must
    // still equal the number addPersons made, which shows that no part of the batch stayed.
    int monthRows(const char* where = "1 = 1") {
        return scalarOutside(QStringLiteral("SELECT count(*) FROM hr_tm_MonthResult WHERE %1").arg(where))
            .toInt();
    }
    // Reads one column of a person's March 2026 row; other periods need their own query. The
    // column name is pasted into the SQL and must come from the test itself, while the person code
    // is bound, so a trailing blank in it counts.
    QVariant stored(const char* column, const char* person) {
        return scalarOutside(
            QStringLiteral("SELECT %1 FROM hr_tm_MonthResult WHERE cPsn_Num = ? AND cYear = '2026' "
                           "AND cMonth = '3'")
                .arg(column),
            {person});
    }
};

TEST_F(MonthRowEditTest, CellChecks) {
    // Leave minimum 0.5 (hours), overtime minimum 30 minutes.
    db().exec("UPDATE hr_tm_timeunit SET bUseMinValue = 1, nMinValue = 0.5 WHERE iCode = 1");
    // Cells hold hours while this unit counts minutes, so the limit becomes 30 / 60 = 0.5 and a
    // typed 0.25 falls below it. The message shows this limit with two places, the leave limit
    // with four.
    db().exec("UPDATE hr_tm_timeunit SET bUseMinValue = 1, nMinValue = 30 WHERE iCode = 4");
    MonthRowEdit edit;
    // The keys are lower case although the columns below use mixed case, so a lookup has to ignore
    // case. The first map gives the data type. Items in the second may take a minus: iLeaveTimes
    // accepts -3, iUser, which is not listed, refuses it. The third gives total digits and places,
    // so nuser with 6 and 2 holds four digits before the point.
    edit.beginWith(MonthEditState::Modify, "2026", "3", {},
                   {{"nleavehours", 4},
                    {"novertimehours", 4},
                    {"nworkhours", 4},
                    {"ileavetimes", 3},
                    {"iuser", 3},
                    {"nuser", 4},
                    {"novertimetosalary", 4},
                    {"novertimedel", 4},
                    {"optsumaftime01", 4},
                    {"vnote", 1}},
                   {{"nleavehours", true},
                    {"novertimehours", true},
                    {"nworkhours", true},
                    {"ileavetimes", true},
                    {"novertimedel", true}},
                   {{"optsumaftime01", {8, 4}}, {"nuser", {6, 2}}});
    const QHash<QString, QString> captions{{"nLeaveHours", "请假时间"},
                                           {"nOvertimeHours", "加班时间"},
                                           {"nWorkHours", "实际出勤时间"},
                                           {"iLeaveTimes", "请假次数"},
                                           {"iUser", "自定义次数"},
                                           {"nUser", "自定义时间"},
                                           {"nOverTimeToSalary", "结算加班工资时间"},
                                           {"nOverTimeDel", "作废加班时间"},
                                           {"OptSumAFTime01", "事假时间"},
                                           {"vNote", "备注"}};
    enum K { A = CellAnswer::Accept, R = CellAnswer::Refuse, T = CellAnswer::AsTyped };
    // Each case is one typed text with the answer expected for it. The returned text is checked
    // for refusals too: it comes back trimmed but otherwise as typed, so a refused ' 1,234.5 '
    // returns as '1,234.5'. An accepted decimal comes back with all places of its column, 2 as
    // 2.0000. The classic flag stands last with a default, so only the cases that need it name it.
    struct Case {
        const char* field;
        int type, decimals;
        bool required;
        const char* typed;
        int kind;
        const char* text;
        const char* message;
        bool classic = false;
    } cases[] = {
        {"nLeaveHours", 4, 4, false, "0.25", R, "0.25", "请假不能小于最小值 0.5000！"},
        {"nLeaveHours", 4, 4, false, "0", R, "0", "请假不能小于最小值 0.5000！"},
        {"nLeaveHours", 4, 4, false, "2", A, "2.0000", ""},
        {"nOvertimeHours", 4, 4, false, "0.25", R, "0.25", "加班时间不能小于最小值 0.50！"},
        {"nOvertimeHours", 4, 4, false, "1", A, "1.0000", ""}, // its column's four places
        {"nOvertimeHours", 4, 4, false, "1.23456", A, "1.2346", ""},
        // A whole number: a fraction as typed (the save rounds it), no exponent; a minus only in a
        // system item (a correction).
        {"iLeaveTimes", 3, 0, false, "-3", A, "-3", ""},
        {"iLeaveTimes", 3, 0, false, "1E3", R, "1E3", "请假次数只能是整数！"},
        {"iLeaveTimes", 3, 0, false, " 8 ", A, "8", ""},
        {"iUser", 3, 0, false, "-3", R, "-3", "自定义次数只能是非负整数！"},
        {"iUser", 3, 0, false, "1.5", A, "1.5", ""},
        {"iUser", 3, 0, false, "abc", R, "abc", "自定义次数只能是整数！"},
        {"iUser", 3, 0, false, "2147483648", R, "2147483648", "自定义次数超出了范围：只能在-2147483648到2147483647之间！"},
        // A decimal reads as the amount boxes read it.
        {"nUser", 4, 2, false, "abc", R, "abc", "自定义时间只能是数值！"},
        {"nUser", 4, 2, false, " 1,234.5 ", R, "1,234.5", "自定义时间只能是数值！"},
        {"nUser", 4, 2, false, "-1.5", R, "-1.5", "自定义时间只能是非负的数值！"},
        {"nUser", 4, 2, false, " 7.5 ", A, "7.50", ""},
        // Rounded on the typed digits, half away from zero, at the column's scale.
        {"nUser", 4, 2, false, "1.005", A, "1.01", ""},
        {"nUser", 4, 2, false, "2.675", A, "2.68", ""},
        {"nUser", 4, 2, false, "9999.995", R, "9999.995", "自定义时间超出了范围：整数部分最多4位，小数部分最多2位！"},
        {"nWorkHours", 4, 4, false, "-10.00005", A, "-10.0001", ""},
        {"nWorkHours", 4, 4, false, "1e3", R, "1e3", "实际出勤时间只能是数值！"},
        {"nWorkHours", 4, 4, false, "1E3", R, "1E3", "实际出勤时间只能是数值！"},
        {"nWorkHours", 4, 4, false, "\uff18", R, "\uff18", "实际出勤时间只能是数值！"},
        {"nWorkHours", 4, 4, false, "0x10", R, "0x10", "实际出勤时间只能是数值！"},
        {"nWorkHours", 4, 4, false, "inf", R, "inf", "实际出勤时间只能是数值！"},
        {"nWorkHours", 4, 4, false, "-1.5", A, "-1.5000", ""},
        {"nWorkHours", 4, 4, false, "-1.5", A, "-1.5000", "", true},
        {"nWorkHours", 4, 4, false, "-0", A, "0.0000", ""},
        // A settlement or void taken back may be negative.
        {"nOverTimeToSalary", 4, 4, false, "-1.5", T, "-1.5", ""},
        {"nOverTimeToSalary", 4, 4, false, "-1.5", R, "-1.5", "结算加班工资时间只能是非负的数值！", true},
        {"nOverTimeToSalary", 4, 4, false, "-1e1", R, "-1e1", "结算加班工资时间只能是数值！"},
        {"nOverTimeDel", 4, 4, false, "-2", A, "-2.0000", ""},
        {"nOverTimeDel", 4, 4, false, "-2", A, "-2.0000", "", true},
        // Below 0 nothing but the column bounds a value.
        {"nOverTimeDel", 4, 4, false, "-999999.9999", A, "-999999.9999", ""},
        {"nOverTimeDel", 4, 4, false, "-1234567", R, "-1234567",
         "作废加班时间超出了范围：整数部分最多6位，小数部分最多4位！"},
        {"nOverTimeToSalary", 4, 4, false, "-1234567", R, "-1234567",
         "结算加班工资时间超出了范围：整数部分最多6位，小数部分最多4位！"},
        {"nOverTimeToSalary", 4, 4, false, "-1.23456", T, "-1.23456", ""}, // the save rounds it
        {"nWorkHours", 4, 4, false, "-1234567", R, "-1234567",
         "实际出勤时间超出了范围：整数部分最多6位，小数部分最多4位！"},
        // A category's column added at run time (numeric(8,4)), which no month maximum bounds here:
        // the item dictionary gives what it holds.
        {"OptSumAFTime01", 4, 4, false, "12345", R, "12345",
         "事假时间超出了范围：整数部分最多4位，小数部分最多4位！"},
        {"OptSumAFTime01", 4, 4, false, "12345", R, "12345",
         "事假时间超出了范围：整数部分最多4位，小数部分最多4位！", true},
        {"OptSumAFTime01", 4, 4, false, "9999.9999", A, "9999.9999", ""},
        {"nWorkHours", 4, 4, true, " ", R, "", "实际出勤时间的值不能为空，请输入！"},
        {"nLeaveHours", 4, 4, false, "", A, "", ""},
        {"vNote", 1, 0, false, "abc ", A, "abc", ""},
    };
    // The column is built from the case, so decimals and the required mark can differ for one
    // field. The row callback returns empty texts, since no case here depends on another cell. The
    // trace names field, typed text and mode, without which a failure in this long table could not
    // be placed.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.typed + "'" + (c.classic ? " classic" : ""));
        const MonthColumn col{c.field, captions.value(c.field), c.type, c.decimals, c.required, true, {}};
        const CellAnswer a = ValidateMonthResultCell(
            edit, col, QString::fromUtf8(c.typed), [](const QString&) { return QString(); }, c.classic);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.text, QString::fromUtf8(c.text));
        EXPECT_EQ(a.message, QString::fromUtf8(c.message));
    }
    // Beyond the month maximum: the limit shows its own message.
    m_msg.clear();
    // 9000 fits the six digits before the point that nWorkHours holds, so the column's range
    // cannot be the cause of this refusal. The prompts are cleared first, so the count of one
    // belongs to this call alone.
    const CellAnswer over = ValidateMonthResultCell(
        edit, {"nWorkHours", "实际出勤时间", 4, 4, false, true, {}}, "9000",
        [](const QString&) { return QString(); }, false);
    EXPECT_EQ(over.kind, CellAnswer::Refuse);
    EXPECT_EQ(m_msg.prompts().size(), 1);
}

// Checks that a rule is evaluated with the value being typed in place of the stored one, while the
// other fields come from the row callback.
TEST_F(MonthRowEditTest, CellRulesSeeTheRowWithTheTypedValue) {
    rule(1, "{nLeaveHours} <= {nWorkHours}", "请假时间不能超过出勤时间！");
    rule(2, "{iLeaveTimes} >= 0", "次数不对！");
    MonthRowEdit edit;
    edit.begin(db(), MonthEditState::Modify, "2026", "3");
    // A fatal check, because without loaded rules the cells below would be accepted for the wrong
    // reason.
    ASSERT_EQ(edit.rules().size(), 2u);
    const MonthColumn leave{"nLeaveHours", "请假时间", 4, 4, false, true, {}};
    // Only nWorkHours has a value, 8.0000; any other field, iLeaveTimes of the second rule
    // included, reads as empty. The accepted 8 below shows that this empty field does not make the
    // second rule refuse.
    auto row = [](const QString& f) {
        return f.compare("nWorkHours", Qt::CaseInsensitive) == 0 ? "8.0000" : "";
    };
    // The typed 9 is compared with the row's 8.0000, and 9 <= 8 fails. The next line types 8,
    // which is just allowed because the rule includes equality.
    EXPECT_EQ(ValidateMonthResultCell(edit, leave, "9", row, false).message, "请假时间不能超过出勤时间！");
    EXPECT_EQ(ValidateMonthResultCell(edit, leave, "8", row, false).kind, CellAnswer::Accept);
    // A rule that cannot be evaluated refuses.
    db().exec("UPDATE hr_sys_checkrule SET vcondition = '{nLeaveHours} <= ' WHERE iorder = 1");
    // The rules are held by the edit state, so the changed condition takes effect only after
    // begin() is called again. The condition now ends after its operator, and even a harmless 1
    // must then be refused with the general message.
    edit.begin(db(), MonthEditState::Modify, "2026", "3");
    EXPECT_EQ(ValidateMonthResultCell(edit, leave, "1", row, false).message, "校验没有成功，请重试！");
}

TEST_F(MonthRowEditTest, AddedRowsAreInsertedWithTheirDepartmentCode) {
    addPersons(4, 1);
    // P004 moved to 02: the grid shows the name, the model holds the code.
    db().exec("UPDATE hr_hi_person SET cDept_num = '02' WHERE cPsn_Num = 'P004'");
    MonthRowEdit edit;
    edit.begin(db(), MonthEditState::Add, "2026", "3");
    edit.firstNewRow = FirstDataRow;
    // Department codes are looked up by grid row number, not by position in the request. The
    // numbers 11 to 13 are written out and match FirstDataRow and the two rows after it.
    edit.depCodes = {{11, "01"}, {12, "01"}, {13, "02"}};
    // The three rows cover a grouped number, an omitted leave and a zero. The save reads
    // '1,234.50' as 1234.5, although ValidateMonthResultCell refuses a grouped number as typed
    // input. The empty leave of P002 must become null and not 0.
    const auto req =
        request({row(11, "P002", "员工2", "总部", "1,234.50", ""), row(12, "P003", "员工3", "总部", "8"),
                 row(13, "P004", "员工4", "分部", "0", "2.5")});
    const MonthSaveOutcome out = SaveMonthRows(db(), edit, req);
    ASSERT_TRUE(out.saved) << out.message.toStdString();
    EXPECT_EQ(out.written, 3);
    EXPECT_EQ(stored("vDepCode", "P004").toString(), "02");
    EXPECT_EQ(stored("nWorkHours", "P002").toDouble(), 1234.5);
    EXPECT_TRUE(stored("nLeaveHours", "P002").isNull());
    EXPECT_EQ(stored("nLeaveHours", "P004").toDouble(), 2.5);
    EXPECT_EQ(stored("bcheck", "P003").toInt(), 0);
    EXPECT_EQ(stored("nOverTimeToSalary", "P003").toDouble(), 0.0); // a column not shown takes its default
}

// Each case spoils one thing in a batch of 39 otherwise valid rows and expects the whole batch to
// be refused. The fault often sits far down the list, so a save that wrote row by row and stopped
// at the fault would leave rows behind and fail the count.
TEST_F(MonthRowEditTest, AddRefusals) {
    addPersons(40, 1);
    rule(1, "{nWorkHours} <> 35", "出勤时间不能是35！");
    // The change runs on the finished request just before the save, after begin(). It can
    // therefore alter a cell or, as in the sealed case, the database itself. Index n in the
    // request is person n + 2, as the rows start at P002: rows[3] is P005, whose name is then
    // given as that of P009.
    struct Case {
        const char* name;
        std::function<void(MonthSaveRequest&)> change;
        const char* message;
    } cases[] = {
        {"a person with a row meanwhile",
         [](MonthSaveRequest& r) {
             r.rows[0].cells[1] = "P001";
             r.rows[0].cells[2] = "员工1";
         },
         "将要增加的月结果信息已存在，不能增加！"},
        {"name of another person", [](MonthSaveRequest& r) { r.rows[3].cells[2] = "员工9"; },
         "输入的人员不存在！"},
        {"code and no name", [](MonthSaveRequest& r) { r.rows[3].cells[2] = ""; },
         "输入的人员基本信息不完整！"},
        {"required cell empty", [](MonthSaveRequest& r) { r.rows[5].cells[7] = ""; },
         "实际出勤时间的值不能为空，请输入！"},
        {"rule refusing row 35", [](MonthSaveRequest& r) { r.rows[24].cells[7] = "35"; },
         "出勤时间不能是35！"},
        {"no number", [](MonthSaveRequest& r) { r.rows[30].cells[8] = "abc"; }, "请假时间只能是数值！"},
        {"an exponent", [](MonthSaveRequest& r) { r.rows[31].cells[7] = "1e3"; }, "实际出勤时间只能是数值！"},
        {"sealed meanwhile",
         [this](MonthSaveRequest&) { db().exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'"); },
         "要保存的数据全部或部分已经被封存，请确定后重试！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonthRowEdit edit;
        edit.begin(db(), MonthEditState::Add, "2026", "3");
        std::vector<MonthSheetRow> rows;
        // P001 is left out because it already has a March row; the first case puts it back to
        // provoke the duplicate. Person i goes to row FirstDataRow + i - 2, so rows[24] is P026 in
        // grid row 35, the row the rule case is named after.
        for (int i = 2; i <= 40; ++i) {
            const int r = FirstDataRow + i - 2;
            rows.push_back(row(r, QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')),
                               QStringLiteral("员工%1").arg(i), "总部", "8"));
            edit.depCodes.insert(r, "01");
        }
        auto req = request(rows);
        c.change(req);
        const MonthSaveOutcome out = SaveMonthRows(db(), edit, req);
        EXPECT_FALSE(out.saved);
        EXPECT_EQ(out.message, QString::fromUtf8(c.message));
        // Only the row of P001 may exist. The seal is lifted afterwards because the cases share
        // one database, and a period left sealed would refuse the cases after it for the wrong
        // reason.
        EXPECT_EQ(monthRows(), 1);
        db().exec("UPDATE hr_tm_Period SET bSeal = 0");
    }
}

// A value beyond what its column holds, a category's column added at run time included, is
// refused by the save itself inside its transaction, added or modified, and nothing is written:
// SQLite would keep it and the month aggregation stop on it.
TEST_F(MonthRowEditTest, ASaveWritesNoValueItsColumnCannotHold) {
    addPersons(3, 1);
    // The column is added with length 8 and 4 places, which leaves 8 - 4 = 4 digits before the
    // point: 9999.9999 fits and 12345 does not. It has to exist before the saves, and the request
    // names it as an extra column.
    ASSERT_TRUE(platform::ItemDictService(db()).AddColumns(
        {{"hr_tm_MonthResult", "OptSumAFTime01", "事假时间", 4, 8, 4}}));
    const char* category = "事假时间超出了范围：整数部分最多4位，小数部分最多4位！";
    const char* leave = "请假时间超出了范围：整数部分最多6位，小数部分最多4位！";
    // The refused cases come first because they expect one month row and an empty OptSumAFTime01
    // for P001. The two edge cases write for real, so they have to stay at the end. The modifying
    // edge case uses a negative leave, showing that the limit counts digits whatever the sign.
    const struct {
        const char* name;
        MonthEditState::Mode mode;
        const char *leave, *category;
        bool saved;
        const char* message = "";
    } cases[] = {
        {"added beyond a run-time column", MonthEditState::Add, "1", "12345", false, category},
        {"added beyond a declared column", MonthEditState::Add, "1234567", "1", false, leave},
        {"modified beyond a run-time column", MonthEditState::Modify, "1", "12345", false, category},
        {"modified beyond a declared column", MonthEditState::Modify, "-1234567", "1", false, leave},
        {"modified at the edge", MonthEditState::Modify, "-999999.9999", "9999.9999", true},
        {"added at the edge", MonthEditState::Add, "999999.9999", "9999.9999", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool adding = c.mode == MonthEditState::Add;
        MonthRowEdit edit;
        edit.begin(db(), c.mode, "2026", "3");
        // When adding, both rows are new; when modifying, the border lies behind both, so neither
        // counts as added. In the modifying cases the second row has no person and is not recorded
        // as changed.
        edit.firstNewRow = adding ? FirstDataRow : FirstDataRow + 2;
        edit.depCodes = {{FirstDataRow, "01"}, {FirstDataRow + 1, "01"}};
        edit.recordChanged(FirstDataRow);
        // When adding, the leave under test goes into the second row while the first holds a valid
        // 2. A leave of 1234567 therefore has to undo or prevent the valid first row as well. When
        // modifying, the value is moved to the first row below, the one that is recorded.
        auto req = request(
            {row(FirstDataRow, adding ? "P002" : "P001", adding ? "员工2" : "员工1", "总部", "8", "2"),
             row(FirstDataRow + 1, adding ? "P003" : "", adding ? "员工3" : "", adding ? "总部" : "", "8",
                 QString::fromUtf8(c.leave))});
        if (!adding)
            req.rows[0].cells[8] = QString::fromUtf8(c.leave);
        req.columns.push_back({"OptSumAFTime01", "事假时间", 4, 4, false, true, {}});
        // The category value is appended to both rows to keep each cell list as long as the column
        // list.
        for (MonthSheetRow& r : req.rows)
            r.cells << QString::fromUtf8(c.category);
        const MonthSaveOutcome out = SaveMonthRows(db(), edit, req);
        EXPECT_EQ(out.saved, c.saved) << out.message.toStdString();
        if (!c.saved) {
            EXPECT_EQ(out.message, QString::fromUtf8(c.message));
            EXPECT_EQ(monthRows(), 1);
            EXPECT_TRUE(stored("OptSumAFTime01", "P001").isNull());
            EXPECT_EQ(stored("nLeaveHours", "P001").toDouble(), 0.0);
        } else {
            EXPECT_DOUBLE_EQ(stored("OptSumAFTime01", adding ? "P003" : "P001").toDouble(), 9999.9999);
            EXPECT_DOUBLE_EQ(stored("nLeaveHours", adding ? "P003" : "P001").toDouble(),
                             QString::fromUtf8(c.leave).toDouble());
        }
    }
}

// The save stores a number as its column keeps it, the same on both databases: a whole number
// within its integer column (the dictionary's length 4 is the integer's size), a decimal rounded
// to its column's scale as PostgreSQL rounds it; a value past the column writes nothing of its row.
TEST_F(MonthRowEditTest, TheSaveStoresWhatTheColumnKeepsOnBothDatabases) {
    addPersons(1, 1);
    ASSERT_TRUE(platform::ItemDictService(db()).AddColumns(
        {{"hr_tm_MonthResult", "iUserCount", "自定义次数", 3, 4, 0}, {"hr_tm_MonthResult", "nUserTime", "自定义时间", 4, 6, 2}}));
    // The same row is saved once per case, with only one cell differing. A null in `stored` marks
    // a refusal. 1.005 has no exact binary form and lies just below that value as a double, so
    // 1.01 is reached only by rounding the digits. 9999.995 fits before rounding but becomes
    // 10000.00, five digits before the point, and is refused.
    struct Case {
        const char* name;
        int column; // 8 nLeaveHours, 9 iUserCount, 10 nUserTime
        const char* text;
        QVariant stored; // null: refused
        const char* message;
    } cases[] = {
        {"a whole number past four digits", 9, "10000", 10000LL, ""},
        {"the largest whole number", 9, "2147483647", 2147483647LL, ""},
        {"past 32 bits", 9, "3000000000", {}, "自定义次数超出了范围：只能在-2147483648到2147483647之间！"},
        {"past 64 bits", 9, "99999999999999999999", {}, "自定义次数超出了范围：只能在-2147483648到2147483647之间！"},
        {"a fraction in a whole number", 9, "1.6", 2LL, ""},
        {"four places", 8, "1.23456", 1.2346, ""},
        {"two places, rounded on the digits", 10, "1.005", 1.01, ""},
        {"a grouped number at the column", 10, "9,999.99", 9999.99, ""},
        {"rounded past the column", 10, "9999.995", {}, "自定义时间超出了范围：整数部分最多4位，小数部分最多2位！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All tested columns are set to 7 while the request carries 5. A 7 afterwards means not
        // written and a 5 means written, and no case can pass on a value left by the one before.
        db().exec("UPDATE hr_tm_MonthResult SET nWorkHours = 160, nLeaveHours = 7, iUserCount = 7, nUserTime = 7");
        MonthRowEdit edit;
        edit.begin(db(), MonthEditState::Modify, "2026", "3");
        edit.firstNewRow = FirstDataRow + 1;
        edit.recordChanged(FirstDataRow);
        auto req = request({row(FirstDataRow, "P001", "员工1", "总部", "160", "5")});
        req.columns.push_back({"iUserCount", "自定义次数", 3, 0, false, true, {}});
        req.columns.push_back({"nUserTime", "自定义时间", 4, 2, false, true, {}});
        req.rows[0].cells << "5" << "5";
        // This replaces the 5 of the column under test, so the two appended cells have to be in
        // place first; indices 9 and 10 do not exist before that.
        req.rows[0].cells[c.column] = QString::fromLatin1(c.text);
        const MonthSaveOutcome out = SaveMonthRows(db(), edit, req);
        const char* field = c.column == 8 ? "nLeaveHours" : c.column == 9 ? "iUserCount" : "nUserTime";
        if (c.stored.isNull()) {
            EXPECT_FALSE(out.saved);
            EXPECT_EQ(out.message, QString::fromUtf8(c.message));
            // The leave of 5 in the same row was valid, yet it must not be stored either: the row
            // is written whole or not at all.
            EXPECT_EQ(stored("nLeaveHours", "P001").toDouble(), 7.0);
            continue;
        }
        ASSERT_TRUE(out.saved) << out.message.toStdString();
        // The decimals are compared exactly, without a tolerance. Stored text such as 1.2346
        // parses to the same double as the literal in the table, so any difference is a real one
        // in the stored digits.
        if (c.column == 9)
            EXPECT_EQ(stored(field, "P001").toLongLong(), c.stored.toLongLong());
        else
            EXPECT_EQ(stored(field, "P001").toString().toDouble(), c.stored.toDouble());
        if (c.column != 8)
            EXPECT_EQ(stored("nLeaveHours", "P001").toDouble(), 5.0);
    }
}

// Another clerk seals March after the save's first test and before its write: the write tests
// the seal again inside its transaction, and neither added nor changed rows are written.
TEST_F(MonthRowEditTest, APeriodSealedMeanwhileIsRefusedInsideTheWrite) {
    addPersons(2, 1);
    // Adding and modifying are both run because each must test the seal again before writing. P002
    // is used to add, as it has no March row, and P001 to modify.
    for (const MonthEditState::Mode mode : {MonthEditState::Add, MonthEditState::Modify}) {
        SCOPED_TRACE(mode == MonthEditState::Add ? "add" : "modify");
        MonthRowEdit edit;
        edit.begin(db(), mode, "2026", "3");
        edit.firstNewRow = mode == MonthEditState::Add ? FirstDataRow : FirstDataRow + 1;
        edit.depCodes.insert(FirstDataRow, "01");
        edit.recordChanged(FirstDataRow);
        const auto req = request({row(FirstDataRow, mode == MonthEditState::Add ? "P002" : "P001",
                                      mode == MonthEditState::Add ? "员工2" : "员工1", "总部", "8", "5")});
        MonthSaveOutcome out;
        {
            // ran() is checked before the save starts and finish() only after it returns, so the
            // save meets the other clerk's seal on the way. begin() above still saw an open
            // period. The block ends the other clerk before the checks and before the UPDATE that
            // lifts the seal for the second mode.
            test::OtherClerk other(db().connectionString(), [](platform::Connection& c) {
                c.exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'");
            });
            ASSERT_TRUE(other.ran());
            out = SaveMonthRows(db(), edit, req);
            EXPECT_TRUE(other.finish());
        }
        EXPECT_FALSE(out.saved);
        EXPECT_EQ(out.message, "要保存的数据全部或部分已经被封存，请确定后重试！");
        EXPECT_EQ(monthRows(), 1);
        EXPECT_NE(stored("nLeaveHours", "P001").toDouble(), 5.0);
        db().exec("UPDATE hr_tm_Period SET bSeal = 0");
    }
}

// Only rows recorded as changed and not approved in the database are written. The grid shows a
// leave of 1 for all four persons while the table holds 4, so a 4 afterwards proves that a row was
// left alone.
TEST_F(MonthRowEditTest, ModifyWritesChangedRowsByKey) {
    addPersons(4, 4);
    db().exec("ALTER TABLE hr_tm_MonthResult ADD vNote varchar(20)");
    db().exec("UPDATE hr_tm_MonthResult SET vNote = 'x', nLeaveHours = 4");
    MonthRowEdit edit;
    edit.begin(db(), MonthEditState::Modify, "2026", "3");
    auto req = request({});
    req.columns.push_back({"vNote", "备注", 1, 0, false, true, {}});
    for (int i = 1; i <= 4; ++i) {
        MonthSheetRow r = row(FirstDataRow + i - 1, QStringLiteral("P00%1").arg(i),
                              QStringLiteral("员工%1").arg(i), "总部", "160.0000", "1.0000");
        r.cells << "x";
        req.rows.push_back(r);
    }
    req.rows[0].cells[9] = "";   // an emptied text cell
    req.rows[1].cells[8] = "7";  // P002, approved by someone meanwhile
    req.rows[2].cells[8] = "";   // an emptied number
    req.rows[3].cells[8] = "9";  // never recorded as changed: not written
    req.rows[3].cells[7] = "99"; // a system column is never written
    db().exec("UPDATE hr_tm_MonthResult SET bcheck = 1 WHERE cPsn_Num = 'P002'");
    // Row 11 is recorded twice and must be written once. Of rows 11 to 13, P001 and P003 are
    // written and P002 is skipped as approved, which gives the 2 expected below; the skip is
    // reported by code and does not fail the save.
    for (int r : {11, 12, 13, 11})
        edit.recordChanged(r);
    const MonthSaveOutcome out = SaveMonthRows(db(), edit, req);
    ASSERT_TRUE(out.saved) << out.message.toStdString();
    EXPECT_EQ(out.written, 2);
    EXPECT_EQ(out.approvedSkipped, QStringList{"P002"});
    // An emptied text is stored as an empty text, an emptied number as null. Both are checked
    // because the text comparison alone would also pass on a null.
    EXPECT_EQ(stored("vNote", "P001").toString(), "");
    EXPECT_FALSE(stored("vNote", "P001").isNull());
    EXPECT_EQ(stored("nLeaveHours", "P001").toDouble(), 1.0);
    EXPECT_EQ(stored("nLeaveHours", "P002").toDouble(), 4.0);
    EXPECT_TRUE(stored("nLeaveHours", "P003").isNull());
    EXPECT_EQ(stored("nLeaveHours", "P004").toDouble(), 4.0);
    EXPECT_EQ(stored("nWorkHours", "P004").toDouble(), 160.0);

    // A text that is no number writes nothing at all.
    req.rows[0].cells[9] = "y";
    // The edit state is used again without recording anything, so rows 11 to 13 must still count
    // as changed after the first save. The valid 'y' of P001 comes before the bad number of P003
    // and must not be written either.
    req.rows[2].cells[8] = "abc";
    const MonthSaveOutcome bad = SaveMonthRows(db(), edit, req);
    EXPECT_FALSE(bad.saved);
    EXPECT_EQ(bad.message, "请假时间只能是数值！");
    EXPECT_EQ(stored("vNote", "P001").toString(), "");
}

// The server undoes a save as a deadlock's victim: the save goes again whole, writes once and
// names the approved rows it left once.
TEST_F(MonthRowEditTest, ADeadlockVictimIsSavedAgainWhole) {
    if (!db().isPostgres())
        GTEST_SKIP() << "SQLite's writers queue behind one write lock and never cross";
    addPersons(2, 2);
    db().exec("UPDATE hr_tm_MonthResult SET nLeaveHours = 4");
    db().exec("UPDATE hr_tm_MonthResult SET bcheck = 1 WHERE cPsn_Num = 'P002'");
    MonthRowEdit edit;
    edit.begin(db(), MonthEditState::Modify, "2026", "3");
    auto req = request({});
    for (int i = 1; i <= 2; ++i)
        req.rows.push_back(row(FirstDataRow + i - 1, QStringLiteral("P00%1").arg(i),
                               QStringLiteral("员工%1").arg(i), "总部", "160.0000", "7"));
    for (int r : {11, 12})
        edit.recordChanged(r);
    // Called after the preparing UPDATEs, which write the same table and would otherwise be the
    // next write themselves. An empty text means the undo could be set up.
    ASSERT_EQ(test::undoNextWriteOf(db(), "hr_tm_MonthResult"), QString());
    const MonthSaveOutcome out = SaveMonthRows(db(), edit, req);
    ASSERT_TRUE(out.saved) << out.message.toStdString();
    // Both results would show a repeat that kept what the first attempt had gathered: the count
    // would be 2 and P002 would be listed twice.
    EXPECT_EQ(out.written, 1);
    EXPECT_EQ(out.approvedSkipped, QStringList{"P002"});
    EXPECT_EQ(stored("nLeaveHours", "P001").toDouble(), 7.0);
    EXPECT_EQ(stored("nLeaveHours", "P002").toDouble(), 4.0);
}

// A code that differs from another person's only by a trailing blank is another person's row:
// added and modified under the code as stored, the other person's row untouched.
TEST_F(MonthRowEditTest, CodesDifferingByATrailingBlankAreEditedApart) {
    addPersons(2, 2);
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm) "
              "VALUES ('P001 ', '员工甲', '01', '101', 1, 1), ('P002 ', '员工乙', '01', '101', 1, 1)");
    db().exec(
        "INSERT INTO hr_tm_MonthResult (cPsn_Num, cPsn_Name, vDepCode, cYear, cMonth, bcheck, nLeaveHours) "
        "VALUES ('P001 ', '员工甲', '01', '2026', '3', 0, 1)");

    // The existing March row of 'P002' must not count as a duplicate of the added 'P002 '. Neither
    // 'P001' nor 'P002' has a leave value, so the null checks at the end of each half reveal a
    // write that hit the wrong person.
    MonthRowEdit add;
    add.begin(db(), MonthEditState::Add, "2026", "3");
    add.firstNewRow = FirstDataRow;
    add.depCodes = {{FirstDataRow, "01"}};
    MonthSaveOutcome out =
        SaveMonthRows(db(), add, request({row(FirstDataRow, "P002 ", "员工乙", "总部", "8", "3")}));
    ASSERT_TRUE(out.saved) << out.message.toStdString();
    EXPECT_EQ(stored("nLeaveHours", "P002 ").toDouble(), 3.0);
    EXPECT_EQ(stored("cPsn_Name", "P002 ").toString(), "员工乙");
    EXPECT_TRUE(stored("nLeaveHours", "P002").isNull());

    MonthRowEdit modify;
    modify.begin(db(), MonthEditState::Modify, "2026", "3");
    modify.recordChanged(FirstDataRow);
    out = SaveMonthRows(db(), modify, request({row(FirstDataRow, "P001 ", "员工甲", "总部", "160", "7")}));
    ASSERT_TRUE(out.saved) << out.message.toStdString();
    EXPECT_EQ(out.written, 1);
    EXPECT_EQ(stored("nLeaveHours", "P001 ").toDouble(), 7.0);
    EXPECT_TRUE(stored("nLeaveHours", "P001").isNull());
}

// ---- overtime settlement ----------------------------------------------------------------------

class SettlementTest : public MonthRowEditTest {
protected:
    // Gives each person a different outcome for March. P001 has 10 carried in plus 2 on 31 March,
    // so 12, while the 5 hours of 1 April stay out. P002 has nothing but 3 hours of rest, so -3.
    // P003 ends at 0, and P004 cannot be settled for want of a row.
    void SetUp() override {
        MonthRowEditTest::SetUp();
        if (HasFatalFailure())
            return;
        addPersons(4, 3); // P004 has no month row
        auto& c = db();
        c.exec("INSERT INTO hr_tm_OverTimeBalance (cPsn_Num, nOverTimeBalance) VALUES ('P001', 10)");
        // The period's last day counts, the next day does not.
        c.exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, nOverTimeHours) VALUES "
               "('P001', ?, 2), ('P001', ?, 5)",
               {platform::bindDate(QDate(2026, 3, 31)), platform::bindDate(QDate(2026, 4, 1))});
        // P002 rested more than he worked over.
        c.exec("INSERT INTO hr_tm_OverTimeToRest (cPsn_Num, dBeginDate, dEndDate, nOTtoRest) VALUES ('P002', "
               "?, ?, 3)",
               {platform::bindDateTime(QDateTime(QDate(2026, 3, 10), QTime(9, 0))),
                platform::bindDateTime(QDateTime(QDate(2026, 3, 10), QTime(12, 0)))});
    }
    // Runs one action on March 2026 over the main connection. `listed` tells whether the list had
    // any rows at all, which is separate from the selection, so Refusals can pass a selected
    // person together with an empty list.
    SettlementOutcome run(SettlementAction action, std::vector<SettlementRow> rows, bool listed = true) {
        SettlementRequest r;
        r.action = action;
        r.year = "2026";
        r.period = "3";
        r.listHasRows = listed;
        r.selected = std::move(rows);
        return SettleOvertimeBalance(db(), r);
    }
};

TEST_F(SettlementTest, CutOffs) {
    const std::vector<SettlementRow> all{{"P001"}, {"P002"}, {"P003"}, {"P004"}};
    // The steps run one after another on the same rows. A second settlement works the amount out
    // anew without subtracting its own earlier 12, or it would give 0. A void takes what the
    // settlement left, 12 - 12 = 0, and leaves the settled amounts as they are.
    struct Step {
        SettlementAction action;
        double p1Salary, p1Del, p2Salary;
    } steps[] = {
        {SettlementAction::Settle, 12, 0, -3},
        {SettlementAction::Settle, 12, 0, -3}, // twice: the same amount
        {SettlementAction::Void, 12, 0, -3},   // what the settlement left
        {SettlementAction::Settle, 12, 0, -3},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        const SettlementOutcome out = run(s.action, all);
        ASSERT_TRUE(out.written) << out.message.toStdString();
        EXPECT_EQ(out.rows, 3);
        // A person without a month row is reported by code and does not stop the others; the
        // action still counts as written, with three rows.
        EXPECT_EQ(out.withoutRow, QStringList{"P004"});
        EXPECT_DOUBLE_EQ(stored("nOverTimeToSalary", "P001").toDouble(), s.p1Salary);
        EXPECT_DOUBLE_EQ(stored("nOverTimeDel", "P001").toDouble(), s.p1Del);
        EXPECT_DOUBLE_EQ(stored("nOverTimeToSalary", "P002").toDouble(), s.p2Salary);
        EXPECT_DOUBLE_EQ(stored("nOverTimeToSalary", "P003").toDouble(), 0);
    }
    // A void after a settlement of 0 (nothing settled yet) voids the whole balance.
    db().exec("UPDATE hr_tm_MonthResult SET nOverTimeToSalary = 0");
    ASSERT_TRUE(run(SettlementAction::Void, {{"P001"}}).written);
    EXPECT_DOUBLE_EQ(stored("nOverTimeDel", "P001").toDouble(), 12);
    // The void just took all 12 hours, so 12 - 12 leaves nothing to settle.
    ASSERT_TRUE(run(SettlementAction::Settle, {{"P001"}}).written);
    EXPECT_DOUBLE_EQ(stored("nOverTimeToSalary", "P001").toDouble(), 0);
}

TEST_F(SettlementTest, Refusals) {
    // `before` changes the database for a case, while `rows` is what the list claims. The two
    // approval cases differ in this: P002 is approved only by the flag in its selected row, P003
    // only in the table, and either is enough to refuse.
    struct Case {
        const char* name;
        std::function<void()> before;
        std::vector<SettlementRow> rows;
        bool listed;
        const char* message;
    } cases[] = {
        {"empty list", [] {}, {{"P001"}}, false, "没有数据可以结算加班工资！"},
        {"sealed",
         [this] { db().exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'"); },
         {{"P001"}},
         true,
         "要结算加班工资的数据全部或部分已经被封存，请确定后重试！"},
        {"one approved, last",
         [] {},
         {{"P001"}, {"P002", true}},
         true,
         "要结算加班工资的数据全部或部分已经被审核，不能进行该操作！"},
        {"approved meanwhile",
         [this] { db().exec("UPDATE hr_tm_MonthResult SET bcheck = 1 WHERE cPsn_Num = 'P003'"); },
         {{"P001"}, {"P003"}},
         true,
         "要结算加班工资的数据全部或部分已经被审核，不能进行该操作！"},
        {"nothing selected", [] {}, {}, true, "请选择需要结算加班工资的数据！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const SettlementOutcome out = run(SettlementAction::Settle, c.rows, c.listed);
        EXPECT_FALSE(out.written);
        EXPECT_EQ(out.message, QString::fromUtf8(c.message));
        // P001 could be settled in the approval cases, but one approved row among the selected
        // must stop the whole action. Seal and approval are reset after each case because the
        // cases share the tables.
        EXPECT_EQ(monthRows("COALESCE(nOverTimeToSalary, 0) <> 0"), 0);
        db().exec("UPDATE hr_tm_Period SET bSeal = 0");
        db().exec("UPDATE hr_tm_MonthResult SET bcheck = 0");
    }
}

// A period sealed after the list was shown (after any check before the write) is refused: the
// routine tests the periods on its own connection inside its transaction, nothing is written.
// Here the seal is the caller's own uncommitted step on a second connection, which the session's
// connection cannot see.
TEST_F(SettlementTest, APeriodSealedBeforeTheWriteIsTestedInsideTheTransaction) {
    platform::Connection other;
    ASSERT_TRUE(other.open(db().connectionString()));
    {
        // The seal is never committed, so only this connection sees it. A test of the period on
        // any other connection would find March open and let the action write. The block ends the
        // guard before the connection is closed.
        platform::TransactionGuard tx(other);
        other.exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'");
        for (SettlementAction action : {SettlementAction::Settle, SettlementAction::Void}) {
            SettlementRequest r;
            r.action = action;
            r.year = "2026";
            r.period = "3";
            r.listHasRows = true;
            r.selected = {{"P001"}, {"P002"}};
            const SettlementOutcome out = SettleOvertimeBalance(other, r);
            EXPECT_FALSE(out.written);
            // The refusal names the action, so the expected text is built with
            // SettlementActionText and holds for settling and voiding alike.
            EXPECT_EQ(out.message, QStringLiteral("要") + SettlementActionText(action) +
                                       QStringLiteral("的数据全部或部分已经被封存，请确定后重试！"));
            // Read through the same connection, because amounts written inside this open
            // transaction would not show up on another one.
            EXPECT_EQ(other.scalar("SELECT count(*) FROM hr_tm_MonthResult WHERE COALESCE(nOverTimeToSalary, 0) "
                                   "<> 0 OR COALESCE(nOverTimeDel, 0) <> 0")
                          .toInt(),
                      0);
        }
    }
    other.close();
}

// Two clerks at once: one settles March and has not committed when the other settles April for
// the same person. April gets what March left, not the March hours a second time.
TEST_F(SettlementTest, ASettlementMeanwhileIsWaitedForAndSubtracted) {
    db().exec("INSERT INTO hr_tm_MonthResult (cPsn_Num, cPsn_Name, vDepCode, cYear, cMonth, bcheck) VALUES "
              "('P001', '员工1', '01', '2026', '4', 0)");
    // Both settlements are for P001 and differ only in the period. The lambda is used from both
    // threads and keeps no state; the march thread holds it by reference, which is valid because
    // that thread is joined before the function ends.
    auto request = [](const char* period) {
        SettlementRequest r;
        r.action = SettlementAction::Settle;
        r.year = "2026";
        r.period = period;
        r.listHasRows = true;
        r.selected = {{"P001"}};
        return r;
    };
    std::promise<void> written;
    // The thread opens its own connection, and the connection string is copied before it starts,
    // so db() is used by the main thread alone.
    std::thread march([&, cs = db().connectionString()] {
        platform::Connection c;
        bool ok = c.open(cs) && c.beginTransaction();
        ok = ok && SettleOvertimeBalance(c, request("3")).written;
        // Signalled even when a step before it failed; otherwise the main thread would wait for
        // ever. The failure is reported at the end through `ok`.
        written.set_value();
        // Keeps the March settlement uncommitted while April starts. Without the pause the commit
        // could come first, and the test would pass without any waiting having taken place.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ok = ok && c.commit();
        EXPECT_TRUE(ok);
    });
    written.get_future().wait();
    const SettlementOutcome april = SettleOvertimeBalance(db(), request("4"));
    // Joined before the first fatal check: ASSERT_TRUE returns from the test on failure, and
    // destroying a thread that is still joinable ends the whole program.
    march.join();
    ASSERT_TRUE(april.written) << april.message.toStdString();
    // 10 carried in, 2 on 31 March, 5 on 1 April.
    EXPECT_DOUBLE_EQ(stored("nOverTimeToSalary", "P001").toDouble(), 12);
    // 10 + 2 + 5 is 17 up to the end of April, less the 12 settled for March, which leaves 5. A
    // settlement that did not wait would arrive at 17. stored() reads only March, hence the
    // separate query.
    EXPECT_DOUBLE_EQ(
        db().scalar("SELECT nOverTimeToSalary FROM hr_tm_MonthResult WHERE cPsn_Num = 'P001' AND cMonth = '4'")
            .toDouble(),
        5);
}

// A clerk's rest save of 4 h has not committed when the settlement of March runs: the
// settlement waits for it and settles what the rest left, so the balance ends at 0, not -4.
TEST_F(SettlementTest, ARestSaveInFlightIsWaitedForAndSubtracted) {
    std::promise<void> saved;
    std::thread clerk([&saved, cs = db().connectionString()] {
        platform::Connection c;
        bool ok = c.open(cs) && c.beginTransaction();
        business::RestRecord rest;
        rest.psnNum = "P001";
        rest.begin = "2026-03-20 09:00:00";
        rest.end = "2026-03-20 13:00:00";
        rest.amount = "4";
        // The rest is inserted inside the transaction opened above and stays uncommitted until
        // c.commit(). Its four hours lie on 20 March, within the period being settled.
        ok = ok && business::BusinessStore(c).insert(std::vector<business::RestRecord>{rest}).ok;
        // As in the test above, the signal is given whatever `ok` says, so that the main thread
        // cannot hang on a failed insert.
        saved.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(ok && c.commit());
    });
    saved.get_future().wait();
    const SettlementOutcome out = run(SettlementAction::Settle, {{"P001"}});
    clerk.join();
    ASSERT_TRUE(out.written) << out.message.toStdString();
    // 10 carried in and 2 on 31 March, less the 4 taken as rest.
    EXPECT_DOUBLE_EQ(stored("nOverTimeToSalary", "P001").toDouble(), 8);
    // Shows that the rest was really committed, so the 8 settled hours and the 4 rested hours
    // together use up the 12.
    EXPECT_DOUBLE_EQ(db().scalar("SELECT SUM(nOTtoRest) FROM hr_tm_OverTimeToRest WHERE cPsn_Num = 'P001'").toDouble(), 4);
}

// Codes differing by a trailing blank are two persons: each gets its own balance in its own row.
TEST_F(SettlementTest, CodesDifferingByATrailingBlankSettleApart) {
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm) "
              "VALUES ('P001 ', '员工甲', '01', '101', 1, 1)");
    db().exec("INSERT INTO hr_tm_MonthResult (cPsn_Num, cPsn_Name, vDepCode, cYear, cMonth, bcheck) VALUES "
              "('P001 ', '员工甲', '01', '2026', '3', 0)");
    db().exec("INSERT INTO hr_tm_OverTimeBalance (cPsn_Num, nOverTimeBalance) VALUES ('P001 ', 4)");
    // 'P001 ' has only its own carried balance of 4. Mixing the two codes would bring in the 12
    // hours of 'P001' or write a second row, which the row count and the untouched 0 of 'P001'
    // rule out.
    const SettlementOutcome out = run(SettlementAction::Settle, {{"P001 "}});
    ASSERT_TRUE(out.written) << out.message.toStdString();
    EXPECT_EQ(out.rows, 1);
    EXPECT_DOUBLE_EQ(stored("nOverTimeToSalary", "P001 ").toDouble(), 4);
    EXPECT_DOUBLE_EQ(stored("nOverTimeToSalary", "P001").toDouble(), 0);
}

} // namespace
