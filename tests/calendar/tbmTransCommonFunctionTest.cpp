/*
 * Exercises the settings engine of the attendance calendar against a real test database: each test
 * builds a SettingsRecord that stands for the editor's fields, calls the engine, then compares the
 * stored rows and the message boxes with expected text. The fixture seeds the codes and names the
 * records refer to, and its helpers turn query results into strings and plant triggers that make a
 * write fail halfway. Most tests are tables of cases run in a loop on one database, so a case has
 * to leave the data as the next one expects it. Later tests open further connections or threads to
 * check what the engine does while another session holds locks.
 */
#include "calendar/tbmTransCommonFunction.h"
#include "calendar/RestDays.h"
#include "categories/CategoryStore.h"
#include "host/Messages.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/data/WriterLock.h"
#include "shifts/ClassTeams.h"
#include "support/HeldAccount.h"
#include "support/KorvaFixture.h"
#include "units_rules/Rules.h"
#include "support/OtherClerk.h"
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace korva;
using namespace korva::calendar;
using korva::platform::Connection;
using korva::test::KorvaFixture;

namespace {

// These texts are compared whole with what the engine shows, one for each kind of operation, so a
// changed wording in the engine has to be changed here as well.
const QString kInsertFailed = QStringLiteral("保存增加内容的过程中发生错误，请重试！");
const QString kDeleteFailed = QStringLiteral("删除内容的过程中发生错误，请重试！");
const QString kCheckFailed = QStringLiteral("删除检验的过程中出现错误，请重试！");
const QString kUpdateFailed = QStringLiteral("保存修改内容的过程中发生错误，请重试！");

// Gives one spelling to values that database drivers may return in different types: a column read
// as integer 1 or as double 1.0 shows as "1" both times, and 8.5 shows as "8.5". Expected strings
// can then be shared by SQLite and PostgreSQL.
QString show(const QVariant& v) {
    // Null has to be tested before the type, since a null variant can still carry a type and would
    // otherwise show as 0 or as empty text. The expected strings rely on the difference between
    // "<null>" and an empty field.
    if (v.isNull())
        return QStringLiteral("<null>");
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        // The default format keeps six significant digits, so a number such as 1234567 would show
        // as 1.23457e+06; probes should stay with small numbers.
        return QString::number(v.toDouble());
    default:
        return v.toString();
    }
}

using Row = SettingsRecord::Row;

// Builds a row of the shift period grid in the grid's cell order, which is not the column order.
// The seven cells after the two day words and the two clock times land, going by the probe of the
// first test, in nAbsent0 (1), nAbsent1 (0.5), nMaxDelay (30), nAbsent3 (0.25), nMaxLeave (20),
// nAbsent2 (0.75) and nRestTime (empty, stored as 0). The values differ from each other, so two
// swapped cells show up in the result.
Row periodRow(const QString& n, const QString& on, const QString& off,
              const QString& onDay = QStringLiteral("当天"), const QString& offDay = QStringLiteral("当天")) {
    return {n, on, off, onDay, offDay, "07:00:00", "23:00:00", "1", "0.5", "30", "0.25", "20", "0.75", ""};
}

// The year cell is filled for inserts, which read the year from the rows; a modify takes it from
// the tree key, so its rows can leave the cell empty.
Row monthRow(const QString& n, const QString& begin, const QString& end, const QString& seal,
             const QString& year = QString()) {
    return {n, begin, end, seal, year};
}

} // namespace

// Shared fixture for the engine tests. It relies on the base fixture for the connection, the
// message recorder m_msg and some stored rows, such as shift _A and one rule, that the counts in
// the tests include.
class SettingsEngineTest : public KorvaFixture {
protected:
    // Seeds the names that the records pick in combos and lists, so the engine can turn them into
    // codes: 早班 becomes 01, 周末 becomes 01, 晚饭 becomes 0000000002. Renaming one of them here breaks
    // the cases that select it.
    void SetUp() override {
        KorvaFixture::SetUp();
        db().exec("insert into hr_tm_OverTimeType(cCode,vName) values('01',?)", {QStringLiteral("平时加班")});
        db().exec("insert into hr_tm_DutyBasic(cDutyCode,vDutyName,cCode) values('01',?,'01')",
                  {QStringLiteral("早班")});
        db().exec("insert into hr_tm_timeuseless(cCode,cName) values('0000000001',?)",
                  {QStringLiteral("午休")});
        db().exec("insert into hr_tm_timeuseless(cCode,cName) values('0000000002',?)",
                  {QStringLiteral("晚饭")});
        db().exec("insert into hr_tm_RestType(cCode,vName) values('01',?)", {QStringLiteral("周末")});
        // Starts the recorder empty, because many tests assert that no box at all was shown.
        m_msg.clear();
    }

    // Makes the database refuse a row of a table (timing INSERT or DELETE) when the condition
    // holds, so a write fails partway, after its first statements ran.
    void refuseWhen(const QString& table, const QString& timing, const QString& condition) {
        // The number of triggers planted so far makes the name unique; dropRefusals empties the
        // list, so numbering starts again at 0 once the old triggers are gone.
        const QString name = QStringLiteral("korva_refuse_%1").arg(m_refusals.size());
        // A raw query is used so that a failure is reported through the assertion with the
        // driver's own error text. An ASSERT in this helper leaves the helper only; the calling
        // test goes on, already marked as failed.
        QSqlQuery q(db().db());
        if (db().isPostgres()) {
            // PostgreSQL triggers can't hold their body inline, so the exception lives in a
            // function that all planted triggers share; OR REPLACE lets a second call in the same
            // test create it again.
            ASSERT_TRUE(q.exec("CREATE OR REPLACE FUNCTION korva_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN RAISE EXCEPTION 'refused by the test'; END $$"))
                << q.lastError().text().toStdString();
            // The condition names the row as NEW for an INSERT and as OLD for a DELETE, and
            // PostgreSQL wants it in parentheses. The four-argument form of arg replaces all
            // places in one pass, so a percent sign inside the condition would not be taken for a
            // place.
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW WHEN (%4) "
                                              "EXECUTE FUNCTION korva_refuse()")
                                   .arg(name, timing, table, condition)))
                << q.lastError().text().toStdString();
        } else {
            // ABORT undoes the refused statement alone and leaves the transaction open with its
            // earlier statements in place. Whether those disappear therefore depends on the
            // engine's own rollback, which is what the failure tests want to see.
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 WHEN %4 BEGIN "
                                              "SELECT RAISE(ABORT, 'refused by the test'); END")
                                   .arg(name, timing, table, condition)))
                << q.lastError().text().toStdString();
        }
        // Reached only when the trigger was created, so dropRefusals has nothing in its list that
        // the database does not know.
        m_refusals.push_back({name, table});
    }
    // Has to run between cases that plant triggers, or a later case would be refused by an earlier
    // case's condition. PostgreSQL names a trigger together with its table, SQLite by its name
    // alone.
    void dropRefusals() {
        QSqlQuery q(db().db());
        for (const auto& [name, table] : m_refusals)
            q.exec(db().isPostgres() ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table)
                                     : QStringLiteral("DROP TRIGGER %1").arg(name));
        m_refusals.clear();
    }
    // Trigger name and table of each planted refusal, in the order they were planted.
    std::vector<std::pair<QString, QString>> m_refusals;

    // The rows a query returns: fields joined by '|', rows by ';'.
    QString rows(const QString& sql, const QVariantList& params = {}) {
        QStringList out;
        const platform::Recordset rs = db().query(sql, params);
        for (const auto& row : rs.rows()) {
            QStringList fields;
            for (const QVariant& v : row)
                fields << show(v);
            out << fields.join('|');
        }
        return out.join(';');
    }
    // Meant for count queries: the first value of the result, read as an integer.
    int count(const QString& sql, const QVariantList& params = {}) {
        return db().scalar(sql, params).toInt();
    }
};

// Every table: what an add, a modify and a delete leave in it.
TEST_F(SettingsEngineTest, InsertUpdateDeletePerTable) {
    // One table's life: the record for each of the three steps and the probe's text after each of
    // them.
    struct Case {
        const char* name;
        QString table;
        SettingsRecord add, modify, remove;
        // Handed to both SaveArchive calls. It is 1 for the shift class and 0 elsewhere.
        int shiftKind;
        // Run unchanged after the add, the modify and the delete, so it must find the row by a key
        // that the modify does not change.
        QString probe;
        QString afterAdd, afterModify;
        // What DeleteArchive is expected to return. It is false for shift periods, which are not
        // deleted as a table of their own, and afterDelete then repeats afterModify.
        bool deletes;
        QString afterDelete;
    };
    // Selects the flags together with the columns that depend on them. An unticked box must leave
    // empty text there and not null, which the probe would show as <null>.
    const QString dutyTypeProbe =
        "select cCode,vName,bSumTime,vSumField1,vSumField2,vSumField3,vManHourField,"
        "vManHourField1,bCountTime,vCountField1,vCountField2,vCountField3 "
        "from hr_tm_DutyType where cCode='05'";
    // The category tables share these editor fields, so one builder serves them. A code such as "
    // 05 " is passed with blanks on purpose: the row must be stored under 05, and the generated
    // column names must end in 05 without a blank.
    auto category = [](const QString& code, const QString& name, int time, int cnt) {
        SettingsRecord r;
        r.setText("EdtTypeCode", code)
            .setText("EdtTypeName", name)
            .setCheck("ChkTime", time)
            .setCheck("ChkCount", cnt);
        return r;
    };
    // Adds the rest-day tick for the tables that have one. The record comes in by value, so the
    // change is made on a copy.
    auto withRest = [](SettingsRecord r, int rest) { return r.setCheck("chkIncludeRest", rest); };
    // Worked example, shift periods: the add stores 前一天 as -1, 当天 as 0 and 后一天 as 1. The modify
    // then sends three rows; row 2 has a blank off time and is dropped, and row 3 has the unknown
    // day word 某天, which is stored as null, so rows 1 and 3 remain. For the vacation type, a blank
    // formula text stores a null formula id although the box is ticked, while the text 工龄*2 stores
    // F9 although it is not. In the shift class, the modify selects category 01 in the tree but
    // the row keeps 02.
    const Case cases[] = {
        {"duty type: unticked boxes empty their columns, no blank after a column name", "hr_tm_DutyType",
         category(" 05 ", QStringLiteral(" 出勤五 "), 0, 1), category("05", QStringLiteral("出勤伍"), 1, 0),
         category("05", "", 0, 0), 0, dutyTypeProbe,
         QStringLiteral("05|出勤五|0||||||1|OptSumOutCount05|OptSumLateCount05|OptSumQuitCount05"),
         QStringLiteral("05|出勤伍|1|OptSumOutTime05|OptSumLateTime05|OptSumQuitTime05|OptSumShould05|"
                        "OptSumFact05|0|||"),
         true, ""},
        {"leave type", "hr_tm_LeaveType", withRest(category("07", QStringLiteral("事假七"), 1, 1), 1),
         withRest(category("07", QStringLiteral("事假柒"), 1, 0), 0), category("07", "", 0, 0), 0,
         "select cCode,vName,bSumTime,vSumField,bCountTime,vCountField,bIncludeRest from hr_tm_LeaveType "
         "where cCode='07'",
         QStringLiteral("07|事假七|1|OptSumAFTime07|1|OptSumAFCount07|1"),
         QStringLiteral("07|事假柒|1|OptSumAFTime07|0||0"), true, ""},
        {"vacation type: formula id follows the formula text, not the box", "hr_tm_VacType",
         withRest(category("07", QStringLiteral("年假"), 0, 1), 0)
             .setCheck("chkUseFormula", 1)
             .setText("txtFormula", "  ")
             .setText("strFormulaID", "F9"),
         withRest(category("07", QStringLiteral("年假"), 1, 0), 1)
             .setCheck("chkUseFormula", 0)
             .setText("txtFormula", QStringLiteral("工龄*2"))
             .setText("strFormulaID", " F9 "),
         category("07", "", 0, 0), 0,
         "select bSumTime,vSumField,bCountTime,vCountField,bFormulaUsed,cFormulaID,bIncludeRest from "
         "hr_tm_VacType "
         "where cCode='07'",
         "0||1|OptSumHolidayCount07|1|<null>|0", "1|OptSumHolidayTime07|0||0|F9|1", true, ""},
        {"overtime type", "hr_tm_OverTimeType", category("03", QStringLiteral("节日加班"), 1, 1),
         category("03", QStringLiteral("节日加班"), 0, 0), category("03", "", 0, 0), 0,
         "select vSumField,vCountField,bSumTime,bCountTime from hr_tm_OverTimeType where cCode='03'",
         "OptSumErrandTime03|OptSumErrandCount03|1|1", "||0|0", true, ""},
        {"errand type", "hr_tm_ErrandType", withRest(category("02", QStringLiteral("外地"), 1, 0), 1),
         withRest(category("02", QStringLiteral("外地"), 0, 1), 0), category("02", "", 0, 0), 0,
         "select vSumField,vCountField,bIncludeRest from hr_tm_ErrandType where cCode='02'",
         "OptSumOuterTime02||1", "|OptSumOuterCount02|0", true, ""},
        {"rule: combo names become codes, none selected stores empty text", "hr_tm_Rule",
         SettingsRecord()
             .setText("EdtCode", "05")
             .setText("EdtName", QStringLiteral("规则五"))
             .setText("EdtLate", " 5 ")
             .setText("EdtQuit", "10")
             .setCombo("CmbDefaultClass", QStringLiteral(" 早班 "))
             .setCombo("CmbRestDayType", QStringLiteral("周末")),
         SettingsRecord()
             .setText("EdtCode", "05")
             .setText("EdtName", QStringLiteral("规则伍"))
             .setText("EdtLate", "0")
             .setText("EdtQuit", "10")
             .setCombo("CmbDefaultClass", "")
             .setCombo("CmbRestDayType", ""),
         SettingsRecord().setTreeKey("TvwRule", " r05 "), 0,
         "select cCode,vName,nAllowDelay,nAllowLeave,cDefaultDuty,cRestType from hr_tm_Rule where cCode='05'",
         QStringLiteral("05|规则五|5|10|01|01"), QStringLiteral("05|规则伍|0|10||"), true, ""},
        {"shift class: category from the tree, kind and visibility only on insert", "hr_tm_DutyBasic",
         SettingsRecord()
             .setText("EdtCode", "05")
             .setText("EdtName", QStringLiteral("中班"))
             .setText("EdtTime", "8.5")
             .setCheck("ChkDay", 1)
             .setCheck("ChkDelay", 1)
             .setCheck("ChkReCount", 0)
             .setCombo("CmbType", QStringLiteral("平时加班"))
             .setTime("DTPStart", QTime(18, 0))
             .setTime("DTPEnd", QTime(20, 30, 5))
             .setTreeKey("TvwClass", "r02"),
         SettingsRecord()
             .setText("EdtCode", "05")
             .setText("EdtName", QStringLiteral("中班二"))
             .setText("EdtTime", "7")
             .setCheck("ChkReCount", 1)
             .setCombo("CmbType", "")
             .setTime("DTPStart", QTime(0, 0))
             .setTime("DTPEnd", QTime(0, 0))
             .setTreeKey("TvwClass", "r01"),
         SettingsRecord().setText("EdtCode", "05").setTreeKey("TvwClass", "r0205"), 1,
         "select "
         "cDutyCode,vDutyName,cCode,ManHours,bOverDate,bOverTime,cOverTimeCode,dBeginOverTime,bReCount,"
         "bTimeType,bDisplayFlag,dEndOverTime from hr_tm_DutyBasic where cDutyCode='05'",
         QStringLiteral("05|中班|02|8.5|1|1|01|18:00:00|0|1|1|20:30:05"),
         QStringLiteral("05|中班二|02|7|0|0||00:00:00|1|1|1|00:00:00"), true, ""},
        {"shift periods: a modify writes only rows with an off time", "hr_tm_DutyPeriod",
         SettingsRecord()
             .setText("EdtCode", "01")
             .setRows("SGrdTimePeriod", {periodRow("1", "08:00:00", "12:00:00", QStringLiteral("前一天")),
                                         periodRow("2", "13:00:00", "01:00:00", QStringLiteral("当天"),
                                                   QStringLiteral("后一天"))}),
         SettingsRecord()
             .setText("EdtCode", "01")
             .setRows("SGrdTimePeriod",
                      {periodRow("1", "09:00:00", "17:00:00"), periodRow("2", "18:00:00", " "),
                       periodRow("3", "19:00:00", "20:00:00", QStringLiteral("某天"))}),
         SettingsRecord(), 0,
         "select "
         "iOrder,dDutyTime,bOverDate,dOffTime,bOverDate2,dBeginTime,dEndTime,nMaxDelay,nMaxLeave,nAbsent0,"
         "nAbsent1,nAbsent2,nAbsent3,nRestTime from hr_tm_DutyPeriod where cDutyCode='01' order by iOrder",
         "1|08:00:00|-1|12:00:00|0|07:00:00|23:00:00|30|20|1|0.5|0.75|0.25|0;"
         "2|13:00:00|0|01:00:00|1|07:00:00|23:00:00|30|20|1|0.5|0.75|0.25|0",
         "1|09:00:00|0|17:00:00|0|07:00:00|23:00:00|30|20|1|0.5|0.75|0.25|0;"
         "3|19:00:00|<null>|20:00:00|0|07:00:00|23:00:00|30|20|1|0.5|0.75|0.25|0",
         false,
         "1|09:00:00|0|17:00:00|0|07:00:00|23:00:00|30|20|1|0.5|0.75|0.25|0;"
         "3|19:00:00|<null>|20:00:00|0|07:00:00|23:00:00|30|20|1|0.5|0.75|0.25|0"},
        {"class team: code lists in list order, single blanks, none at the end", "hr_tm_DutyClass",
         SettingsRecord()
             .setText("EdtCode", "05")
             .setText("EdtName", QStringLiteral("四班"))
             .setText("EdtPeriod", "2")
             .setList("LstClass", {QStringLiteral("早班"), QStringLiteral(" 排休 ")})
             .setList("LstTimeUseless", {QStringLiteral("晚饭"), QStringLiteral("午休")})
             .setCombo("CmbRestDayType", QStringLiteral("周末")),
         SettingsRecord()
             .setText("EdtCode", "05")
             .setText("EdtName", QStringLiteral("四班二"))
             .setText("EdtPeriod", "3")
             .setList("LstClass", {QStringLiteral("排休"), QStringLiteral("早班")})
             .setCombo("CmbRestDayType", "")
             .setTreeKey("TvwTeam", "r05"),
         SettingsRecord().setTreeKey("TvwTeam", "r05"), 0,
         "select cCode,vName,vDefaultBc,vTimeUseless,iShiftCycle,cRestType from hr_tm_DutyClass where "
         "cCode='05'",
         QStringLiteral("05|四班|01 _A|0000000002 0000000001|2|01"), QStringLiteral("05|四班二|_A 01||3|"),
         true, ""},
        {"rest-day type", "hr_tm_RestType",
         SettingsRecord().setText("EdtCode", "05").setText("EdtName", QStringLiteral("节日")),
         SettingsRecord().setText("EdtCode", "05").setText("EdtName", QStringLiteral("节日二")),
         SettingsRecord().setTreeKey("TvwRest", "r05"), 0,
         "select cCode,vName from hr_tm_RestType where cCode='05'", QStringLiteral("05|节日"),
         QStringLiteral("05|节日二"), true, ""},
        {"periods: insert takes the year from the rows, modify from the tree", "hr_tm_Period",
         SettingsRecord()
             .setTreeKey("TvwPeriod", "r2026")
             .setRows("SGrdPeriod",
                      {monthRow("1", "2030/01/01", "2030/01/31", QStringLiteral("未封存"), "2030"),
                       monthRow("2", "2030/02/01", "2030/02/28", QStringLiteral("未封存"), "2030")}),
         SettingsRecord()
             .setTreeKey("TvwPeriod", "r2030")
             .setRows("SGrdPeriod", {monthRow("1", "2030/01/01", "2030/01/25", QStringLiteral("未封存")),
                                     monthRow("2", "2030/01/26", "2030/02/25", QStringLiteral(" 未封存 ")),
                                     monthRow("3", "2030/02/26", "2030/03/25", QStringLiteral("未封存"))}),
         SettingsRecord().setTreeKey("TvwPeriod", "r2030"), 0,
         "select cYear,cMonth,dBeginDate,dEndDate,bSeal from hr_tm_Period where cYear='2030' order by cMonth",
         "2030|1|2030-01-01|2030-01-31|0;2030|2|2030-02-01|2030-02-28|0",
         "2030|1|2030-01-01|2030-01-25|0;2030|2|2030-01-26|2030-02-25|0;2030|3|2030-02-26|2030-03-25|0", true,
         ""},
    };
    // All cases run on the same database and use the seeded names, so their order is free as long
    // as each removes its own row. The periods of shift 01 are the exception and stay.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        // Add, modify and delete work on the same row in this order; a failed add makes the two
        // later steps fail as well, so read the first failure of a case first.
        EXPECT_TRUE(SaveArchive(c.table, ModeAdd, c.add, c.shiftKind));
        EXPECT_EQ(rows(c.probe), c.afterAdd);
        EXPECT_TRUE(SaveArchive(c.table, ModeModify, c.modify, c.shiftKind));
        EXPECT_EQ(rows(c.probe), c.afterModify);
        // The result is compared and not just required to be true, because one table refuses the
        // delete.
        EXPECT_EQ(DeleteArchive(c.table, ModeDelete, c.remove), c.deletes);
        EXPECT_EQ(rows(c.probe), c.afterDelete);
        // Holds for the refused delete too: a table the engine does not delete from gives false
        // without a box.
        EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
    }
}

// A call the engine does not handle returns false silently, without a message, so a caller can't
// count on the user having been told.
TEST_F(SettingsEngineTest, ModesOtherThanAddAndModifyWriteNothing) {
    SettingsRecord r;
    r.setText("EdtCode", "05").setText("EdtName", QStringLiteral("节日"));
    // Each of these values is neither an add nor one of the modes that save like a modify.
    for (int mode : {0, 3, 4, -1}) {
        SCOPED_TRACE(mode);
        EXPECT_FALSE(SaveArchive("hr_tm_RestType", mode, r));
    }
    EXPECT_FALSE(SaveArchive("hr_tm_resttype", ModeAdd, r)); // names are exact
    EXPECT_FALSE(SaveArchive("hr_tm_RestDay", ModeAdd, r));  // rest days are not written here
    EXPECT_EQ(count("select count(*) from hr_tm_RestType where cCode='05'"), 0);
    EXPECT_TRUE(m_msg.shown().empty());

    // Mode 9 saves like a modify.
    ASSERT_TRUE(SaveArchive("hr_tm_RestType", ModeAdd, r));
    r.setText("EdtName", QStringLiteral("节日二"));
    EXPECT_TRUE(SaveArchive("hr_tm_RestType", ModeDeleteLast, r));
    EXPECT_EQ(rows("select vName from hr_tm_RestType where cCode='05'"), QStringLiteral("节日二"));
    // Two rest types were stored before and the add made it three. The same count after mode 9
    // shows that it changed row 05 and did not insert another.
    EXPECT_EQ(count("select count(*) from hr_tm_RestType"), 3);
}

// A modify whose row was deleted meanwhile is reported, not shown as saved.
TEST_F(SettingsEngineTest, ModifyOfARowGoneMeanwhileIsReported) {
    // Code 77 is stored in none of these tables, which is the state a modify finds when another
    // user has deleted the row after it was opened. A plain rest type, a category and a rule are
    // tried.
    struct Case {
        const char* table;
        SettingsRecord record;
    } cases[] = {
        {"hr_tm_RestType", SettingsRecord().setText("EdtCode", "77").setText("EdtName", QStringLiteral("节日"))},
        {"hr_tm_LeaveType",
         SettingsRecord().setText("EdtTypeCode", "77").setText("EdtTypeName", QStringLiteral("事假"))},
        {"hr_tm_Rule", SettingsRecord().setText("EdtCode", "77").setText("EdtName", QStringLiteral("规则"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        m_msg.clear();
        EXPECT_FALSE(SaveArchive(c.table, ModeModify, c.record));
        // The whole list is compared, so a general save failure shown in addition to this text
        // would fail the test.
        EXPECT_EQ(m_msg.prompts(), QStringList{ChangedMeanwhileText()});
        // The refused modify must also close the transaction it opened, or later work on this
        // connection would run inside it.
        EXPECT_EQ(db().transactionDepth(), 0);
    }
    // The two rest types from the setup are still the only ones: a modify that finds no row does
    // not turn into an insert.
    EXPECT_EQ(count("select count(*) from hr_tm_RestType"), 2);
}

// The mode decides how much goes: ModeDeleteLast removes the period in the last grid row,
// ModeDelete the whole year selected in the tree, and a mode that is no delete removes nothing.
TEST_F(SettingsEngineTest, PeriodDeleteByMode) {
    // Months 1 to 11 belong to 2030 and month 12 goes to 2031, as a row that no delete of 2030 may
    // touch. Months are stored as text, where "9" sorts after "11", so a last period picked by
    // comparing texts would be the wrong one.
    for (int m = 1; m <= 12; ++m)
        db().exec("insert into hr_tm_Period(cYear,cMonth,dBeginDate,dEndDate,bSeal) values(?,?,?,?,0)",
                  {QString(m == 12 ? "2031" : "2030"), QString::number(m), QString("2030-01-01"),
                   QString("2030-01-31")});
    SettingsRecord r;
    // The grid shows just months 10 and 11 of the eleven stored. The delete of the last period
    // must take 11, and the delete of the year must also take the months the grid does not list.
    r.setTreeKey("TvwPeriod", "r2030")
        .setRows("SGrdPeriod", {monthRow("10", "2030/10/01", "2030/10/31", QStringLiteral("未封存")),
                                monthRow("11", "2030/11/01", "2030/11/30", QStringLiteral("未封存"))});
    EXPECT_TRUE(DeleteArchive("hr_tm_Period", ModeDeleteLast, r));
    EXPECT_EQ(count("select count(*) from hr_tm_Period where cYear='2030'"), 10);
    EXPECT_EQ(count("select count(*) from hr_tm_Period where cYear='2030' and cMonth='11'"), 0);
    // Eleven rows less the one deleted above are still there afterwards, so the refused call had
    // no effect.
    EXPECT_FALSE(DeleteArchive("hr_tm_Period", ModeModify, r));
    EXPECT_EQ(count("select count(*) from hr_tm_Period where cYear='2030'"), 10);
    EXPECT_TRUE(DeleteArchive("hr_tm_Period", ModeDelete, r));
    EXPECT_EQ(count("select count(*) from hr_tm_Period where cYear='2030'"), 0);
    EXPECT_EQ(count("select count(*) from hr_tm_Period where cYear='2031'"), 1);
}

// Deleting a shift also deletes its periods, so the code used for both deletes must be the same
// one, taken from the tree.
TEST_F(SettingsEngineTest, ShiftDeleteTakesItsOwnPeriodsOnly) {
    SettingsRecord periods;
    periods.setText("EdtCode", "01").setRows("SGrdTimePeriod", {periodRow("1", "08:00:00", "12:00:00")});
    ASSERT_TRUE(SaveArchive("hr_tm_DutyPeriod", ModeAdd, periods));
    db().exec("insert into hr_tm_DutyBasic(cDutyCode,vDutyName,cCode) values('02',?,'01')",
              {QStringLiteral("晚班")});
    // Works on a copy, so the record named periods keeps shift 01. Both shifts then own a period
    // with the same number, and just the shift code tells them apart.
    ASSERT_TRUE(SaveArchive("hr_tm_DutyPeriod", ModeAdd, SettingsRecord(periods).setText("EdtCode", "02")));

    // The editor still shows shift 01 while the tree selects shift 02.
    SettingsRecord r;
    // The key r0102 is the letter r, the category 01 and the shift 02. If the delete took its code
    // from the edit field, shift 01 or its periods would be lost.
    r.setText("EdtCode", "01").setTreeKey("TvwClass", "r0102");
    EXPECT_TRUE(DeleteArchive("hr_tm_DutyBasic", ModeDelete, r));
    // Shift _A comes from the base fixture's data and has no periods, which the next step makes
    // use of.
    EXPECT_EQ(rows("select cDutyCode from hr_tm_DutyBasic order by cDutyCode"), "01;_A");
    EXPECT_EQ(rows("select distinct cDutyCode from hr_tm_DutyPeriod"), "01");

    // A shift without periods goes alone.
    EXPECT_TRUE(
        DeleteArchive("hr_tm_DutyBasic", ModeDelete, SettingsRecord().setTreeKey("TvwClass", "r01_A")));
    // Deleting zero periods is no failure; unlike a modify that finds no row, it doesn't stop the
    // delete of the shift.
    EXPECT_EQ(rows("select cDutyCode from hr_tm_DutyBasic"), "01");
}

// Covers the two ways rest days disappear: by the rows selected in the grid, and all together when
// their type is deleted.
TEST_F(SettingsEngineTest, RestDaysGoWithTheirTypeAndBySelectedRows) {
    // The same four dates are stored for types 01 and 00, so a delete that looked at the date
    // alone would also remove days of type 00.
    for (const char* d : {"2030-01-05", "2030-01-06", "2030-01-12", "2030-01-13"}) {
        db().exec("insert into hr_tm_RestDay(cCode,dRestDate) values('01',?)", {d});
        db().exec("insert into hr_tm_RestDay(cCode,dRestDate) values('00',?)", {d});
    }
    SettingsRecord r;
    // The grid writes dates with slashes and the first one has blanks around it, while the table
    // holds 2030-01-05. The engine has to trim and convert before it compares.
    r.setTreeKey("TvwRest", "r01").setRows("SGrdRest", {{" 2030/01/05 "}, {"2030/01/12"}, {"2030/01/13"}});
    EXPECT_TRUE(DeleteArchive("hr_tm_RestDay", ModeDelete, r));
    // Of the four days of type 01, the one not selected is left.
    EXPECT_EQ(rows("select dRestDate from hr_tm_RestDay where cCode='01'"), "2030-01-06");
    EXPECT_EQ(count("select count(*) from hr_tm_RestDay where cCode='00'"), 4);

    // The record still lists three dates in its grid, none of them 2030-01-06. That day must go
    // all the same, because the delete of a type goes by the type's code.
    EXPECT_TRUE(DeleteArchive("hr_tm_RestType", ModeDelete, r));
    EXPECT_EQ(count("select count(*) from hr_tm_RestType where cCode='01'"), 0);
    EXPECT_EQ(count("select count(*) from hr_tm_RestDay where cCode='01'"), 0);
    EXPECT_EQ(count("select count(*) from hr_tm_RestDay where cCode='00'"), 4);
}

// A failure in the middle of a multi-row write leaves the table as it was.
TEST_F(SettingsEngineTest, FailedWriteLeavesTheTableAsItWas) {
    // Two periods for shift 01, so that a rewrite has stored rows to replace and to bring back
    // when it fails.
    db().exec("insert into hr_tm_DutyPeriod(cDutyCode,iOrder,dDutyTime,dOffTime) "
              "values('01',1,'08:00:00','12:00:00')");
    db().exec("insert into hr_tm_DutyPeriod(cDutyCode,iOrder,dDutyTime,dOffTime) "
              "values('01',2,'13:00:00','17:00:00')");
    // This month is stored as sealed, so a rewrite of 2030 has to send it back unchanged to get
    // past the seal check.
    db().exec(
        "insert into hr_tm_Period(cYear,cMonth,dBeginDate,dEndDate,bSeal) values('2030','1','2030-01-01',"
        "'2030-01-31',1)");
    db().exec("insert into hr_tm_RestDay(cCode,dRestDate) values('01','2030-01-05')");
    db().exec("insert into hr_tm_RestDay(cCode,dRestDate) values('01','2030-01-12')");
    const QString periodsProbe =
        "select cDutyCode,iOrder,dDutyTime from hr_tm_DutyPeriod order by cDutyCode,iOrder";
    const QString yearProbe = "select cYear,cMonth,dEndDate,bSeal from hr_tm_Period order by cYear,cMonth";
    const QString restProbe = "select cCode,dRestDate from hr_tm_RestDay order by dRestDate";
    // Snapshots taken before the first case. Each case must end in this state, so they also serve
    // the cases that come after it.
    const QString periodsBefore = rows(periodsProbe), yearBefore = rows(yearProbe),
                  restBefore = rows(restProbe);

    // Builds the record for a shift's periods; the rows are moved into it.
    auto shiftRows = [](const QString& code, std::vector<Row> rs) {
        return SettingsRecord().setText("EdtCode", code).setRows("SGrdTimePeriod", std::move(rs));
    };
    // The tree key stays on 2030 also for the case that adds 2031, since an insert reads the year
    // from the rows.
    auto yearRows = [](std::vector<Row> rs) {
        return SettingsRecord().setTreeKey("TvwPeriod", "r2030").setRows("SGrdPeriod", std::move(rs));
    };
    struct Case {
        const char* name;
        // A function and not a stored result, because the triggers and extra rows must be made
        // when the loop reaches the case and not while the table is built.
        std::function<bool()> call;
        QString message;
    } cases[] = {
        {"new shift periods, second row repeats the number",
         [&] {
             // Shift 09 has no periods yet. The first row is fine by itself, so it would remain in
             // the probe if the second row's failure did not undo it.
             return SaveArchive("hr_tm_DutyPeriod", ModeAdd,
                                shiftRows("09", {periodRow("1", "08:00:00", "12:00:00"),
                                                 periodRow("1", "13:00:00", "17:00:00")}));
         },
         kInsertFailed},
        {"rewritten shift periods, second row repeats the number",
         [&] {
             // A modify replaces the stored rows of the shift, so this failure has to bring back
             // the old rows 1 and 2 as well as remove the new row 1.
             return SaveArchive("hr_tm_DutyPeriod", ModeModify,
                                shiftRows("01", {periodRow("1", "09:00:00", "12:00:00"),
                                                 periodRow("1", "13:00:00", "18:00:00")}));
         },
         kUpdateFailed},
        {"rewritten shift periods, the database refuses the second",
         [&] {
             // Here the grid itself is correct and the database refuses row 2 during the write, so
             // no check made beforehand can catch it.
             refuseWhen("hr_tm_DutyPeriod", "INSERT", "NEW.iOrder = 2");
             return SaveArchive("hr_tm_DutyPeriod", ModeModify,
                                shiftRows("01", {periodRow("1", "09:00:00", "12:00:00"),
                                                 periodRow("2", "13:00:00", "18:00:00")}));
         },
         kUpdateFailed},
        {"new year, second row repeats a month",
         [&] {
             // Year 2031 is not stored, so the check for a repeated year lets the call pass and
             // the repeated month 1 is what fails.
             return SaveArchive(
                 "hr_tm_Period", ModeAdd,
                 yearRows({monthRow("1", "2031/01/01", "2031/01/31", QStringLiteral("未封存"), "2031"),
                           monthRow("1", "2031/02/01", "2031/02/28", QStringLiteral("未封存"), "2031")}));
         },
         kInsertFailed},
        {"rewritten year, the database refuses the second period",
         [&] {
             // Month 1 is sent sealed and with its stored dates, as the seal check demands.
             // Otherwise the rewrite would be refused with another message before it reached the
             // trigger on month 2.
             refuseWhen("hr_tm_Period", "INSERT", "NEW.cMonth = '2'");
             return SaveArchive("hr_tm_Period", ModeModify,
                                yearRows({monthRow("1", "2030/01/01", "2030/01/31", QStringLiteral("封存")),
                                          monthRow("2", "2030/02/01", "2030/02/28", QStringLiteral("未封存"))}));
         },
         kUpdateFailed},
        {"rest days, the database refuses the second delete",
         [&] {
             // The first date is deleted without trouble and the second is refused, so 2030-01-05
             // must come back.
             refuseWhen("hr_tm_RestDay", "DELETE", "OLD.dRestDate = '2030-01-12'");
             return DeleteArchive("hr_tm_RestDay", ModeDelete,
                                  SettingsRecord()
                                      .setTreeKey("TvwRest", "r01")
                                      .setRows("SGrdRest", {{"2030/01/05"}, {"2030/01/12"}}));
         },
         kDeleteFailed},
        {"category whose code exists",
         [&] {
             // The leave type is put in just before the call, since no other case needs it. The
             // three probes don't read this table, so the case tests the return value and the
             // message.
             db().exec("insert into hr_tm_LeaveType(cCode,vName) values('01',?)", {QStringLiteral("事假")});
             return SaveArchive("hr_tm_LeaveType", ModeAdd,
                                SettingsRecord()
                                    .setText("EdtTypeCode", "01")
                                    .setText("EdtTypeName", QStringLiteral("病假")));
         },
         kInsertFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        EXPECT_FALSE(c.call());
        // Exactly one box, with the text that belongs to the operation: a failure in the middle of
        // a rewrite is reported as a failed modify, although the refused statement is an insert.
        EXPECT_EQ(m_msg.prompts(), QStringList{c.message});
        EXPECT_EQ(rows(periodsProbe), periodsBefore);
        EXPECT_EQ(rows(yearProbe), yearBefore);
        EXPECT_EQ(rows(restProbe), restBefore);
        // Also needed for cases that planted nothing; with an empty list it does nothing.
        dropRefusals();
    }
    // Checked once at the end, as a transaction left open by any of the cases would still count
    // here.
    EXPECT_EQ(db().transactionDepth(), 0);
}

// A value that cannot go into its column refuses the whole write before anything is written.
TEST_F(SettingsEngineTest, BadValuesAreRefusedWhole) {
    // The day that the delete case selects first; it must still be there at the end.
    db().exec("insert into hr_tm_RestDay(cCode,dRestDate) values('01','2030-01-05')");
    // The faulty row comes second, behind a good one, so a write that checked row by row would
    // already have stored the first.
    Row bad = periodRow("2", "13:00:00", "17:00:00");
    // Cell 9 is the one stored in nMaxDelay. The text is a number written in Chinese characters,
    // which does not count as a number for the column.
    bad[9] = QStringLiteral("三十");
    struct Case {
        const char* name;
        std::function<bool()> call;
        QString message;
    } cases[] = {
        {"shift period with a text in a number cell",
         [&] {
             return SaveArchive("hr_tm_DutyPeriod", ModeAdd,
                                SettingsRecord().setText("EdtCode", "09").setRows(
                                    "SGrdTimePeriod", {periodRow("1", "09:00:00", "12:00:00"), bad}));
         },
         kInsertFailed},
        {"new year, second row has no date",
         [&] {
             // Only the end date of the second row is missing; an empty date is refused here and
             // not stored as null.
             return SaveArchive("hr_tm_Period", ModeAdd,
                                SettingsRecord().setRows(
                                    "SGrdPeriod", {monthRow("1", "2031/01/01", "2031/01/20", QStringLiteral("未封存"), "2031"),
                                                   monthRow("2", "2031/01/21", "", QStringLiteral("未封存"), "2031")}));
         },
         kInsertFailed},
        {"rest days, second selected row is no date",
         [&] {
             // Month 13 does not exist, so the text has the shape of a date without being one. The
             // first selected day is valid and stored.
             return DeleteArchive("hr_tm_RestDay", ModeDelete,
                                  SettingsRecord()
                                      .setTreeKey("TvwRest", "r01")
                                      .setRows("SGrdRest", {{"2030/01/05"}, {"2030/13/45"}}));
         },
         kDeleteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        EXPECT_FALSE(c.call());
        EXPECT_EQ(m_msg.prompts(), QStringList{c.message});
    }
    // Counted after all the cases, none of which may have stored or removed a row.
    EXPECT_EQ(count("select count(*) from hr_tm_DutyPeriod where cDutyCode='09'"), 0);
    EXPECT_EQ(count("select count(*) from hr_tm_Period where cYear='2031'"), 0);
    EXPECT_EQ(count("select count(*) from hr_tm_RestDay where cCode='01'"), 1);
}

// A failure inside a caller's own transaction spoils that transaction too.
// The engine's message waits for the caller's rollback: no box holds the caller's transaction.
TEST_F(SettingsEngineTest, FailedWriteInsideACallersTransactionUndoesIt) {
    {
        // Has to be declared before the guard. Locals are destroyed in reverse order, so the guard
        // ends its transaction first and the waiting message is shown after that.
        const host::BoxesAfterWrite boxes;
        platform::TransactionGuard outer(db());
        // A good write inside the outer transaction; it is there to be lost together with the bad
        // one.
        ASSERT_TRUE(SaveArchive(
            "hr_tm_RestType", ModeAdd,
            SettingsRecord().setText("EdtCode", "05").setText("EdtName", QStringLiteral("节日"))));
        // Code 05 is taken by the write just above, so this one fails while the caller's
        // transaction is still open.
        EXPECT_FALSE(SaveArchive(
            "hr_tm_RestType", ModeAdd,
            SettingsRecord().setText("EdtCode", "05").setText("EdtName", QStringLiteral("节日x"))));
        // The caller can't keep the first write by ignoring the false result of the second: commit
        // itself reports that the transaction failed.
        EXPECT_FALSE(outer.commit());
        // Still inside the block: the failure has happened, but its box has not been shown yet.
        EXPECT_EQ(m_msg.prompts(), QStringList());
    }
    EXPECT_EQ(m_msg.prompts(), QStringList{QStringLiteral("保存增加内容的过程中发生错误，请重试！")});
    EXPECT_EQ(count("select count(*) from hr_tm_RestType where cCode='05'"), 0);
}

// The value tests answer true when the value may be used. False means that the value is taken, and
// also that a table or column name is unknown, so a caller can't tell these apart from the result.
// The arguments of IsValueUniqueExcept are value, column, table, own code and code column.
TEST_F(SettingsEngineTest, ValueTests) {
    // A rotation holds several shift codes in one text, which is why a code is looked up inside it
    // and not compared with the whole.
    db().exec("insert into hr_tm_DutyClass(cCode,vName,vDefaultBc) values('01',?,'01 _A')",
              {QStringLiteral("甲班")});
    // Chosen for the characters that SQL patterns treat specially. Used as a wildcard, "0_" would
    // match 0A and "0%1" would match the stretch from 0 to 1, yet both must count as absent; "1%"
    // really occurs in the text and must be found.
    db().exec("insert into hr_tm_DutyClass(cCode,vName,vDefaultBc) values('02',?,'0A 1%')",
              {QStringLiteral("乙班")});
    struct Case {
        const char* name;
        std::function<bool()> call;
        bool expected;
    } cases[] = {
        {"name of another row",
         [] { return IsValueUniqueExcept(QStringLiteral("周末"), "vName", "hr_tm_RestType", "00", "cCode"); },
         false},
        {"own name with own code",
         [] { return IsValueUniqueExcept(QStringLiteral("周末"), "vName", "hr_tm_RestType", "01", "cCode"); },
         true},
        {"own name without own code",
         [] { return IsValueUniqueExcept(QStringLiteral("周末"), "vName", "hr_tm_RestType", "", "cCode"); },
         false},
        {"new name",
         [] { return IsValueUniqueExcept(QStringLiteral("节日"), "vName", "hr_tm_RestType", "01", "cCode"); },
         true},
        {"field and table spelled in other case",
         [] {
             // Table and column names are matched here without regard to case, unlike in
             // SaveArchive. The answer is false because 早班 belongs to code 01 while the own code
             // given is 02.
             return IsValueUniqueExcept(QStringLiteral("早班"), "vdutyName", "hr_tm_dutybasic", "02",
                                        "cdutycode");
         },
         false},
        {"existing code", [] { return IsValueAbsent("01", "cCode", "hr_tm_RestType"); }, false},
        {"missing code", [] { return IsValueAbsent("09", "cCode", "hr_tm_RestType"); }, true},
        {"a quote is only a value", [] { return IsValueAbsent("0' or '1'='1", "cCode", "hr_tm_RestType"); },
         true},
        {"code inside a rotation", [] { return IsValueAbsentLike("_A", "vdefaultbc", "hr_tm_DutyClass"); },
         false},
        {"underscore matches only itself",
         [] { return IsValueAbsentLike("0_", "vDefaultBc", "hr_tm_DutyClass"); }, true},
        {"percent matches only itself",
         [] { return IsValueAbsentLike("0%1", "vDefaultBc", "hr_tm_DutyClass"); }, true},
        {"percent found as a character",
         [] { return IsValueAbsentLike("1%", "vDefaultBc", "hr_tm_DutyClass"); }, false},
        {"unknown table refuses", [] { return IsValueAbsent("01", "cCode", "hr_tm_Nothing"); }, false},
        {"unknown column refuses",
         [] { return IsValueAbsent("01", "cCode; drop table hr_tm_Rule", "hr_tm_Rule"); }, false},
        {"unknown own column refuses",
         [] { return IsValueUniqueExcept("x", "vName", "hr_tm_Rule", "00", "vName2"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
    }
    // The rule table and its one row are still there, so the text passed as a column name was not
    // run as SQL.
    EXPECT_EQ(count("select count(*) from hr_tm_Rule"), 1);
    // Even the refusals for unknown names come without a box; telling the user is left to the
    // caller.
    EXPECT_TRUE(m_msg.shown().empty());
}

// Each reference blocks the delete while it exists, and only then.
TEST_F(SettingsEngineTest, ReferencesBlockDeletes) {
    // Each case asks the same question three ways in time: free, then used by the inserted row,
    // then free again for the case that follows.
    struct Case {
        const char* name;
        QString table;
        SettingsRecord record;
        QString reference; // inserts the referring row
        // Has to remove the referring row completely. Several cases ask about the same code 05,
        // and a row left behind would make the next case's first check fail.
        QString cleanup;
    };
    // Categories give their code in an edit field. No row with code 05 has to exist in the table,
    // because the check looks at the tables that refer to it.
    auto code = [](const char* c) { return SettingsRecord().setText("EdtTypeCode", c); };
    // The other settings take the code from the selected tree node. For a shift the key also
    // contains the category, so r0105 asks about shift 05 and not about 0105.
    auto tree = [](const char* field, const char* key) { return SettingsRecord().setTreeKey(field, key); };
    // The rotation 01 05 _A has the code in the middle, so the check must search inside the text.
    // Rules are cleaned up by their code because the base data has a rule of its own, which has to
    // stay.
    const Case cases[] = {
        {"duty type by a shift class", "hr_tm_DutyType", code("05"),
         "insert into hr_tm_DutyBasic(cDutyCode,vDutyName,cCode) values('05','x','05')",
         "delete from hr_tm_DutyBasic where cDutyCode='05'"},
        {"leave type by a request", "hr_tm_LeaveType", code("05"),
         "insert into hr_tm_Leave_App(Type) values('05')", "delete from hr_tm_Leave_App"},
        {"leave type by a leave", "hr_tm_LeaveType", code("05"),
         "insert into hr_tm_Leave(cPsn_Num,cLeaveType,dBeginDate,dEndDate) values('p1','05','2030-01-01 "
         "08:00:00',"
         "'2030-01-01 17:00:00')",
         "delete from hr_tm_Leave"},
        {"vacation type by a request", "hr_tm_VacType", code("05"),
         "insert into hr_tm_Vac_App(Type) values('05')", "delete from hr_tm_Vac_App"},
        {"vacation type by a vacation", "hr_tm_VacType", code("05"),
         "insert into hr_tm_Vac(cPsn_Num,cVacType,dBeginDate,dEndDate) values('p1','05','2030-01-01 "
         "08:00:00',"
         "'2030-01-01 17:00:00')",
         "delete from hr_tm_Vac"},
        {"vacation type by a quota", "hr_tm_VacType", code("05"),
         "insert into hr_tm_VacRate(cPsn_Num,cYear,cVacType,nTotal) values('p1','2030','05',5)",
         "delete from hr_tm_VacRate"},
        {"overtime type by a request", "hr_tm_OverTimeType", code("05"),
         "insert into hr_tm_OverTimeResult_App(Type) values('05')", "delete from hr_tm_OverTimeResult_App"},
        {"overtime type by an overtime", "hr_tm_OverTimeType", code("05"),
         "insert into hr_tm_OverTimeResult(cPsn_Num,vJbCode) values('p1','05')",
         "delete from hr_tm_OverTimeResult"},
        {"errand type by a request", "hr_tm_ErrandType", code("05"),
         "insert into hr_tm_Errand_App(Type) values('05')", "delete from hr_tm_Errand_App"},
        {"errand type by a trip", "hr_tm_ErrandType", code("05"),
         "insert into hr_tm_Errand(cPsn_Num,cErrandType,dBeginDate,dEndDate) values('p1','05','2030-01-01 "
         "08:00:00',"
         "'2030-01-01 17:00:00')",
         "delete from hr_tm_Errand"},
        {"rule by a person", "hr_tm_Rule", tree("TvwRule", "r05"),
         "insert into hr_hi_person(cPsn_Num,rtbmRule) values('p1','05')", "delete from hr_hi_person"},
        {"shift by a class team rotation", "hr_tm_DutyBasic", tree("TvwClass", "r0105"),
         "insert into hr_tm_DutyClass(cCode,vName,vDefaultBc) values('09','x','01 05 _A')",
         "delete from hr_tm_DutyClass"},
        {"shift by a rule", "hr_tm_DutyBasic", tree("TvwClass", "r0105"),
         "insert into hr_tm_Rule(cCode,vName,cDefaultDuty) values('09','x','05')",
         "delete from hr_tm_Rule where cCode='09'"},
        {"shift by a person day", "hr_tm_DutyBasic", tree("TvwClass", "r0105"),
         "insert into hr_tm_DayResult(cPsn_Num,dDutyDate,cDutyCode) values('p1','2030-01-01','05')",
         "delete from hr_tm_DayResult"},
        {"class team by a person", "hr_tm_DutyClass", tree("TvwTeam", "r05"),
         "insert into hr_hi_person(cPsn_Num,cDutyClass) values('p1','05')", "delete from hr_hi_person"},
        {"rest type by a class team", "hr_tm_RestType", tree("TvwRest", "r05"),
         "insert into hr_tm_DutyClass(cCode,vName,cRestType) values('09','x','05')",
         "delete from hr_tm_DutyClass"},
        {"rest type by a rule", "hr_tm_RestType", tree("TvwRest", "r05"),
         "insert into hr_tm_Rule(cCode,vName,cRestType) values('09','x','05')",
         "delete from hr_tm_Rule where cCode='09'"},
        {"rest days of a type used by a rule", "hr_tm_RestDay", tree("TvwRest", "r05"),
         "insert into hr_tm_Rule(cCode,vName,cRestType) values('09','x','05')",
         "delete from hr_tm_Rule where cCode='09'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked before the reference exists, so the refusal below can be put down to that one row.
        EXPECT_TRUE(CanDeleteArchive(c.table, c.record));
        db().exec(c.reference);
        EXPECT_FALSE(CanDeleteArchive(c.table, c.record));
        db().exec(c.cleanup);
    }
    // An item in use gives a plain false; the text about it is up to the caller.
    EXPECT_TRUE(m_msg.shown().empty());

    // Tables without a check of their own never say yes.
    EXPECT_FALSE(CanDeleteArchive("hr_tm_Period", tree("TvwPeriod", "r2030")));
    // An empty record is enough, since the answer depends on the table name.
    EXPECT_FALSE(CanDeleteArchive("hr_tm_DutyPeriod", SettingsRecord()));
    EXPECT_TRUE(m_msg.shown().empty());
}

// A check that can't read its tables must not allow the delete. It returns false like an item in
// use, but shows a box, and this box is the difference a user sees.
TEST_F(SettingsEngineTest, DeleteCheckRefusesWhenItCannotAsk) {
    // Removes the first table that the check of leave types reads.
    db().exec("drop table hr_tm_Leave_App");
    EXPECT_FALSE(CanDeleteArchive("hr_tm_LeaveType", SettingsRecord().setText("EdtTypeCode", "05")));
    EXPECT_EQ(m_msg.prompts(), QStringList{kCheckFailed});
    m_msg.clear();
    // A value test that cannot read gives no answer, neither "absent" nor "taken": its writer tells why.
    db().exec("ALTER TABLE hr_tm_RestType RENAME TO gone_away");
    // These tables are known to the engine by name but can't be read at the moment, so the call
    // throws. A name the engine does not know gives false instead, as ValueTests shows.
    const std::function<bool()> calls[] = {
        [] { return IsValueAbsent("05", "Type", "hr_tm_Leave_App"); },
        [] { return IsValueAbsentLike("01", "cCode", "hr_tm_RestType"); },
        [] { return IsValueUniqueExcept(QStringLiteral("周末"), "vName", "hr_tm_RestType", "01", "cCode"); },
    };
    for (const auto& call : calls)
        EXPECT_THROW(call(), platform::DbError);
    // Puts the table back under its name, so the database is whole again when the test ends.
    db().exec("ALTER TABLE gone_away RENAME TO hr_tm_RestType");
    EXPECT_TRUE(m_msg.shown().empty());
}

namespace {
// Same data as the parent fixture, on a connection that gives up soon when it meets a lock, so the
// cases with a held table don't take long.
class SettingsDeleteUnreadTest : public SettingsEngineTest {
protected:
    void SetUp() override {
        // Must be set before the parent's SetUp, which already uses the connection to seed its
        // rows.
        m_connectionOptions = korva::test::shortWaitOption();
        SettingsEngineTest::SetUp();
    }
};
} // namespace

// A delete whose in-use read fails tells that failure alone (the busy text while another
// process holds what it reads, else the check's own text): never that an item nothing uses is
// in use. Nothing is deleted.
TEST_F(SettingsDeleteUnreadTest, AnInUseReadThatFailsIsNoItemInUse) {
    // The items below are stored so that nothing uses them: this rule points to rest type 00 and
    // not to 01, and names no default shift. Any refusal in the test then comes from the failed
    // read.
    db().exec("insert into hr_tm_Rule(cCode,vName,nAllowDelay,nAllowLeave,cRestType) values('01',?,0,0,'00')",
              {QStringLiteral("早班规则")});
    // An empty rotation, so this class team does not use shift 01, which one of the rows deletes.
    db().exec("insert into hr_tm_DutyClass(cCode,vName,vDefaultBc,iShiftCycle) values('01',?,'',0)",
              {QStringLiteral("甲班")});
    db().exec("insert into hr_tm_OverTimeType(cCode,vName) values('02',?)", {QStringLiteral("周末加班")});
    m_msg.clear();
    // Hides the grid row type of the same name inside this test.
    const struct Row {
        const char* screen;
        const char* reads; // the first table the in-use check reads
        std::function<QString()> act; // what the screen shows after the boxes, "" for nothing
        // Counts the item that was to be deleted and must give 1 after each run.
        const char* stays;
    } rows[] = {
        {"考勤规则 → 删除", "hr_hi_person", [] { return units_rules::DeleteRule(host::sessionConnection(), "01"); },
         "select count(*) from hr_tm_Rule where cCode = '01'"},
        {"班组 → 删除", "hr_hi_person", [] { return shifts::DeleteClassTeam("01"); },
         "select count(*) from hr_tm_DutyClass where cCode = '01'"},
        {"班次 → 删除", "hr_tm_DutyClass", [] { return shifts::DeleteShiftClass("01", "01"); },
         "select count(*) from hr_tm_DutyBasic where cDutyCode = '01'"},
        {"考勤类别 → 删除", "hr_tm_OverTimeResult_App",
         [] { return categories::DeleteCategory(categories::KindOverTime, "02").message; },
         "select count(*) from hr_tm_OverTimeType where cCode = '02'"},
        {"休息日类别 → 删除", "hr_tm_DutyClass",
         [this] {
             // The command asks before it deletes; without a queued yes it would not get as far as
             // the in-use check. It reports by message box and has no text to return, hence the
             // empty string.
             m_msg.queueAnswer(platform::MsgYes); // the question
             DeleteRestType("01");
             return QString();
         },
         "select count(*) from hr_tm_RestType where cCode = '01'"},
    };
    // Each screen runs twice: first with the table missing, which is an error of the read, then
    // with the table held by another session, which is a matter of waiting.
    for (const bool held : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.screen) + (held ? ", held" : ", table gone"));
            m_msg.clear();
            const QString table = QString::fromLatin1(row.reads);
            QString shown;
            if (held) {
                // SQLite: the held account stops the delete's transaction, or its write, not its
                // read. Either way the clerk waits once, under the wait cursor from the start.
                korva::test::ClerkWaitWatch watch;
                {
                    // The inner block releases the hold before the watch is stopped, so the watch
                    // covers the whole time the table was held.
                    korva::test::HeldAccount h(m_db.connectionString(), {table});
                    ASSERT_TRUE(h.held()) << h.error().toStdString();
                    shown = row.act();
                }
                watch.stop();
                watch.expectWaitUnderTheCursor();
                // One wait and no more: trying again after the first timeout would make the clerk
                // wait twice for the same answer.
                EXPECT_EQ(watch.waits(), 1);
            } else {
                // Renaming makes the read fail and keeps the rows, so the table can be restored
                // right after the call. Both the count below and the next rows need it back.
                db().exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_gone").arg(table));
                shown = row.act();
                db().exec(QStringLiteral("ALTER TABLE %1_gone RENAME TO %1").arg(table));
            }
            QStringList said; // the question on the way is the command's own
            // Keeps just the boxes whose three lowest button bits are zero. The delete question
            // has one of them set and is left out, so what remains is what the user was told.
            for (const platform::ScriptedMessageBox::Shown& box : m_msg.shown())
                if ((box.buttons & 0x7) == 0)
                    said << box.prompt;
            // Some screens return their text and others show a box. Both end up in one list, so a
            // failure told twice, or an in-use text added to it, breaks the comparison.
            if (!shown.isEmpty())
                said << shown;
            EXPECT_EQ(said.join(" | ").toStdString(), (held ? platform::busyText() : kCheckFailed).toStdString());
            EXPECT_EQ(db().scalar(QString::fromLatin1(row.stays)).toInt(), 1);
        }
    }
}

// The checks run in a fixed order and stop at the first failure: start date empty, start date
// badly written, then the same for the end date, and last the order of the two. With both dates
// empty, just the start date is reported.
TEST_F(SettingsEngineTest, DateRangeChecks) {
    struct Case {
        const char* begin;
        const char* end;
        // Whether a range of one day is accepted. It also chooses the wording: the text says "less
        // than or equal" when equal dates are refused and "less than" when they are allowed.
        bool allowEqual;
        bool ok;
        QString message;
        // Whether the callback ran. It is called when both dates are valid but in the wrong order,
        // and not for an empty or badly written date.
        bool focused;
    } cases[] = {
        {"2009/01/31", "2009/01/31", true, true, "", false},
        {"2009/01/31", "2009/01/31", false, false, QStringLiteral("截止日期不能小于等于开始日期！"), true},
        {"2009/01/31", "2009/02/01", false, true, "", false},
        {"2009/02/01", "2009/01/31", true, false, QStringLiteral("截止日期不能小于开始日期！"), true},
        {"", "", true, false, QStringLiteral("开始日期不能为空！"), false},
        {"2009/1/31", "2009/02/01", true, false, QStringLiteral("开始日期不符合日期的输入要求！"), false},
        {"2009/01/31", "", true, false, QStringLiteral("截止日期不能为空！"), false},
        {"2009/01/31", "2009/02/1", true, false, QStringLiteral("截止日期不符合日期的输入要求！"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.begin) + " .. " + c.end);
        m_msg.clear();
        bool focused = false;
        // A date needs two digits for month and day: 2009/1/31 and 2009/02/1 are refused as badly
        // written, although they could be read as dates.
        EXPECT_EQ(CheckDateRange(c.begin, c.end, c.allowEqual, [&] { focused = true; }), c.ok);
        EXPECT_EQ(m_msg.prompts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(focused, c.focused);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(m_msg.shown().back().title, QStringLiteral("考勤休假管理"));
        }
    }
}

// Every write of periods carries the guards of sealed periods and month results, checked in
// the write's own transaction.
TEST_F(SettingsEngineTest, PeriodWritesKeepSealedAndSummedPeriods) {
    // Three months with a different state each: 1 is sealed, 2 gets a month result below, 3 is
    // free. The end date is the first day plus one month less one day, so February gives
    // 2030-02-28.
    for (int m = 1; m <= 3; ++m)
        db().exec("insert into hr_tm_Period(cYear,cMonth,dBeginDate,dEndDate,bSeal) values('2030',?,?,?,?)",
                  {QString::number(m), QDate(2030, m, 1).toString(Qt::ISODate),
                   QDate(2030, m, 1).addMonths(1).addDays(-1).toString(Qt::ISODate), m == 1 ? 1 : 0});
    // This single result row is what makes period 2 a summed one.
    db().exec("insert into hr_tm_MonthResult(cPsn_Num,cYear,cMonth) values('P1','2030','2')");
    const QString sealed = QStringLiteral("封存"), open = QStringLiteral("未封存");
    auto year = [](std::vector<Row> rs) {
        return SettingsRecord().setTreeKey("TvwPeriod", "r2030").setRows("SGrdPeriod", std::move(rs));
    };
    // The three rows as they are stored. The cases change one thing at a time, so the expected
    // message can be traced to that change.
    const Row p1 = monthRow("1", "2030-01-01", "2030-01-31", sealed);
    const Row p2 = monthRow("2", "2030-02-01", "2030-02-28", open);
    const Row p3 = monthRow("3", "2030-03-01", "2030-03-31", open);
    const QString probe = "select cMonth,dBeginDate,dEndDate,bSeal from hr_tm_Period order by cMonth";
    const QString before = rows(probe);
    const QString noModify = QStringLiteral("有考勤期间被封存，不能修改！");
    const QString noDelete = QStringLiteral("有考勤期间被封存，不能删除！");
    // A rewrite may not move, open, drop or even newly seal a period. The case that sends p1 alone
    // passes the seal check, because the sealed period is unchanged, and is then refused for the
    // missing period 2, which has results. For a delete of the last period, the last row of the
    // grid counts: with p1 alone the sealed period 1 is meant, although period 3 is stored. The
    // insert sends the new month 4, but the year 2030 is stored already, and a year is added once.
    struct Case {
        const char* name;
        std::function<bool()> call;
        QString message;
    } cases[] = {
        {"rewrite moves a sealed period",
         [&] { return UpdateArchive("hr_tm_Period", year({monthRow("1", "2030-01-01", "2030-01-30", sealed), p2, p3})); },
         noModify},
        {"rewrite unseals a sealed period",
         [&] { return UpdateArchive("hr_tm_Period", year({monthRow("1", "2030-01-01", "2030-01-31", open), p2, p3})); },
         noModify},
        {"rewrite drops a sealed period", [&] { return UpdateArchive("hr_tm_Period", year({p2, p3})); }, noModify},
        {"rewrite seals a period", [&] { return UpdateArchive("hr_tm_Period", year({p1, p2, monthRow("3", "2030-03-01", "2030-03-31", sealed)})); },
         noModify},
        {"rewrite drops a summed period",
         [&] { return UpdateArchive("hr_tm_Period", year({p1})); },
         QStringLiteral("第2个考勤期间已经有汇总数据，修改后不能缺少该期间！")},
        {"year with a sealed period", [&] { return DeleteArchive("hr_tm_Period", ModeDelete, year({p1, p2, p3})); },
         noDelete},
        {"last period sealed", [&] { return DeleteArchive("hr_tm_Period", ModeDeleteLast, year({p1})); }, noDelete},
        {"last period summed",
         [&] { return DeleteArchive("hr_tm_Period", ModeDeleteLast, year({p1, p2})); },
         QStringLiteral("将要删除的考勤期间已经有汇总数据，不能删除！")},
        {"a year stored already",
         [&] { return InsertArchive("hr_tm_Period", year({monthRow("4", "2030-04-01", "2030-04-30", open, "2030")})); },
         QStringLiteral("考勤年度重复，请重新设置！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        EXPECT_FALSE(c.call());
        EXPECT_EQ(m_msg.prompts(), QStringList{c.message});
        // Nothing may have changed, so all the cases can share one snapshot.
        EXPECT_EQ(rows(probe), before);
        EXPECT_EQ(db().transactionDepth(), 0);
    }
    // What the guards allow goes through: the sealed period back as it was, the others moved.
    m_msg.clear();
    // A summed period may be moved, though not dropped: period 2 now ends on 03-15 and period 3
    // starts on 03-16, without a gap.
    EXPECT_TRUE(UpdateArchive("hr_tm_Period", year({p1, monthRow("2", "2030-02-01", "2030-03-15", open),
                                                    monthRow("3", "2030-03-16", "2030-03-31", open)})));
    // The grid still has the old dates of period 3. The delete goes by its month, so the stored
    // row, which starts on 03-16, is removed.
    EXPECT_TRUE(DeleteArchive("hr_tm_Period", ModeDeleteLast, year({p1, p2, p3})));
    EXPECT_EQ(rows(probe), "1|2030-01-01|2030-01-31|1;2|2030-02-01|2030-03-15|0");
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
}

// Sealing tests its order and writes in one transaction; the rows it read stay locked until then.
TEST_F(SettingsEngineTest, SealingTestsItsOrderInItsOwnTransaction) {
    // Three open months in a row, so the order of sealing can be tested from a clean start.
    for (int m = 1; m <= 3; ++m)
        db().exec("insert into hr_tm_Period(cYear,cMonth,dBeginDate,dEndDate,bSeal) values('2030',?,?,?,0)",
                  {QString::number(m), QDate(2030, m, 1).toString(Qt::ISODate),
                   QDate(2030, m, 1).addMonths(1).addDays(-1).toString(Qt::ISODate)});
    // The result has three values: true for done, false for refused because of the order, and
    // nullopt when there is no answer. Periods are sealed from the first on and opened from the
    // last back, so the sealed ones stay in one block at the start of the year.
    EXPECT_EQ(SealArchivePeriod("2030", "2", true), std::optional<bool>(false)); // 1 not sealed
    EXPECT_EQ(SealArchivePeriod("2030", "1", true), std::optional<bool>(true));
    EXPECT_EQ(SealArchivePeriod("2030", "2", true), std::optional<bool>(true));
    EXPECT_EQ(SealArchivePeriod("2030", "1", false), std::optional<bool>(false)); // 2 still sealed
    EXPECT_EQ(SealArchivePeriod("2030", "9", false), std::nullopt);              // no such period
    // The refused calls left no trace: neither was 2 opened by the attempt on 1, nor was anything
    // written for month 9.
    EXPECT_EQ(rows("select cMonth from hr_tm_Period where bSeal=1 order by cMonth"), "1;2");

    // Inside a longer step the checked rows stay locked: another session cannot unseal period
    // 2 while period 3 is being sealed.
    platform::Connection other;
    // A second session with a wait of 200 ms, so the blocked update below fails quickly.
    ASSERT_TRUE(other.open(m_db.connectionString() + QStringLiteral(";BusyTimeout=200")));
    {
        // The seal joins this outer transaction, so its locks last until step is committed and not
        // just until SealArchivePeriod returns.
        platform::TransactionGuard step(db());
        EXPECT_EQ(SealArchivePeriod("2030", "3", true), std::optional<bool>(true));
        // If this update got through, period 3 would be sealed behind an open period 2, which is
        // the state the order check is there to prevent.
        EXPECT_THROW(other.exec("update hr_tm_Period set bSeal=0 where cYear='2030' and cMonth='2'"),
                     platform::DbError);
        EXPECT_TRUE(step.commit());
    }
    // Period 2 is still sealed after the commit, as the other session's update was thrown out.
    EXPECT_EQ(rows("select cMonth from hr_tm_Period where bSeal=1 order by cMonth"), "1;2;3");
    EXPECT_TRUE(m_msg.shown().empty());
}

// A seal or a period settings save asked while a long writer (a Count, a month aggregation)
// tests the sealed periods: the clerks who save meanwhile are not held up behind it, and it gives
// up, once its wait is over, saying another user is writing. On SQLite it waits behind the
// writer's transaction, as every writer does, and gives up the same way.
TEST_F(SettingsEngineTest, ASealThatMustWaitHoldsUpNoOtherClerk) {
    // Two open periods, so that neither call below is refused by the seal check or by the order;
    // just the wait can stop them.
    for (int m = 1; m <= 2; ++m)
        db().exec("insert into hr_tm_Period(cYear,cMonth,dBeginDate,dEndDate,bSeal) values('2030',?,?,?,0)",
                  {QString::number(m), platform::bindDate(QDate(2030, m, 1)),
                   platform::bindDate(QDate(2030, m, 1).addMonths(1).addDays(-1))});
    const QString probe = "select cMonth,dBeginDate,dEndDate,bSeal from hr_tm_Period order by cMonth";
    const QString before = rows(probe);
    // Sets how long this session waits for a lock, in milliseconds on both databases. It must stay
    // shorter than the long writer's hold below, or the calls would succeed in the end.
    db().exec(db().isPostgres() ? QStringLiteral("SET lock_timeout = 1500")
                                : QStringLiteral("PRAGMA busy_timeout = 1500"));
    // The seal hands its reason back through this string and shows no box, while the settings save
    // shows the box itself. Hence each case has its own toldBusy.
    QString sealFailure;
    struct Case {
        const char* name;
        std::function<bool()> call;
        std::function<bool()> toldBusy;
    } cases[] = {
        {"seal",
         [&] { return SealArchivePeriod("2030", "1", true, &sealFailure).value_or(false); },
         [&] { return sealFailure == platform::busyText() && m_msg.shown().empty(); }},
        {"period settings",
         [&] {
             // A change that would be allowed at another time: the border between the two open
             // periods moves by one day.
             return UpdateArchive("hr_tm_Period",
                                  SettingsRecord().setTreeKey("TvwPeriod", "r2030").setRows(
                                      "SGrdPeriod", {monthRow("1", "2030-01-01", "2030-01-30", QStringLiteral("未封存")),
                                                     monthRow("2", "2030-01-31", "2030-02-28", QStringLiteral("未封存"))}));
         },
         [&] { return m_msg.prompts() == QStringList{platform::busyText()}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        sealFailure.clear();
        // The other session holds the lock on the periods for 2500, against the 1500 that the call
        // under test is ready to wait.
        test::OtherClerk longWriter(
            m_db.connectionString(), [](platform::Connection& o) { platform::lockPeriods(o, false); }, 2500);
        ASSERT_TRUE(longWriter.ran());
        // A clerk's save started while the seal waits (PostgreSQL: SQLite's writers all queue).
        std::atomic<bool> sealWaiting{true};
        // Plain bools are enough here: the clerk's thread writes them and this thread reads them
        // after the join. The flag sealWaiting is read and written while both run and therefore
        // has to be atomic.
        bool saved = false, savedWhileSealWaited = false;
        std::thread clerk;
        if (db().isPostgres())
            clerk = std::thread([&, cs = m_db.connectionString()] {
                // A connection of its own, since the thread must not share the one the test is
                // using.
                platform::Connection o;
                if (!o.open(cs + QStringLiteral(";BusyTimeout=500")))
                    return;
                // Gives the call on the main thread time to start waiting. Even with its full wait
                // of 500 ms the clerk is done after about 800 ms, well within the 1500 ms, so a
                // success happens during the seal's wait.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                // An error must not leave the thread, as that would end the program. It just
                // leaves saved at false, which is reported after the join.
                try {
                    platform::TransactionGuard g(o);
                    platform::lockForWriter(o, QStringLiteral("business spans"));
                    // Noted right after the lock was granted: it is true if the call on the main
                    // thread had not returned yet.
                    savedWhileSealWaited = sealWaiting.load();
                    saved = g.commit();
                } catch (const platform::DbError&) {
                }
            });
        // Blocks until the wait is over; the clerk's thread does its work in the meantime.
        EXPECT_FALSE(c.call());
        sealWaiting = false;
        // The thread was started on PostgreSQL only. Joining comes before the results are read.
        if (clerk.joinable()) {
            clerk.join();
            EXPECT_TRUE(saved) << "the clerk's save waited behind the seal";
            EXPECT_TRUE(savedWhileSealWaited);
        }
        EXPECT_TRUE(c.toldBusy()) << qPrintable(sealFailure + m_msg.lastPrompt());
        EXPECT_EQ(rows(probe), before);
        EXPECT_EQ(db().transactionDepth(), 0);
        // Waits for the long writer to end, so the next case, and the last seal below, meet no
        // lock left over from this one.
        EXPECT_TRUE(longWriter.finish());
    }
    // The writer done, the seal goes through.
    m_msg.clear();
    // The session that gave up can be used again: the same call now succeeds without a new
    // connection.
    EXPECT_EQ(SealArchivePeriod("2030", "1", true), std::optional<bool>(true));
    EXPECT_EQ(rows("select cMonth from hr_tm_Period where bSeal=1"), "1");
    EXPECT_TRUE(m_msg.shown().empty());
}

// A text as long as its column is stored whole; one character more (Chinese characters count
// one each) is refused before anything is written, with a message that names the field and its
// limit, the same on every database.
TEST_F(SettingsEngineTest, TextsLongerThanTheirColumnAreRefusedWhole) {
    // Every case writes twice: attempt 0 with a text that just fits, attempt 1 with one character
    // more.
    struct Case {
        const char* name;
        QChar fill;
        int limit;
        // The field's name as the user reads it at the start of the message.
        const char* caption;
        const char* probe;
        // The attempt number changes the code or date of the record where a second add would
        // otherwise repeat a stored key. The too-long text is then the one thing wrong with it.
        std::function<bool(const QString& text, int attempt)> write;
    } cases[] = {
        {"rest type name, added", u'节', 40, "类别名称",
         "select cCode,vName from hr_tm_RestType order by cCode",
         [](const QString& t, int attempt) {
             return SaveArchive(
                 "hr_tm_RestType", ModeAdd,
                 SettingsRecord().setText("EdtCode", attempt ? "06" : "05").setText("EdtName", t));
         }},
        {"rest type name, modified", u'a', 40, "类别名称",
         "select cCode,vName from hr_tm_RestType order by cCode",
         [](const QString& t, int) {
             // Both attempts modify the seeded row 01; after the second, the name from the first
             // must still be there.
             return SaveArchive("hr_tm_RestType", ModeModify,
                                SettingsRecord().setText("EdtCode", "01").setText("EdtName", t));
         }},
        {"rest type code", u'7', 2, "类别编码", "select cCode,vName from hr_tm_RestType order by cCode",
         [](const QString& t, int attempt) {
             // Here the code is the text under test: "77" is stored and "777" refused. The name
             // changes with the attempt instead.
             return SaveArchive(
                 "hr_tm_RestType", ModeAdd,
                 SettingsRecord().setText("EdtCode", t).setText("EdtName", attempt ? "乙" : "甲"));
         }},
        {"shift name", u'班', 20, "班次名称",
         "select cDutyCode,vDutyName from hr_tm_DutyBasic order by cDutyCode",
         [](const QString& t, int attempt) {
             return SaveArchive("hr_tm_DutyBasic", ModeAdd,
                                SettingsRecord()
                                    .setText("EdtCode", attempt ? "08" : "07")
                                    .setText("EdtName", t)
                                    .setTreeKey("TvwClass", "r01"));
         }},
        {"rest-day name, through the engine", u'假', 40, "休息日名称",
         "select cCode,dRestDate,vRestName from hr_tm_RestDay order by dRestDate",
         [](const QString& t, int attempt) {
             // Two different days, as the rest day's date has to be new for the second attempt.
             const QString day = attempt ? "2031-01-02" : "2031-01-01";
             // Goes to WriteArchive directly, because SaveArchive does not take rest days. Its
             // result is more than yes or no, so it is compared with Written.
             return WriteArchive(
                        ArchiveOp::Insert, "hr_tm_RestDay", ModeAdd,
                        SettingsRecord().setTreeKey("TvwRest", "r01").setRows("SGrdRest", {{day, t}})) ==
                    ArchiveResult::Written;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        const QString whole(c.limit, c.fill);
        ASSERT_TRUE(c.write(whole, 0)) << m_msg.lastPrompt().toStdString();
        // The whole text has to come back, so a value cut to fit without an error would be
        // noticed.
        EXPECT_TRUE(rows(c.probe).contains(whole));
        EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();

        const QString before = rows(c.probe);
        EXPECT_FALSE(c.write(QString(c.limit + 1, c.fill), 1));
        EXPECT_EQ(rows(c.probe), before);
        // For the rest type name this gives 类别名称最多40个字符，输入了41个字符，请修改！ It is the single message, so
        // the general failure text is not shown as well.
        EXPECT_EQ(m_msg.prompts(), QStringList{QStringLiteral("%1最多%2个字符，输入了%3个字符，请修改！")
                                                   .arg(QString::fromUtf8(c.caption))
                                                   .arg(c.limit)
                                                   .arg(c.limit + 1)});
    }
    // A character beyond the basic plane is one character, as the database counts it.
    m_msg.clear();
    // 39 characters plus one that QString keeps as two units: 40 characters but a size of 41. A
    // limit tested with QString's size would refuse this name, although it fits the column.
    const QString wide = QString(39, QChar(u'名')) + QStringLiteral("\U00020000");
    EXPECT_TRUE(SaveArchive("hr_tm_RestType", ModeAdd,
                            SettingsRecord().setText("EdtCode", "09").setText("EdtName", wide)));
    // Read back and compared whole, which also shows that the pair was not split on its way to the
    // database and back.
    EXPECT_EQ(rows("select vName from hr_tm_RestType where cCode='09'"), wide);
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
}
