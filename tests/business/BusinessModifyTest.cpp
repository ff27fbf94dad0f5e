/*
 * Checks the editing of stored business records against a database. The tests follow one path:
 * LoadStoredRecord reads a row by kind and key, the test changes fields of the StoredRecord,
 * SaveRecordModify checks and writes it, and the row is read back. The StoredRecord is a snapshot,
 * so the save has to test it against what is stored at that moment; the last tests let another
 * connection write between load and save. A refusal is told by WriteResult::failure and must leave
 * the row as it was.
 */
#include "UsualDealFixture.h"
#include "business/BusinessModify.h"
#include "business/DealEntry.h"
#include "host/CommonChecks.h"
#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace korva;
using business::StoredRecord;
using business::WriteResult;

class BusinessModifyTest : public test::UsualDealFixture {
protected:
    qlonglong keyOf(const char* table, const char* key, const QString& psn) {
        return db()
            .scalar(QStringLiteral("SELECT %2 FROM %1 WHERE cPsn_Num = ?").arg(table, key), {psn})
            .toLongLong();
    }
    // The highest key is returned as that of the new row, which holds as long as keys rise and no
    // other connection inserts in between.
    qlonglong quota(const char* psn, double total, double rested) {
        db().exec("INSERT INTO hr_tm_VacRate (cPsn_Num, vDepCode, cYear, cVacType, dBeginDate, dEndDate, nTotal, "
                  "nRested, bLastFlag) VALUES (?, '01', '2026', '01', '2026-03-01', '2026-12-31', ?, ?, 1)",
                  {psn, total, rested});
        return db().scalar("SELECT MAX(pk_hr_tm_VacRate) FROM hr_tm_VacRate").toLongLong();
    }
};

// A moved leave carries what the person's shifts give its new span; one left where it was keeps its
// stored amount, not the figure the dialog read when it opened.
TEST_F(BusinessModifyTest, LeaveKeepsDepartmentAndFlagAndItsAmountFollowsTheShifts) {
    // P1's trip and vacation over the same days would refuse the longer leave.
    db().exec("DELETE FROM hr_tm_Errand WHERE cPsn_Num = 'P1'");
    db().exec("DELETE FROM hr_tm_Vac WHERE cPsn_Num = 'P1'");
    const qlonglong leave = keyOf("hr_tm_Leave", "pk_hr_tm_Leave", "P1");
    db().exec("UPDATE hr_tm_Leave SET bLastFlag = 1 WHERE pk_hr_tm_Leave = ?", {leave});
    StoredRecord r;
    ASSERT_TRUE(business::LoadStoredRecord(db(), 2, QString::number(leave), r));
    // The row stores codes and the load adds their names. For the type the save goes the other
    // way, from the name back to code 01.
    EXPECT_EQ(r.psnName, "张三");
    EXPECT_EQ(r.depName, "行政部");
    EXPECT_EQ(r.typeName, "事假");
    EXPECT_EQ(r.begin, "2026-03-05 08:30:00");
    EXPECT_DOUBLE_EQ(r.amount, 16);
    EXPECT_EQ(r.reason, "家事");
    // The day shift 08:00-12:00, 13:00-17:00 from Thursday 5 to Saturday 7 March.
    db().exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, ManHours) VALUES ('D1', '白班', 8)");
    db().exec("INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
              "dBeginTime, dEndTime) VALUES ('D1', 1, '08:00:00', 0, '12:00:00', 0, '07:00:00', '12:30:00'), "
              "('D1', 2, '13:00:00', 0, '17:00:00', 0, '12:30:00', '18:00:00')");
    for (const char* day : {"2026-03-05", "2026-03-06", "2026-03-07"})
        db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode) VALUES ('P1', ?, 'D1')",
                  {day});
    // The end lies half an hour after the shift's last off time, and that half hour must add
    // nothing. Thursday starts at 08:30: 3.5 hours before noon and 4 after make 7.5. r.amount
    // still holds the 16 from the load, so the 23.5 below can only come from the shifts.
    r.end = "2026-03-07 17:30:00";
    r.depName = "生产部"; // the list's name never moves the record
    ASSERT_TRUE(business::SaveRecordModify(db(), r).ok);
    const auto rs = db().query("SELECT cDepCode, bLastFlag, nLeaveHours, CAST(dEndDate AS varchar(19)), cPsn_Num, "
                               "cLeaveType FROM hr_tm_Leave WHERE pk_hr_tm_Leave = ?",
                               {leave});
    EXPECT_EQ(rs.at(0, 0).toString(), "01");
    EXPECT_EQ(rs.at(0, 1).toInt(), 1);
    EXPECT_DOUBLE_EQ(rs.at(0, 2).toDouble(), 23.5); // 7.5 + 8 + 8 hours
    EXPECT_EQ(rs.at(0, 3).toString(), "2026-03-07 17:30:00");
    EXPECT_EQ(rs.at(0, 4).toString(), "P1");
    EXPECT_EQ(rs.at(0, 5).toString(), "01");

    // An amount another writer stored (a make-up leave stores the day's hours) stays while the
    // span does.
    db().exec("UPDATE hr_tm_Leave SET nLeaveHours = 20 WHERE pk_hr_tm_Leave = ?", {leave});
    // Only the remark changes, so the span equals the stored one. Three amounts compete: 16 in r,
    // 23.5 from the shifts and 20 in the row. The row's must win.
    r.remark = "改";
    ASSERT_TRUE(business::SaveRecordModify(db(), r).ok);
    EXPECT_DOUBLE_EQ(
        db().scalar("SELECT nLeaveHours FROM hr_tm_Leave WHERE pk_hr_tm_Leave = ?", {leave}).toDouble(), 20);
    EXPECT_EQ(db().scalar("SELECT vRemark FROM hr_tm_Leave WHERE pk_hr_tm_Leave = ?", {leave}).toString(),
              "改");
}

TEST_F(BusinessModifyTest, RefusalsWriteNothing) {
    const qlonglong trip = keyOf("hr_tm_Errand", "pk_hr_tm_Errand", "P2");
    StoredRecord r;
    ASSERT_TRUE(business::LoadStoredRecord(db(), 3, QString::number(trip), r));
    const StoredRecord stored = r;
    // P2's trip begins on 10 March. The type name in the first case has no code to be stored, 27
    // February lies in the sealed month, and 9 March comes before the begin.
    struct Case {
        const char* name;
        std::function<void(StoredRecord&)> change;
        WriteResult::Failure failure;
    } cases[] = {
        {"type gone", [](StoredRecord& e) { e.typeName = "外地"; }, WriteResult::Failure::BadInput},
        {"new span sealed", [](StoredRecord& e) { e.begin = "2026-02-27 08:00:00"; }, WriteResult::Failure::Sealed},
        {"end before begin", [](StoredRecord& e) { e.end = "2026-03-09 08:00:00"; }, WriteResult::Failure::BadInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoredRecord e = stored;
        // The remark is null in the row. Changing it together with the bad field makes a save that
        // wrote something before refusing show up below.
        e.remark = "改";
        c.change(e);
        EXPECT_EQ(business::SaveRecordModify(db(), e).failure, c.failure);
        EXPECT_TRUE(db().scalar("SELECT vRemark FROM hr_tm_Errand WHERE pk_hr_tm_Errand = ?", {trip}).isNull());
    }
    // The third person's vacation begins in the sealed February: refused whatever the new one.
    const qlonglong sealed = keyOf("hr_tm_Vac", "pk_hr_tm_Vac", "P3'%");
    ASSERT_TRUE(business::LoadStoredRecord(db(), 4, QString::number(sealed), r));
    // The new span lies wholly in open March, so the refusal can only stem from the stored one.
    r.begin = "2026-03-02 08:00:00";
    r.end = "2026-03-02 17:00:00";
    EXPECT_EQ(business::SaveRecordModify(db(), r).failure, WriteResult::Failure::Sealed);
    // Deleted while the dialog was open.
    const qlonglong rest = keyOf("hr_tm_OverTimeToRest", "pk_hr_tm_OverTimeToRest", "P1");
    // The load has to come before the delete, so that r holds the key of a row that is gone. The
    // save must report this and not pass off an update of no rows as success.
    ASSERT_TRUE(business::LoadStoredRecord(db(), 5, QString::number(rest), r));
    EXPECT_DOUBLE_EQ(r.amount, 4.5);
    db().exec("DELETE FROM hr_tm_OverTimeToRest");
    EXPECT_EQ(business::SaveRecordModify(db(), r).failure, WriteResult::Failure::NotFound);
    EXPECT_FALSE(business::LoadStoredRecord(db(), 5, QString::number(rest), r));
}

TEST_F(BusinessModifyTest, QuotaTotalTypedOrByFormulaForThisRecordOnly) {
    // Both quotas have the same year and type, so the second one shows whether a save reaches
    // beyond its own key.
    const qlonglong edited = quota("P1", 10, 3);
    const qlonglong other = quota("P2", 4, 0);
    StoredRecord r;
    ASSERT_TRUE(business::LoadStoredRecord(db(), 6, QString::number(edited), r));
    EXPECT_EQ(r.year, "2026");
    EXPECT_EQ(r.begin, "2026-03-01"); // after the sealed February
    EXPECT_DOUBLE_EQ(r.rested, 3);
    r.amount = 12;
    ASSERT_TRUE(business::SaveRecordModify(db(), r).ok);
    const auto row = [&](qlonglong key) {
        const auto rs = db().query("SELECT nTotal, nRested, vDepCode, bLastFlag FROM hr_tm_VacRate "
                                   "WHERE pk_hr_tm_VacRate = ?",
                                   {key});
        return QStringLiteral("%1 %2 %3 %4")
            .arg(rs.at(0, 0).toDouble())
            .arg(rs.at(0, 1).toDouble())
            .arg(rs.at(0, 2).toString())
            .arg(rs.at(0, 3).toInt());
    };
    EXPECT_EQ(row(edited), "12 3 01 1");

    const QString formula =
        host::CreateTempWorkTable(db(), "cpsn_num varchar(20), cyear varchar(4), cvactype varchar(2), ntotal numeric(10,4)");
    // With the third argument true the total comes from the formula table, and the 12 in r.amount
    // is passed over. A quota without a row there gets 1, not 0 or its old total.
    ASSERT_TRUE(business::SaveRecordModify(db(), r, true, formula).ok);
    EXPECT_EQ(row(edited), "1 3 01 1"); // no formula row: 1.0
    db().exec(QStringLiteral("INSERT INTO %1 VALUES ('P1', '2026', '01', 9), ('P2', '2026', '01', 6)").arg(formula));
    ASSERT_TRUE(business::SaveRecordModify(db(), r, true, formula).ok);
    EXPECT_EQ(row(edited), "9 3 01 1");
    // The formula table offers 6 for P2, but that quota was not the one edited and keeps its 4.
    EXPECT_EQ(row(other), "4 0 01 1");
}

// Another clerk commits between this clerk's check in the dialog and his save: the save tests the
// edited rest against the balance and the edited span against the person's spans again, and
// writes nothing when what was committed meanwhile leaves no room.
TEST_F(BusinessModifyTest, AnEditTestsBalanceAndOverlapsAgainAtItsSave) {
    // P1: 10.5 carried in + 2 overtime = 12.5, of which the edited rest record holds 4.5.
    db().exec("INSERT INTO hr_tm_OverTimeBalance (cPsn_Num, nOverTimeBalance) VALUES ('P1', 10.5)");
    db().exec("INSERT INTO hr_tm_OverTimeToRest (cPsn_Num, dBeginDate, dEndDate, nOTtoRest) VALUES "
              "('P1', '2026-03-13 09:00:00', '2026-03-13 10:00:00', 0)");
    const qlonglong rest = keyOf("hr_tm_OverTimeToRest", "pk_hr_tm_OverTimeToRest", "P1");
    const qlonglong leave = keyOf("hr_tm_Leave", "pk_hr_tm_Leave", "P2");
    // A connection of its own plays the other clerk. The ASSERT leaves only the lambda, so the
    // calls are wrapped in ASSERT_NO_FATAL_FAILURE to end the test.
    const auto committedMeanwhile = [&](const char* sql) {
        platform::Connection other;
        ASSERT_TRUE(other.open(db().connectionString()));
        other.exec(sql);
    };
    const auto amountOf = [&](qlonglong key) {
        return scalarOutside("SELECT nOTtoRest FROM hr_tm_OverTimeToRest WHERE pk_hr_tm_OverTimeToRest = ?", {key})
            .toDouble();
    };
    // The rest edit may use up to 12.5, as the record's own 4.5 does not count against it. The 12
    // asked for fit until another 4 are committed and leave 8.5; a new record and a raised one
    // have the same effect. The leave moves to 09:00-12:00 on 11 March. A trip starting at exactly
    // 12:00 is refused too, so spans that merely touch overlap.
    struct Case {
        const char* name;
        int kind;
        const char* meanwhile;
        WriteResult::Failure failure;
        const char* message;
    } cases[] = {
        {"new rest of 4 h", 5,
         "INSERT INTO hr_tm_OverTimeToRest (cPsn_Num, dBeginDate, dEndDate, nOTtoRest) VALUES "
         "('P1', '2026-03-20 09:00:00', '2026-03-20 13:00:00', 4)",
         WriteResult::Failure::Balance, "该人员的需要调休的时间大于可调休时间！"},
        {"another rest record raised to 4 h", 5,
         "UPDATE hr_tm_OverTimeToRest SET nOTtoRest = 4 WHERE dBeginDate = '2026-03-13 09:00:00'",
         WriteResult::Failure::Balance, "该人员的需要调休的时间大于可调休时间！"},
        {"a leave inside the moved one", 2,
         "INSERT INTO hr_tm_Leave (cPsn_Num, cLeaveType, dBeginDate, dEndDate, nLeaveHours) VALUES "
         "('P2', '01', '2026-03-11 10:00:00', '2026-03-11 11:00:00', 1)",
         WriteResult::Failure::Overlap, "部分人员在该时间存在请假业务！"},
        {"a trip touching the moved leave's end", 2,
         "INSERT INTO hr_tm_Errand (cPsn_Num, cErrandType, dBeginDate, dEndDate, nErrandDates) VALUES "
         "('P2', '01', '2026-03-11 12:00:00', '2026-03-11 17:00:00', 0.5)",
         WriteResult::Failure::Overlap, "部分人员在该时间存在出差业务！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qlonglong key = c.kind == 5 ? rest : leave;
        StoredRecord r;
        ASSERT_TRUE(business::LoadStoredRecord(db(), c.kind, QString::number(key), r));
        const StoredRecord stored = r;
        // v is what the dialog's check reads and r what the save reads, so both get the same
        // values. blnNew and the key mark an edit, whose own stored hours and span must not stand
        // in its way.
        business::UDProcessVars v;
        v.ResetDealFields(QDate(2026, 3, 14));
        v.intDealtype = c.kind;
        v.blnNew = false;
        v.strRecordID = r.key;
        v.strPsnNum = r.psnNum;
        v.strPsnName = r.psnName;
        if (c.kind == 5) {
            r.amount = 12;
            v.strWOTtoRestBeginDT = r.begin;
            v.strWOTtoRestEndDT = r.end;
            v.dblWOTtoRestDays = r.amount;
        } else {
            r.begin = "2026-03-11 09:00:00";
            r.end = "2026-03-11 12:00:00";
            v.strLBeginDT = r.begin;
            v.strLEndDT = r.end;
        }
        // The check has to pass first: it proves that the refusal after it is due to what the
        // other clerk committed.
        ASSERT_TRUE(business::CheckDealConflict(db(), v).ok) << m_msg.lastPrompt().toStdString();
        ASSERT_NO_FATAL_FAILURE(committedMeanwhile(c.meanwhile));
        const WriteResult w = business::SaveRecordModify(db(), r);
        EXPECT_EQ(w.failure, c.failure);
        EXPECT_TRUE(w.message.endsWith(QString::fromUtf8(c.message))) << w.message.toStdString();
        StoredRecord after;
        ASSERT_TRUE(business::LoadStoredRecord(db(), c.kind, QString::number(key), after));
        EXPECT_EQ(after.begin, stored.begin);
        EXPECT_DOUBLE_EQ(after.amount, stored.amount);
        // What the other clerk committed is undone for the next case.
        db().exec("DELETE FROM hr_tm_OverTimeToRest WHERE dBeginDate = '2026-03-20 09:00:00'");
        // This record existed before the cases, so it goes back to 0 hours instead of being
        // deleted.
        db().exec("UPDATE hr_tm_OverTimeToRest SET nOTtoRest = 0 WHERE dBeginDate = '2026-03-13 09:00:00'");
        db().exec("DELETE FROM hr_tm_Leave WHERE dBeginDate = '2026-03-11 10:00:00'");
        db().exec("DELETE FROM hr_tm_Errand WHERE dBeginDate = '2026-03-11 12:00:00'");
    }
    // Up to the balance left it is saved: 12.5 - 4 = 8.5.
    ASSERT_NO_FATAL_FAILURE(committedMeanwhile(
        "INSERT INTO hr_tm_OverTimeToRest (cPsn_Num, dBeginDate, dEndDate, nOTtoRest) VALUES "
        "('P1', '2026-03-20 09:00:00', '2026-03-20 13:00:00', 4)"));
    StoredRecord r;
    ASSERT_TRUE(business::LoadStoredRecord(db(), 5, QString::number(rest), r));
    // Exactly what is left must be accepted; only more than that is refused.
    r.amount = 8.5;
    const WriteResult fits = business::SaveRecordModify(db(), r);
    EXPECT_TRUE(fits.ok) << fits.message.toStdString();
    EXPECT_DOUBLE_EQ(amountOf(rest), 8.5);
}

// Two clerks raise two rest records of one person at once: the second save waits for the first
// and counts it, so the balance is never overdrawn.
TEST_F(BusinessModifyTest, OfTwoRestEditsAtOnceTheSecondCountsTheFirst) {
    // P1: 2 h of overtime; two rest records of 0 h.
    db().exec("UPDATE hr_tm_OverTimeToRest SET nOTtoRest = 0");
    db().exec("INSERT INTO hr_tm_OverTimeToRest (cPsn_Num, dBeginDate, dEndDate, nOTtoRest) VALUES "
              "('P1', '2026-03-13 09:00:00', '2026-03-13 11:00:00', 0)");
    // Both records belong to P1, so they are told apart by their begin.
    const auto restKey = [&](const char* begin) {
        return db().scalar("SELECT pk_hr_tm_OverTimeToRest FROM hr_tm_OverTimeToRest WHERE dBeginDate = ?", {begin})
            .toString();
    };
    StoredRecord first, second;
    ASSERT_TRUE(business::LoadStoredRecord(db(), 5, restKey("2026-03-12 13:00:00"), first));
    ASSERT_TRUE(business::LoadStoredRecord(db(), 5, restKey("2026-03-13 09:00:00"), second));
    // Each 1.5 fits into the 2 hours alone; together they would make 3.
    first.amount = 1.5;
    second.amount = 1.5;
    // Signals that the first save is written but not yet committed, which is when the second one
    // has to start.
    std::promise<void> written;
    // The thread opens its own connection from a copied connection string and leaves the fixture's
    // to the main thread. It uses first and written by reference, so it must be joined before they
    // go out of scope.
    std::thread other([&, cs = m_db.connectionString()] {
        platform::Connection c;
        bool ok = c.open(cs) && c.beginTransaction();
        ok = ok && business::SaveRecordModify(c, first).ok;
        // Set even when an earlier step failed; otherwise the main thread would wait for ever.
        written.set_value();
        // Keeps the transaction open long enough for the second save to run into it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ok = ok && c.commit();
        EXPECT_TRUE(ok);
    });
    written.get_future().wait();
    const WriteResult w = business::SaveRecordModify(db(), second);
    other.join();
    // Once the first 1.5 count, 0.5 is left and the second 1.5 is refused. A save that did not
    // wait for the commit could still see 2 hours free and bring the sum to 3.
    EXPECT_EQ(w.failure, WriteResult::Failure::Balance) << w.message.toStdString();
    EXPECT_DOUBLE_EQ(scalarOutside("SELECT SUM(nOTtoRest) FROM hr_tm_OverTimeToRest").toDouble(), 1.5);
}
