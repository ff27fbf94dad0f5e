#pragma once
#include "platform/data/Connection.h"
#include <QString>

namespace korva::test {

inline QString code(int i) { return QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')); }

// 61 attendance persons in 01 and 0101 (P001..P005 with cards C1..C5), plus a staff member who
// does not take attendance, a temporary one who does not, an unapproved one and one in 02.
inline void SeedStaff(korva::platform::Connection& c) {
    c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '总部', 1), ('0101', '车间', 2), "
           "('02', '分厂', 1)");
    c.exec("INSERT INTO HR_CT000 (ccodeid, vdescription) VALUES ('1001', '正式工'), ('2001', '临时工')");
    c.exec("INSERT INTO hr_tm_Rule (cCode, vName) VALUES ('01', '白班规则'), ('02', '01')");
    c.exec("INSERT INTO hr_tm_DutyClass (cCode, vName) VALUES ('A1', '甲班'), ('B1', '乙班')");
    for (int i = 1; i <= 61; ++i)
        c.exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm, "
           "vCardNo, rtbmRule) VALUES (?, ?, ?, '2001', 1, 1, ?, '00')",
           {code(i), QStringLiteral("人员%1").arg(i), i <= 40 ? "01" : "0101",
            i <= 5 ? QVariant(QStringLiteral("C%1").arg(i)) : QVariant()});
    c.exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm) VALUES "
           "('S01', '在编不考勤', '0101', '1001', 1, 0), ('S02', '临时不考勤', '0101', '2001', 1, 0), "
           "('S03', '未审核', '0101', '1001', 0, 1), ('S04', '分厂人员', '02', '2001', 1, 1)");
    c.exec("INSERT INTO hr_tm_tmdata (cpsn_num, iFingerprintNO) VALUES ('C1', 10), ('C2', 3)");
}

} // namespace korva::test
