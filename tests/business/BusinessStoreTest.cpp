/*
 * Drives BusinessStore against the fixture's database and checks both the returned WriteResult and
 * the rows left behind. The helper functions build records as text, the way the store receives
 * them, and a test then changes the one field it is about. Refusals are mostly tables of named
 * lambdas run in a loop, each comparing the failure kind, the index of the offending record and
 * the message. Row counts taken after a loop show that refused saves left nothing. The expected
 * counts rest on rows the fixture supplies, such as four quotas, six vacations and a sealed
 * February 2009.
 */
#include "business/BusinessStore.h"
#include "BusinessFixture.h"
#include "platform/data/DateBinding.h"
#include <QSqlError>
#include <QSqlQuery>
#include <chrono>
#include <future>
#include <thread>

using namespace korva::business;
using korva::platform::bindDateTime;
using korva::test::BusinessFixture;
using Failure = WriteResult::Failure;

namespace {

// Begin, end and amount go in exactly as given, so a test can pass slashes, short times or plain
// nonsense and leave the parsing to the store.
LeaveRecord leave(const QString& psn, const QString& begin, const QString& end, const QString& amount = "1") {
    LeaveRecord r;
    r.psnNum = psn;
    r.depCode = "D1";
    r.type = "01";
    r.begin = begin;
    r.end = end;
    r.amount = amount;
    return r;
}

// Compute types 2 to 5 get a card window of 18:00 to 20:00, other types leave the four times
// blank. A test of a missing or wrong time therefore starts from type 3 or 4 and spoils one field.
OvertimeRecord overtime(const QString& psn, const QString& date, int type) {
    OvertimeRecord r;
    r.psnNum = psn;
    r.jbDate = date;
    r.jbCode = "01";
    r.computeType = type;
    r.manHours = "2";
    if (type >= 2 && type <= 5) {
        r.dutyTime = r.beginTime = "18:00:00";
        r.offTime = r.endTime = "20:00:00";
    }
    return r;
}

// The year and the validity dates are separate arguments because they need not agree: a quota of
// 2010 may run into January 2011.
QuotaRecord quota(const QString& psn, const QString& year, const QString& begin, const QString& end) {
    QuotaRecord r;
    r.psnNum = psn;
    r.year = year;
    r.vacType = "03";
    r.beginDate = begin;
    r.endDate = end;
    r.total = "5";
    return r;
}

class BusinessStoreTest : public BusinessFixture {
protected:
    // A new store for each call over the same connection, so whatever one call hands to the next
    // has to go through the database or the returned keys.
    BusinessStore store() { return BusinessStore(db()); }
    int leaves() { return count("hr_tm_Leave"); }
    // The cast to 19 characters gives the text yyyy-MM-dd HH:mm:ss, so a test can compare the
    // stored begin with a plain literal.
    QString storedLeave(const QString& key) {
        return db()
            .scalar("SELECT CAST(dBeginDate AS varchar(19)) FROM hr_tm_Leave WHERE pk_hr_tm_Leave = ?",
                    {key.toLongLong()})
            .toString();
    }
    // A leave of P1 stored in the sealed February.
    QString sealedLeave() {
        // Written with plain SQL because the store itself refuses a leave that touches the sealed
        // month.
        db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, dBeginDate, dEndDate, nLeaveHours) VALUES "
                  "('P1', '2009-02-27 08:00:00', '2009-02-27 17:00:00', 1)");
        // The highest key belongs to the row just inserted, as long as keys grow and nothing else
        // writes in between.
        return db().scalar("SELECT MAX(pk_hr_tm_Leave) FROM hr_tm_Leave").toString();
    }
};

} // namespace

TEST_F(BusinessStoreTest, InsertsOneRecordPerPersonInOneForm) {
    // Three spellings of the same span: slashes, dashes, and a short form without leading zeros or
    // seconds. The amounts cover rounding (1.23456), surrounding blanks (\" 2 \") and a value that
    // rounds away.
    const WriteResult r = store().insert(std::vector<LeaveRecord>{
        leave("P1 ", "2009/03/02 08:00:00", "2009/03/02 17:00:00", "1.23456"),
        leave("P2", "2009-03-02 08:00:00", "2009-03-02 17:00:00", " 2 "),
        leave("P3", "2009-3-2 8:00", "2009-03-02 17:00", "0.00004"),
    });
    ASSERT_TRUE(r.ok) << r.message.toStdString() << r.reason.toStdString();
    // Rounded to four decimals, 0.00004 is 0: a leave is kept all the same (registered ahead of
    // the schedule).
    EXPECT_TRUE(r.skipped.isEmpty());
    // An assertion and not an expectation, since the lines below index into the keys.
    ASSERT_EQ(r.keys.size(), 3);
    for (const QString& key : r.keys)
        EXPECT_EQ(storedLeave(key), "2009-03-02 08:00:00");
    // Finds the rows by bound values instead of text. It would miss rows whose stored form differs
    // from what bindDateTime produces, even if they read back alike.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_Leave WHERE dBeginDate = ? AND dEndDate = ?",
                          {bindDateTime({{2009, 3, 2}, {8, 0}}), bindDateTime({{2009, 3, 2}, {17, 0}})})
                  .toInt(),
              3);
    EXPECT_EQ(db().scalar("SELECT nLeaveHours FROM hr_tm_Leave WHERE pk_hr_tm_Leave = ?", {r.keys[2].toLongLong()})
                  .toDouble(),
              0.0);
    const auto rs = db().query("SELECT cPsn_Num, cLeaveType, nLeaveHours, bLastFlag FROM hr_tm_Leave WHERE "
                               "pk_hr_tm_Leave = ?",
                               {r.keys[0].toLongLong()});
    EXPECT_EQ(rs.at(0, 0).toString(), "P1 "); // the code as given: a key, never trimmed
    EXPECT_EQ(rs.at(0, 1).toString(), "01");
    // 1.23456 is kept to four decimals, so its fifth decimal 6 rounds it up to 1.2346.
    EXPECT_DOUBLE_EQ(rs.at(0, 2).toDouble(), 1.2346);
    EXPECT_EQ(rs.at(0, 3).toInt(), 0);
}

TEST_F(BusinessStoreTest, SkipsZeroAmountsAndNumbersVacation) {
    // A zero row of someone else stays: nothing but the registration is written or removed.
    db().exec("INSERT INTO hr_tm_Vac (cPsn_Num, cVacType, dBeginDate, dEndDate, nVacDays) VALUES "
              "('P9', '01', '2009-01-05 08:00:00', '2009-01-05 17:00:00', 0)");
    std::vector<VacRecord> records(3);
    // The amounts belong to P1, P2 and P3 in turn: one real day, a zero and a blank. The blank
    // counts as zero and is skipped, not refused as a bad number.
    const char* amounts[] = {"1", "0", " "};
    for (int i = 0; i < 3; ++i) {
        records[i].psnNum = QStringLiteral("P%1").arg(i + 1);
        records[i].type = "01";
        records[i].begin = "2009/03/09 08:00:00";
        records[i].end = "2009/03/09 17:00:00";
        records[i].amount = amounts[i];
    }
    const WriteResult r = store().insert(records);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // Skipped records are reported by person code while the save still succeeds, so the keys hold
    // P1's row alone and no longer line up with the input positions.
    EXPECT_EQ(r.skipped, (QStringList{"P2", "P3"}));
    ASSERT_EQ(r.keys.size(), 1);
    // The record number of a vacation equals its own primary key, which is known once the row has
    // been inserted.
    EXPECT_EQ(db().scalar("SELECT iRecordID FROM hr_tm_Vac WHERE pk_hr_tm_Vac = ?", {r.keys[0].toLongLong()})
                  .toString(),
              r.keys[0]);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_Vac WHERE cPsn_Num = 'P9'").toInt(), 1);
    // Six rows of the fixture, the zero row of P9 and the one registered for P1.
    EXPECT_EQ(count("hr_tm_Vac"), 6 + 1 + 1);
}

TEST_F(BusinessStoreTest, SealedDatesAreRefusedWithTheRecordNamed) {
    // The refusals below need one record on each side of the seal: this one in February and the
    // March leave that follows.
    const QString stored = sealedLeave();
    const WriteResult march =
        store().insert(std::vector<LeaveRecord>{leave("P1", "2009/03/05 08:00:00", "2009/03/05 17:00:00")});
    ASSERT_TRUE(march.ok);
    const QString marchKey = march.keys[0];
    // Plain SQL again, to have an overtime of type 1 lying on a sealed day. It serves first for a
    // refused change to type 3 and later for permitted edits.
    db().exec(
        "INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, iComputeType) VALUES ('P1', '2009-02-10', 1)");
    const QString otSealedType1 = db().scalar("SELECT MAX(uRecordID) FROM hr_tm_OverTimeResult").toString();
    // Two at this point, the February and the March leave. The count is compared again after the
    // refusals.
    const int leavesBefore = leaves();

    struct Case {
        const char* name;
        std::function<WriteResult()> write;
        Failure failure;
        int index;
        const char* message; // part of the message
    };
    // The lambdas capture the keys by reference and run later in the loop, so the keys must stay
    // unchanged until then. An update is judged by the stored dates as well as the new ones:
    // moving a record into February and moving one out of it are both refused.
    const Case cases[] = {
        {"the second leave touches February",
         [&] {
             // The first leave is acceptable by itself. The second begins on 28 February and ends
             // in March, so touching the sealed month with one end is enough, and the index must
             // be 1.
             return store().insert(
                 std::vector<LeaveRecord>{leave("P1", "2009/03/02 08:00:00", "2009/03/02 17:00:00"),
                                          leave("P2", "2009/02/28 22:00:00", "2009/03/01 06:00:00")});
         },
         Failure::Sealed, 1, "人员 P2：请假业务时间已经封存"},
        {"overtime of compute type 2 on a sealed day",
         [&] { return store().insert(std::vector<OvertimeRecord>{overtime("P1", "2009/02/10", 2)}); },
         Failure::Sealed, 0, "加班业务时间已经封存"},
        {"a quota whose validity holds February",
         [&] {
             // Neither end of the validity lies in February, but the range from January to
             // December contains it. Checking the two end dates alone would let this through.
             return store().insert(std::vector<QuotaRecord>{quota("P1", "2009", "2009/01/01", "2009/12/31")});
         },
         Failure::Sealed, 0, "假额度业务时间已经封存"},
        {"an update into February",
         [&] { return store().update(marchKey, leave("P1", "2009-02-20 08:00", "2009-02-20 17:00")); },
         Failure::Sealed, 0, "请假业务时间已经封存"},
        {"an update of a sealed record out of February",
         [&] { return store().update(stored, leave("P1", "2009-03-20 08:00", "2009-03-20 17:00")); },
         Failure::Sealed, 0, "请假业务时间已经封存"},
        {"deleting a March and a February record",
         [&] {
             // The March record could be deleted by itself. It comes first so that a delete which
             // stops at the sealed record has to bring it back.
             return store().remove(BusinessKind::Leave, {marchKey, stored});
         },
         Failure::Sealed, 1, "请假业务时间已经封存"},
        {"an overtime of type 1 changed to type 3 on its sealed day",
         [&] { return store().update(otSealedType1, overtime("P1", "2009-02-10", 3)); }, Failure::Sealed, 0,
         "加班业务时间已经封存"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WriteResult r = c.write();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(r.failedIndex, c.index);
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.message))) << r.message.toStdString();
        // A refusal must close the transaction it opened. A leftover level would put the next case
        // inside it, and its rows could vanish later or never be committed.
        EXPECT_EQ(db().transactionDepth(), 0);
    }
    EXPECT_EQ(leaves(), leavesBefore);
    // The March leave was the target of a refused update and of a refused delete, and it still has
    // its first begin time.
    EXPECT_EQ(storedLeave(marchKey), "2009-03-05 08:00:00");
    // The fixture's four quotas, so the refused one was not added.
    EXPECT_EQ(count("hr_tm_VacRate"), 4);

    // Overtime of compute types 1 and 6 is written on sealed days.
    const WriteResult free = store().insert(
        std::vector<OvertimeRecord>{overtime("P1", "2009/02/11", 1), overtime("P2", "2009/02/11", 6)});
    EXPECT_TRUE(free.ok) << free.message.toStdString();
    // Both the old day, 10 February, and the new one, 12 February, are sealed. The edit passes
    // because the stored row and the new record are both of type 1.
    EXPECT_TRUE(store().update(otSealedType1, overtime("P1", "2009-02-12", 1)).ok);
    EXPECT_TRUE(store().remove(BusinessKind::Overtime, {otSealedType1}).ok);
}

TEST_F(BusinessStoreTest, AFailureOnTheThirdOfFiveRowsLeavesNone) {
    QSqlQuery q(db().db());
    // The failure is forced by a trigger inside the database, so it strikes in the middle of the
    // save, after the store's own checks have passed. The two databases need different statements
    // for it.
    if (db().isPostgres()) {
        // PostgreSQL wants the trigger body as a separate function. It folds unquoted names to
        // lower case, hence cpsn_num here for the column written cPsn_Num elsewhere.
        ASSERT_TRUE(
            q.exec("CREATE FUNCTION korva_fail_p3() RETURNS trigger AS $$ BEGIN IF NEW.cpsn_num = 'P3' THEN "
                   "RAISE EXCEPTION 'forced failure'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(
            q.exec("CREATE TRIGGER korva_fail_p3 BEFORE INSERT ON hr_tm_Leave FOR EACH ROW EXECUTE FUNCTION "
                   "korva_fail_p3()"))
            << q.lastError().text().toStdString();
    } else {
        // ABORT undoes just the failing statement and leaves the surrounding transaction open with
        // its earlier rows. Taking back P1 and P2 is therefore left to the store's rollback.
        ASSERT_TRUE(
            q.exec("CREATE TRIGGER korva_fail_p3 BEFORE INSERT ON hr_tm_Leave WHEN NEW.cPsn_Num = 'P3' "
                   "BEGIN SELECT RAISE(ABORT, 'forced failure'); END"))
            << q.lastError().text().toStdString();
    }
    std::vector<LeaveRecord> records;
    // P1 to P5 with the same span. Different persons do not overlap, so P3's trigger is what stops
    // the save.
    for (int i = 1; i <= 5; ++i)
        records.push_back(leave(QStringLiteral("P%1").arg(i), "2009/03/02 08:00:00", "2009/03/02 17:00:00"));
    const WriteResult r = store().insert(records);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure, Failure::Database);
    // The database's own words arrive in the reason, while the message holds a text for the user.
    // No keys are returned, since the rows they would name are gone.
    EXPECT_TRUE(r.reason.contains("forced failure")) << r.reason.toStdString();
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_TRUE(r.keys.isEmpty());
    EXPECT_EQ(db().transactionDepth(), 0);
    EXPECT_EQ(leaves(), 0);
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_Leave").toInt(), 0);
}

TEST_F(BusinessStoreTest, UpdatesAndDeletesByKey) {
    const WriteResult in =
        store().insert(std::vector<LeaveRecord>{leave("P1", "2009/03/02 08:00:00", "2009/03/02 17:00:00"),
                                                leave("P2", "2009/03/03 08:00:00", "2009/03/03 17:00:00")});
    ASSERT_TRUE(in.ok);
    LeaveRecord changed = leave("P1", "2009/03/04 13:00:00", "2009/03/04 17:00:00", "0.5");
    // The surrounding blanks are trimmed before saving. This differs from the person code, which
    // is a key and keeps its trailing blank.
    changed.reason = " 看病 ";
    const WriteResult up = store().update(in.keys[0], changed);
    ASSERT_TRUE(up.ok) << up.message.toStdString();
    EXPECT_EQ(storedLeave(in.keys[0]), "2009-03-04 13:00:00");
    EXPECT_EQ(db().scalar("SELECT vLeaveReason FROM hr_tm_Leave WHERE pk_hr_tm_Leave = ?",
                          {in.keys[0].toLongLong()})
                  .toString(),
              "看病");

    struct Case {
        const char* name;
        std::function<WriteResult()> write;
        int index;
    };
    // The key that is no number gets the same answer as a gone key: it matches no row and is never
    // run as part of the SQL.
    const Case cases[] = {
        {"update of a key that is gone", [&] { return store().update("999999", changed); }, 0},
        {"update of a key that is no number", [&] { return store().update("1 or 1=1", changed); }, 0},
        {"delete of a present and a gone key",
         [&] {
             // The first key exists and the second does not, so the index is 1. The count of two
             // leaves after the loop shows that the first was not deleted.
             return store().remove(BusinessKind::Leave, {in.keys[1], "999999"});
         },
         1},
        {"quota update of a gone key",
         [&] { return store().update("999999", quota("P1", "2010", "2010/01/01", "2010/12/31")); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WriteResult r = c.write();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failure, Failure::NotFound);
        EXPECT_EQ(r.failedIndex, c.index);
        EXPECT_TRUE(r.message.contains("已经被修改或删除")) << r.message.toStdString();
    }
    EXPECT_EQ(leaves(), 2);
    const WriteResult del = store().remove(BusinessKind::Leave, in.keys);
    EXPECT_TRUE(del.ok);
    EXPECT_EQ(leaves(), 0);

    // A quota edit keeps its bLastFlag.
    const WriteResult q =
        store().insert(std::vector<QuotaRecord>{quota("P1", "2010", "2010/01/01", "2010/12/31")});
    ASSERT_TRUE(q.ok) << q.message.toStdString() << q.reason.toStdString();
    // Set behind the store's back, because a freshly written flag could not show whether an update
    // keeps the value or resets it.
    db().exec("UPDATE hr_tm_VacRate SET bLastFlag = 1 WHERE pk_hr_tm_VacRate = ?", {q.keys[0].toLongLong()});
    // Moves the validity and the total but keeps person and year. February 2010 is open, the
    // sealed February being that of 2009.
    QuotaRecord moved = quota("P1", "2010", "2010-02-01", "2011-01-31");
    moved.total = "7.5";
    ASSERT_TRUE(store().update(q.keys[0], moved).ok);
    const auto rs =
        db().query("SELECT CAST(dBeginDate AS varchar(10)), nTotal, bLastFlag FROM hr_tm_VacRate WHERE "
                   "pk_hr_tm_VacRate = ?",
                   {q.keys[0].toLongLong()});
    EXPECT_EQ(rs.at(0, 0).toString(), "2010-02-01");
    EXPECT_DOUBLE_EQ(rs.at(0, 1).toDouble(), 7.5);
    EXPECT_EQ(rs.at(0, 2).toInt(), 1);
}

TEST_F(BusinessStoreTest, BadInputIsRefusedAndNothingStored) {
    // Type 3 comes with a complete window, so the hour 25 is the one thing wrong with it.
    OvertimeRecord badTime = overtime("P1", "2009/03/02", 3);
    badTime.beginTime = "25:00:00";
    OvertimeRecord noWindow = overtime("P1", "2009/03/02", 4);
    noWindow.endTime.clear();
    struct Case {
        const char* name;
        std::function<WriteResult()> write;
        int index;
        const char* message;
    };
    // Each record has one fault and is otherwise acceptable, so the message can be tied to that
    // fault. The index is 0 unless a good record stands in front.
    const Case cases[] = {
        {"a date that does not exist",
         [&] {
             // 30 February must be reported as bad input. Rolling it over to 2 March would store a
             // date nobody typed.
             return store().insert(
                 std::vector<LeaveRecord>{leave("P1", "2009-02-30 08:00:00", "2009-03-02 17:00:00")});
         },
         0, "不是合法的日期时间"},
        {"a text that is no date-time",
         [&] {
             // The good first record makes the index 1, and the message quotes the text as typed
             // together with its person.
             return store().insert(
                 std::vector<LeaveRecord>{leave("P1", "2009/03/02 08:00:00", "2009/03/02 17:00:00"),
                                          leave("P2", "tomorrow", "2009/03/02 17:00:00")});
         },
         1, "人员 P2：开始时间“tomorrow”不是合法的日期时间"},
        {"a begin after its end",
         [&] {
             // One second too late, the smallest step the time format can express.
             return store().insert(
                 std::vector<LeaveRecord>{leave("P1", "2009/03/02 17:00:01", "2009/03/02 17:00:00")});
         },
         0, "开始时间不能晚于结束时间"},
        {"an amount that is no number",
         [&] {
             // A decimal comma is refused instead of being read as 1 or 15.
             return store().insert(
                 std::vector<LeaveRecord>{leave("P1", "2009/03/02 08:00", "2009/03/02 17:00", "1,5")});
         },
         0, "不是数字"},
        {"a blank person",
         [&] {
             return store().insert(
                 std::vector<LeaveRecord>{leave("  ", "2009/03/02 08:00", "2009/03/02 17:00")});
         },
         0, "人员编码不能为空"},
        {"an overtime date with a time",
         [&] { return store().insert(std::vector<OvertimeRecord>{overtime("P1", "2009/03/02 08:00", 1)}); },
         0, "不是合法的日期"},
        {"a time of day that is none", [&] { return store().insert(std::vector<OvertimeRecord>{badTime}); },
         0, "不是合法的时间"},
        {"a card window without its end",
         [&] { return store().insert(std::vector<OvertimeRecord>{noWindow}); }, 0, "截止刷卡时间不能为空"},
        {"compute type 7",
         [&] { return store().insert(std::vector<OvertimeRecord>{overtime("P1", "2009/03/02", 7)}); }, 0,
         "计算类别"},
        {"a quota year of two digits",
         [&] {
             return store().insert(std::vector<QuotaRecord>{quota("P1", "09", "2009/03/01", "2009/12/31")});
         },
         0, "考勤年度"},
        {"a negative vacation",
         [&] {
             // Zero and blank vacations are skipped quietly in another test. A negative amount is
             // an error and has to stop the save.
             VacRecord v;
             v.psnNum = "P1";
             v.type = "01";
             v.begin = "2009/03/09 08:00:00";
             v.end = "2009/03/09 17:00:00";
             v.amount = "-1";
             return store().insert(std::vector<VacRecord>{v});
         },
         0, "休假时间必须大于0"},
        {"a negative rest",
         [&] {
             RestRecord v;
             v.psnNum = "P1";
             v.begin = "2009/03/09 08:00:00";
             v.end = "2009/03/09 17:00:00";
             v.amount = "-8";
             return store().insert(std::vector<RestRecord>{v});
         },
         0, "调休时间必须大于0"},
        {"a negative quota",
         [&] {
             QuotaRecord q = quota("P1", "2009", "2009/03/01", "2009/12/31");
             q.total = "-5";
             return store().insert(std::vector<QuotaRecord>{q});
         },
         0, "总休时间不能小于0"},
        {"a leave of the year 0001",
         [&] { return store().insert(std::vector<LeaveRecord>{leave("P1", "0001-01-01 08:00:00", "2009-03-02 17:00:00")}); },
         0, "开始时间“0001-01-01 08:00:00”不在1900年到2999年之间"},
        {"a leave of the year 1899",
         [&] { return store().insert(std::vector<LeaveRecord>{leave("P1", "1899/12/31 08:00", "2009/03/02 17:00")}); },
         0, "不在1900年到2999年之间"},
        {"a leave ending in 3000",
         [&] { return store().insert(std::vector<LeaveRecord>{leave("P1", "2009/03/02 08:00", "3000/01/01 17:00")}); },
         0, "结束时间“3000/01/01 17:00”不在1900年到2999年之间"},
        {"an overtime of 9999",
         [&] { return store().insert(std::vector<OvertimeRecord>{overtime("P1", "9999/12/31", 1)}); }, 0,
         "加班日期“9999/12/31”不在1900年到2999年之间"},
        {"a quota of the year 3000",
         [&] {
             // The validity dates are ordinary, so the refusal comes from the year field itself,
             // which has the same bounds as the dates.
             return store().insert(std::vector<QuotaRecord>{quota("P1", "3000", "2009/03/01", "2009/12/31")});
         },
         0, "考勤年度“3000”不在1900年到2999年之间"},
        {"a NUL in a remark",
         [&] {
             LeaveRecord l = leave("P1", "2009/03/02 08:00", "2009/03/02 17:00");
             // Joined from pieces because a literal with a NUL inside would end there when turned
             // into a QString. PostgreSQL cannot hold this character in a text column.
             l.remark = QString("a") + QChar(0) + "b";
             return store().insert(std::vector<LeaveRecord>{l});
         },
         0, "人员 P1：备注含有无法保存的字符！"},
        {"half a surrogate pair in a reason",
         [&] {
             LeaveRecord l = leave("P1", "2009/03/02 08:00", "2009/03/02 17:00");
             // A leading surrogate without its partner is no character and has no valid UTF-8
             // form, so it could not be read back as it was.
             l.reason = QString(QChar(0xD800));
             return store().insert(std::vector<LeaveRecord>{l});
         },
         0, "原因含有无法保存的字符！"},
        {"an update with an amount that is no number",
         [&] { return store().update("1", leave("P1", "2009/03/02 08:00", "2009/03/02 17:00", "abc")); }, 0,
         "不是数字"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WriteResult r = c.write();
        EXPECT_FALSE(r.ok);
        // The last case updates key 1 while the leave table is empty. BadInput instead of NotFound
        // shows that the fields are checked before the row is looked up.
        EXPECT_EQ(r.failure, Failure::BadInput);
        EXPECT_EQ(r.failedIndex, c.index);
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.message))) << r.message.toStdString();
    }
    EXPECT_EQ(leaves(), 0);
    EXPECT_EQ(count("hr_tm_OverTimeResult"), 0);
    EXPECT_EQ(count("hr_tm_VacRate"), 4);
}

TEST_F(BusinessStoreTest, TextsAndAmountsBeyondTheirColumnsAreRefusedWithTheFieldNamed) {
    // SQLite would keep them, PostgreSQL refuse the save with its own words: both refuse here.
    const QString longest(200, QChar(u'因'));
    OvertimeRecord longRemark = overtime("P1", "2009/03/02", 1);
    longRemark.remark = QString(201, QLatin1Char('r'));
    OvertimeRecord bigHours = overtime("P1", "2009/03/02", 1);
    // The hours of an overtime have a lower limit than those of a leave: 1000000 is already above
    // 999999.9999, while a leave may go up to 99999999.9999.
    bigHours.manHours = "1000000";
    OvertimeRecord bigDelay = overtime("P1", "2009/03/02", 3);
    bigDelay.maxDelay = "99999999.996"; // numeric(10,2): rounds up to 100000000.00
    QuotaRecord bigQuota = quota("P1", "2010", "2010/01/01", "2010/12/31");
    // Exponent notation is read as a number, so this is refused for its size and not as text that
    // is no number.
    bigQuota.total = "1e8";
    LeaveRecord longApprover = leave("P1", "2009/03/02 08:00", "2009/03/02 17:00");
    longApprover.approver = QString(41, QChar(u'王'));
    LeaveRecord longReason = leave("P1", "2009/03/02 08:00", "2009/03/02 17:00");
    longReason.reason = longest + QLatin1Char('x');
    struct Case {
        const char* name;
        std::function<WriteResult()> write;
        const char* message;
    };
    const Case cases[] = {
        {"a reason of 201 characters", [&] { return store().insert(std::vector<LeaveRecord>{longReason}); },
         "人员 P1：原因最多200个字符，输入了201个字符，请修改！"},
        {"an approver of 41", [&] { return store().insert(std::vector<LeaveRecord>{longApprover}); },
         "人员 P1：审批人最多40个字符，输入了41个字符，请修改！"},
        {"an overtime remark of 201", [&] { return store().insert(std::vector<OvertimeRecord>{longRemark}); },
         "人员 P1：备注最多200个字符，输入了201个字符，请修改！"},
        {"a leave of 1e8 hours",
         [&] {
             return store().insert(
                 std::vector<LeaveRecord>{leave("P1", "2009/03/02 08:00", "2009/03/02 17:00", "100000000")});
         },
         "人员 P1：请假时间不能大于99999999.9999！"},
        {"a trip rounding up to 1e8 days",
         [&] {
             // Copies just the SpanRecord part of a leave, which fills the person, times and
             // amount of the trip. Its amount 99999999.99999 is below 1e8 but becomes
             // 100000000.0000 at four decimals, so the limit has to be tested after rounding.
             ErrandRecord e;
             static_cast<SpanRecord&>(e) = leave("P1", "2009/03/02 08:00", "2009/03/02 17:00", "99999999.99999");
             return store().insert(std::vector<ErrandRecord>{e});
         },
         "人员 P1：出差时间不能大于99999999.9999！"},
        {"overtime of 1e6 hours", [&] { return store().insert(std::vector<OvertimeRecord>{bigHours}); },
         "人员 P1：加班时间不能大于999999.9999！"},
        {"an allowance of two decimals", [&] { return store().insert(std::vector<OvertimeRecord>{bigDelay}); },
         "人员 P1：允许迟到时间不能大于99999999.99！"},
        {"a quota of 1e8", [&] { return store().insert(std::vector<QuotaRecord>{bigQuota}); },
         "人员 P1：总休时间不能大于99999999.9999！"},
        {"an update with a reason of 201", [&] { return store().update("1", longReason); },
         "记录 1：原因最多200个字符，输入了201个字符，请修改！"},
        {"a modify with 1e8 hours",
         [&] { return store().modify("1", leave("P1", "2009/03/02 08:00", "2009/03/02 17:00", "1e8")); },
         "记录 1：请假时间不能大于99999999.9999！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WriteResult r = c.write();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failure, Failure::BadInput);
        // Compares the whole message, so the field name, limit and entered length must all be
        // right. An insert names the person, whereas update and modify name the record by its key.
        EXPECT_EQ(r.message.toStdString(), c.message);
    }
    EXPECT_EQ(leaves(), 0);
    EXPECT_EQ(count("hr_tm_Errand"), 0);
    EXPECT_EQ(count("hr_tm_OverTimeResult"), 0);
    EXPECT_EQ(count("hr_tm_VacRate"), 4);

    // What the columns hold exactly is kept as it is.
    LeaveRecord fits = leave("P1", "2009/03/02 08:00", "2009/03/02 17:00", "99999999.9999");
    fits.reason = longest;
    const WriteResult r = store().insert(std::vector<LeaveRecord>{fits});
    ASSERT_TRUE(r.ok) << r.message.toStdString() << r.reason.toStdString();
    const auto rs = db().query("SELECT vLeaveReason, nLeaveHours FROM hr_tm_Leave WHERE pk_hr_tm_Leave = ?",
                               {r.keys[0].toLongLong()});
    EXPECT_EQ(rs.at(0, 0).toString(), longest);
    // Printed with four decimals to compare digits. The twelve digits are within what a double
    // holds exactly enough to give them back.
    EXPECT_EQ(QString::number(rs.at(0, 1).toDouble(), 'f', 4), "99999999.9999");
}

TEST_F(BusinessStoreTest, AnOverlappingSpanIsRefusedInsideTheSave) {
    // P1's stored vacation of 20 March 09:00-12:00; a leave touching its end overlaps.
    const WriteResult r = store().insert(std::vector<LeaveRecord>{
        leave("P2", "2009/03/20 09:00", "2009/03/20 12:00"), leave("P1", "2009/03/20 12:00", "2009/03/20 13:00")});
    EXPECT_EQ(r.failure, Failure::Overlap);
    EXPECT_EQ(r.failedIndex, 1);
    EXPECT_EQ(r.message.toStdString(), "人员 P1：部分人员在该时间存在休假业务！");
    // One person twice in one save overlaps too.
    const WriteResult twice = store().insert(std::vector<LeaveRecord>{
        leave("P3", "2009/03/23 08:00", "2009/03/23 12:00"), leave("P3", "2009/03/23 11:00", "2009/03/23 13:00")});
    EXPECT_EQ(twice.failure, Failure::Overlap);
    // P2's leave and P3's first one were acceptable alone, yet they go with the record that was
    // refused.
    EXPECT_EQ(leaves(), 0);
}

TEST_F(BusinessStoreTest, OfTwoOverlappingSavesAtOnceTheSecondIsRefused) {
    // Another clerk's save has written its leave and not yet committed when this one saves.
    std::promise<void> written;
    // The connection string is copied while the thread object is being made, on the calling
    // thread. The other clerk opens a connection of its own, because a shared one would also share
    // the transaction.
    std::thread other([&, cs = m_db.connectionString()] {
        korva::platform::Connection c;
        // This outer transaction keeps the insert uncommitted after the store returns, until the
        // commit further down.
        bool ok = c.open(cs) && c.beginTransaction();
        ok = ok && BusinessStore(c).insert(std::vector<LeaveRecord>{leave("P1", "2009/03/24 08:00", "2009/03/24 17:00")}).ok;
        // Signalled even when a step before it failed, otherwise the main thread would wait
        // forever.
        written.set_value();
        // Holds the transaction open long enough for the main thread to begin its save while the
        // row is still uncommitted.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ok = ok && c.commit();
        EXPECT_TRUE(ok);
    });
    written.get_future().wait();
    // Shares 16:00 to 17:00 with the other leave. A save that checked without waiting for the
    // other commit would find no such row, and both leaves would be stored.
    const WriteResult r = store().insert(std::vector<LeaveRecord>{leave("P1", "2009/03/24 16:00", "2009/03/24 18:00")});
    // Joined before the count, so the other transaction has ended and the promise it refers to is
    // still alive.
    other.join();
    EXPECT_EQ(r.failure, Failure::Overlap) << r.message.toStdString();
    EXPECT_EQ(leaves(), 1);
}
