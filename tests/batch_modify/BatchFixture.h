/*
 * Gives the batch replace tests a small attendance database and the helpers to fill it. SetUp adds
 * the persons, periods, minimums, user item and type lists the tests rely on; the insert helpers
 * then add single business records and return their keys, which go as text into a request. Two
 * further helpers stage trouble: failUpdatesOf makes the database refuse a write, and
 * otherClerkWrites runs a competing transaction on a connection of its own.
 */
#pragma once
#include "batch_modify/ReplaceCatalog.h"
#include "batch_modify/ReplaceValue.h"
#include "batch_modify/ReplaceWriters.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"
#include "support/KorvaFixture.h"
#include <QSqlQuery>

namespace korva::test {

// Persons P1 and P2 (namesakes "张三") and P3; February 2009 sealed, March open; a user item
// "nUserA" on the day and month rows; overtime minimum 30 minutes, absence minimum 0.5.
class BatchFixture : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A fatal failure in the base SetUp leaves only that function, so it is checked here
        // before a database that may not be ready is used.
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rCheckInFlag, bTakeTm) VALUES "
               "('P1', '张三', 'D1', 1, 1), ('P2', '张三', 'D1', 1, 1), ('P3', '李四', 'D1', 1, 1)");
        c.exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
               "('2009', '2', '2009-02-01', '2009-02-28', 1), ('2009', '3', '2009-03-01', '2009-03-31', 0)");
        // These are updates, so the unit rows have to exist once the base SetUp is done; on a
        // missing row the statement would change nothing and raise no error.
        c.exec("UPDATE hr_tm_timeunit SET bUseMinValue = 1, nMinValue = 30 WHERE iCode = 4");
        c.exec("UPDATE hr_tm_timeunit SET bUseMinValue = 1, nMinValue = 0.5 WHERE iCode = 5");
        // A user item needs both parts: the column in the result table and its entry in the item
        // dictionary. The dictionary holds the table name in lower case, such as
        // "hr_tm_dayresult".
        for (const char* t : {"hr_tm_DayResult", "hr_tm_MonthResult"}) {
            c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN nUserA numeric(8,2)").arg(QLatin1String(t)));
            c.exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, iitemdec, "
                   "bdisplay, bsysflag, ishoworder) VALUES (?, 'nUserA', '自定义A', 4, 6, 2, 1, 0, 900)",
                   {QString::fromLatin1(t).toLower()});
        }
        c.exec("INSERT INTO hr_tm_LeaveType (cCode, vName) VALUES ('01', '事假'), ('02', '病假'), ('03', '婚假')");
        c.exec("INSERT INTO hr_tm_VacType (cCode, vName) VALUES ('01', '年假'), ('02', '探亲假')");
        c.exec("INSERT INTO hr_tm_OverTimeType (cCode, vName) VALUES ('01', '平时加班'), ('02', '周末加班')");
        // J01 has no end date, J02 ended on 1 January 2020, so there is one job in force and one
        // past.
        c.exec("INSERT INTO hr_om_job (cJobCode, vJobName, dabortdate) VALUES ('J01', '工程师', NULL), "
               "('J02', '旧岗位', '2020-01-01')");
    }

    // The caption is the code itself; a test that compares a message naming the item sets its own
    // caption.
    static batch_modify::ReplaceItem item(const QString& code, int type, int length = 10, int decimals = 2,
                                          bool system = true) {
        batch_modify::ReplaceItem it;
        it.code = code;
        it.caption = code;
        it.type = type;
        it.length = length;
        it.decimals = decimals;
        it.system = system;
        return it;
    }

    // The highest key is the new record's as long as keys are handed out in ascending order and no
    // one else inserts in between. Table and key names go into the SQL text because identifiers
    // cannot be bound.
    qlonglong insertKeyed(const QString& sql, const QVariantList& params, const QString& table, const QString& key) {
        db().exec(sql, params);
        return db().scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table)).toLongLong();
    }

    // The hours go into both nManHours and nOverTimeHours, so a test can see which of the two a
    // replace changes.
    qlonglong addOvertime(const QString& psn, const QString& date, int computeType, double hours) {
        return insertKeyed("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
                           "nOverTimeHours, nSubOVTime) VALUES (?, ?, '01', ?, ?, ?, 0)",
                           {psn, date, computeType, hours, hours}, "hr_tm_OverTimeResult", "uRecordID");
    }
    // The hours are stored as given and not derived from the span. A test can thus store an amount
    // the schedule would never give and see whether it is kept or calculated anew.
    qlonglong addLeave(const QString& psn, const QString& begin, const QString& end, double hours) {
        return insertKeyed("INSERT INTO hr_tm_Leave (cPsn_Num, cLeaveType, dBeginDate, dEndDate, nLeaveHours) "
                           "VALUES (?, '01', ?, ?, ?)",
                           {psn, begin, end, hours}, "hr_tm_Leave", "pk_hr_tm_Leave");
    }
    qlonglong addVac(const QString& psn, const QString& begin, const QString& end, double days) {
        const qlonglong k = insertKeyed("INSERT INTO hr_tm_Vac (cPsn_Num, cVacType, dBeginDate, dEndDate, nVacDays) "
                                        "VALUES (?, '01', ?, ?, ?)",
                                        {psn, begin, end, days}, "hr_tm_Vac", "pk_hr_tm_Vac");
        // iRecordID repeats the record's own key, which is known only after the insert, hence the
        // second statement.
        db().exec("UPDATE hr_tm_Vac SET iRecordID = pk_hr_tm_Vac WHERE pk_hr_tm_Vac = ?", {k});
        return k;
    }
    // nRested starts at 0, so the whole total is still unused in this row.
    qlonglong addQuota(const QString& psn, const QString& year, const QString& type, const QString& begin,
                       const QString& end, double total) {
        return insertKeyed("INSERT INTO hr_tm_VacRate (cPsn_Num, cYear, cVacType, dBeginDate, dEndDate, nTotal, "
                           "nRested) VALUES (?, ?, ?, ?, ?, ?, 0)",
                           {psn, year, type, begin, end, total}, "hr_tm_VacRate", "pk_hr_tm_VacRate");
    }
    qlonglong addRest(const QString& psn, const QString& begin, const QString& end, double hours) {
        return insertKeyed("INSERT INTO hr_tm_OverTimeToRest (cPsn_Num, dBeginDate, dEndDate, nOTtoRest) "
                           "VALUES (?, ?, ?, ?)",
                           {psn, begin, end, hours}, "hr_tm_OverTimeToRest", "PK_hr_tm_OverTimeToRest");
    }

    // Refuses every update of a column of a table (to make a later statement of a run fail).
    void failUpdatesOf(const QString& table, const QString& column) {
        // The bodies hold a ';': past the statement splitter.
        QSqlQuery q(db().db());
        // PostgreSQL needs the function first, since the trigger names it; SQLite carries the body
        // inside the trigger. Only updates that set the given column are refused. The function and
        // trigger names are fixed, so this works once per database.
        if (db().isPostgres()) {
            ASSERT_TRUE(q.exec("CREATE FUNCTION korva_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN RAISE EXCEPTION 'refused'; END $$"));
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER trg_refuse BEFORE UPDATE OF %1 ON %2 FOR EACH ROW "
                                              "EXECUTE FUNCTION korva_refuse()")
                                   .arg(column, table)));
        } else {
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER trg_refuse BEFORE UPDATE OF %1 ON %2 "
                                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                   .arg(column, table)));
        }
    }

    // Another clerk, who gives up after 0.2 s where something is held: in one transaction takes the
    // business spans, touches every period row, runs sql, commits. Whether it all went through.
    bool otherClerkWrites(const QString& sql, const QVariantList& params = {}) {
        // A separate connection competes for locks as another user's would. With the short timeout
        // a blocked write ends in a DbError after 0.2 s, and the result is false.
        platform::Connection c;
        if (!c.open(m_db.connectionString() + QStringLiteral(";BusyTimeout=200")))
            return false;
        try {
            platform::TransactionGuard tx(c);
            platform::lockForWriter(c, QStringLiteral("business spans"));
            // Setting bSeal to itself changes no value but still has to write each period row, so
            // it fails if a running replace holds one of them.
            c.exec("UPDATE hr_tm_Period SET bSeal = bSeal");
            // The commit is tried only if sql changed at least one row, so true means both that
            // something was written and that it was committed.
            return c.exec(sql, params) > 0 && tx.commit();
        } catch (const platform::DbError&) {
            return false;
        }
    }

    // text is what the clerk sees and tag the code behind it, for example "周末加班" with "02". Plain
    // values such as hours or dates leave the tag empty.
    batch_modify::ReplaceRequest request(batch_modify::ReplaceTarget t, const QStringList& keys,
                                         const batch_modify::ReplaceItem& it, const QString& text,
                                         const QString& tag = {}) {
        batch_modify::ReplaceRequest r;
        r.target = t;
        r.keys = keys;
        r.item = it;
        r.value.text = text;
        r.value.tag = tag;
        return r;
    }
};

} // namespace korva::test
