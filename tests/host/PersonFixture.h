#pragma once
#include "host/PersonSelection.h"
#include "platform/data/BatchWriter.h"
#include "support/KorvaFixture.h"
#include <QSqlQuery>

namespace korva::test {

// One company for the person panel: coding rule 223, an ended parent with an open child, a code
// off the rule, persons without a department and with an unknown one, an apostrophe in a name,
// two teams, a person of type 20 and one who takes no attendance.
class PersonFixture : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        auto& c = db();
        c.exec("UPDATE hr_sys_codingrule SET cRule = '223' WHERE cSysId = 'AA' AND cItem = 'cDepLevel'");
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '总部', 1), "
               "('0101', '财务', 2), ('0102001', '招聘', 3), ('02', '工厂', 1), ('0201', '车间', 2), "
               "('0_', '奇码', 1), ('990', '离规', 2)");
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade, dDepEndDate) VALUES ('0102', '人事', "
               "2, ?)",
               {QStringLiteral("2020-01-01")});
        c.exec("INSERT INTO hr_tm_DutyClass (cCode, vName) VALUES ('A1', '一班'), ('A2', '二班')");
        c.exec("INSERT INTO hr_tm_Rule (cCode, vName, cDefaultDuty, cRestType) VALUES ('01', '规则一', 'D1', "
               "'R1')");
        c.exec(
            "INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm, "
            "vCardNo, cDutyClass, rtbmRule) VALUES "
            "('001', '张三', '01', '101', 1, 1, 'K001', 'A1', '01'), "
            "('002', 'O''Brien', '0101', '101', 1, 1, 'K002', 'A1', ''), "
            "('003', '李四', '0102001', '101', 1, 1, NULL, 'A2', NULL), "
            "('004', '王五', '0201', '201', 1, 1, 'K004', 'A2', '01'), "
            "('005', '无部门', NULL, '101', 1, 1, NULL, 'A1', '01'), "
            "('006', '未知部门', '77', '101', 1, 1, NULL, 'A1', '01'), "
            "('007', '不考勤', '01', '101', 1, 0, NULL, 'A1', '01'), "
            "('008', '下划线', '0_', '901', 1, 1, NULL, NULL, NULL), "
            "('1001', '赵六', '01', '101', 1, 1, NULL, NULL, '01'), "
            "('A201', '钱七', '02', '101', 1, 1, NULL, NULL, '9Z')");
    }

    // n more attendance persons B0000.. in department 0201.
    void addPersons(int n) {
        std::vector<QVariantList> rows;
        for (int i = 0; i < n; ++i)
            rows.push_back({QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')),
                            QStringLiteral("员工%1").arg(i), QStringLiteral("0201"), QStringLiteral("101"), 1,
                            1});
        korva::platform::BatchWriter::write(
            db(), "hr_hi_person",
            {"cPsn_Num", "cPsn_Name", "cDept_num", "rPersonType", "rCheckInFlag", "bTakeTm"}, rows);
    }

    // The custom condition "name contains text", as the query definition hands it over.
    static korva::host::PersonCondition nameContains(const QString& text) {
        return {QStringLiteral("hr_hi_person"),
                {QStringLiteral("hr_hi_person.cPsn_Name LIKE ?"),
                 {QStringLiteral("%") + text + QStringLiteral("%")}}};
    }

    // Makes every later insert into the table fail.
    void refuseInserts(const QString& table) {
        QSqlQuery q(db().db());
        const bool ok =
            db().isPostgres()
                ? q.exec(QStringLiteral(
                             "ALTER TABLE %1 ADD CONSTRAINT refuse CHECK (cPsn_Num IS NULL) NOT VALID")
                             .arg(table))
                : q.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON %1 "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                             .arg(table));
        ASSERT_TRUE(ok);
    }
};

} // namespace korva::test
