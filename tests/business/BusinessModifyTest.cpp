#include "UsualDealFixture.h"
#include "business/BusinessModify.h"
#include "host/CommonChecks.h"
#include <functional>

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
    qlonglong quota(const char* psn, double total, double rested) {
        db().exec("INSERT INTO hr_tm_VacRate (cPsn_Num, vDepCode, cYear, cVacType, dBeginDate, dEndDate, nTotal, "
                  "nRested, bLastFlag) VALUES (?, '01', '2026', '01', '2026-03-01', '2026-12-31', ?, ?, 1)",
                  {psn, total, rested});
        return db().scalar("SELECT MAX(pk_hr_tm_VacRate) FROM hr_tm_VacRate").toLongLong();
    }
};

TEST_F(BusinessModifyTest, LeaveKeepsDepartmentFlagAndAmount) {
    const qlonglong leave = keyOf("hr_tm_Leave", "pk_hr_tm_Leave", "P1");
    db().exec("UPDATE hr_tm_Leave SET bLastFlag = 1 WHERE pk_hr_tm_Leave = ?", {leave});
    StoredRecord r;
    ASSERT_TRUE(business::LoadStoredRecord(db(), 2, QString::number(leave), r));
    EXPECT_EQ(r.psnName, "张三");
    EXPECT_EQ(r.depName, "行政部");
    EXPECT_EQ(r.typeName, "事假");
    EXPECT_EQ(r.begin, "2026-03-05 08:30:00");
    EXPECT_DOUBLE_EQ(r.amount, 16);
    EXPECT_EQ(r.reason, "家事");
    r.end = "2026-03-07 17:30:00";
    r.depName = "生产部"; // the list's name never moves the record
    ASSERT_TRUE(business::SaveRecordModify(db(), r).ok);
    const auto rs = db().query("SELECT cDepCode, bLastFlag, nLeaveHours, CAST(dEndDate AS varchar(19)), cPsn_Num, "
                               "cLeaveType FROM hr_tm_Leave WHERE pk_hr_tm_Leave = ?",
                               {leave});
    EXPECT_EQ(rs.at(0, 0).toString(), "01");
    EXPECT_EQ(rs.at(0, 1).toInt(), 1);
    EXPECT_DOUBLE_EQ(rs.at(0, 2).toDouble(), 16);
    EXPECT_EQ(rs.at(0, 3).toString(), "2026-03-07 17:30:00");
    EXPECT_EQ(rs.at(0, 4).toString(), "P1");
    EXPECT_EQ(rs.at(0, 5).toString(), "01");
}

TEST_F(BusinessModifyTest, RefusalsWriteNothing) {
    const qlonglong trip = keyOf("hr_tm_Errand", "pk_hr_tm_Errand", "P2");
    StoredRecord r;
    ASSERT_TRUE(business::LoadStoredRecord(db(), 3, QString::number(trip), r));
    const StoredRecord stored = r;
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
        e.remark = "改";
        c.change(e);
        EXPECT_EQ(business::SaveRecordModify(db(), e).failure, c.failure);
        EXPECT_TRUE(db().scalar("SELECT vRemark FROM hr_tm_Errand WHERE pk_hr_tm_Errand = ?", {trip}).isNull());
    }
    // The third person's vacation begins in the sealed February: refused whatever the new one.
    const qlonglong sealed = keyOf("hr_tm_Vac", "pk_hr_tm_Vac", "P3'%");
    ASSERT_TRUE(business::LoadStoredRecord(db(), 4, QString::number(sealed), r));
    r.begin = "2026-03-02 08:00:00";
    r.end = "2026-03-02 17:00:00";
    EXPECT_EQ(business::SaveRecordModify(db(), r).failure, WriteResult::Failure::Sealed);
    // Deleted while the dialog was open.
    const qlonglong rest = keyOf("hr_tm_OverTimeToRest", "pk_hr_tm_OverTimeToRest", "P1");
    ASSERT_TRUE(business::LoadStoredRecord(db(), 5, QString::number(rest), r));
    EXPECT_DOUBLE_EQ(r.amount, 4.5);
    db().exec("DELETE FROM hr_tm_OverTimeToRest");
    EXPECT_EQ(business::SaveRecordModify(db(), r).failure, WriteResult::Failure::NotFound);
    EXPECT_FALSE(business::LoadStoredRecord(db(), 5, QString::number(rest), r));
}

TEST_F(BusinessModifyTest, QuotaTotalTypedOrByFormulaForThisRecordOnly) {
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
    ASSERT_TRUE(business::SaveRecordModify(db(), r, true, formula).ok);
    EXPECT_EQ(row(edited), "1 3 01 1"); // no formula row: 1.0
    db().exec(QStringLiteral("INSERT INTO %1 VALUES ('P1', '2026', '01', 9), ('P2', '2026', '01', 6)").arg(formula));
    ASSERT_TRUE(business::SaveRecordModify(db(), r, true, formula).ok);
    EXPECT_EQ(row(edited), "9 3 01 1");
    EXPECT_EQ(row(other), "4 0 01 1");
}
