/*
 * Seeds vacation quotas, vacation records and attendance periods before each test, and gives tests
 * helpers to add more and read results back. A typical path is to fill a work table with useTable,
 * let the code under test work on it by name, and compare useRows with the expected lines.
 * Everything runs through the one db() connection, which matters because a temporary table is
 * visible only to the session that created it.
 */
#pragma once
#include "platform/data/Connection.h"
#include "support/KorvaFixture.h"

namespace korva::test {

// Two persons with vacation quotas of two years whose validities overlap (P1: 2008 from
// 2008-04-01 to 2009-03-31, 2009 from 2009-01-01 to 2009-12-31), vacation in both, and
// attendance periods February (sealed) and March 2009.
class BusinessFixture : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the seeding would go on with a broken setup.
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
               "('2009', '2', '2009-02-01', '2009-02-28', 1), ('2009', '3', '2009-03-01', '2009-03-31', 0)");
        addQuota("P1", "2008", "01", "2008-04-01", "2009-03-31", 10, 2);
        addQuota("P1", "2009", "01", "2009-01-01", "2009-12-31", 15, 0);
        addQuota("P1", "2009", "02", "2009-01-01", "2009-12-31", 5, 0);
        addQuota("P2", "2009", "01", "2009-01-01", "2009-06-30", 8, 0.5);
        addVac("P1", "01", "2008-06-02 09:00:00", "2008-06-02 17:00:00", 1); // 2008
        addVac("P1", "01", "2009-02-10 09:00:00", "2009-02-11 17:00:00", 2); // both; the later-beginning 2009
        addVac("P1", "01", "2009-03-20 09:00:00", "2009-03-20 12:00:00", 0.5); // 2009
        // Begins at 18:00 on the end date itself: comparing it with the bare date as midnight
        // would put it outside the quota, so the last day has to count whole.
        addVac("P2", "01", "2009-06-30 18:00:00", "2009-07-01 17:00:00", 1);   // the quota's last day
        addVac("P2", "01", "2009-07-01 00:00:00", "2009-07-02 17:00:00", 2);   // the day after: nowhere
        m_p2May = addVac("P2", "01", "2009-05-05 09:00:00", "2009-05-07 17:00:00", 3);
    }

    void addQuota(const QString& psn, const QString& year, const QString& type, const QString& begin,
                  const QString& end, double total, double rested) {
        db().exec(
            "INSERT INTO hr_tm_VacRate (cPsn_Num, cYear, cVacType, dBeginDate, dEndDate, nTotal, nRested) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {psn, year, type, begin, end, total, rested});
    }
    // Returns the record's iRecordID (its key).
    qlonglong addVac(const QString& psn, const QString& type, const QString& begin, const QString& end,
                     double days) {
        db().exec("INSERT INTO hr_tm_Vac (cPsn_Num, cVacType, dBeginDate, dEndDate, nVacDays) VALUES (?, ?, "
                  "?, ?, ?)",
                  {psn, type, begin, end, days});
        // The highest key is the row just inserted as long as keys ascend and nothing else inserts
        // in between.
        const qlonglong key = db().scalar("SELECT MAX(pk_hr_tm_Vac) FROM hr_tm_Vac").toLongLong();
        db().exec("UPDATE hr_tm_Vac SET iRecordID = pk_hr_tm_Vac WHERE pk_hr_tm_Vac = ?", {key});
        return key;
    }
    // A vacation-use work table of this session holding the given (person, type) pairs.
    QString useTable(const std::vector<std::pair<QString, QString>>& pairs) {
        const QString t = db().uniqueTempName(QStringLiteral("HR_TM_"));
        db().exec(db().dialect().createTempTable(
            t, "cPsn_num varchar(20), cYear varchar(4), cVacType varchar(2), nRestNow numeric(10, 4)"));
        // cYear and nRestNow stay NULL here, so an untouched pair P1, 01 reads back from useRows
        // as "P1||01|NULL".
        for (const auto& [psn, type] : pairs)
            db().exec(QStringLiteral("INSERT INTO %1 (cPsn_num, cVacType) VALUES (?, ?)").arg(t),
                      {psn, type});
        return t;
    }
    // The rows of a vacation-use table as "person|year|type|amount", sorted.
    QStringList useRows(const QString& table) {
        QStringList out;
        const auto rs =
            db().query(QStringLiteral("SELECT cPsn_num, cYear, cVacType, nRestNow FROM %1").arg(table));
        for (const auto& row : rs.rows())
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(row[0].toString(), row[1].toString(), row[2].toString(),
                            row[3].isNull() ? QStringLiteral("NULL") : QString::number(row[3].toDouble()));
        // The query has no ORDER BY, so sorting the finished text makes comparisons independent of
        // the database's row order.
        out.sort();
        return out;
    }
    // The table name is spliced into the SQL because identifiers cannot be bound as parameters;
    // pass only a plain table name.
    int count(const QString& table) {
        return db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
    }

    qlonglong m_p2May = 0;
};

} // namespace korva::test
