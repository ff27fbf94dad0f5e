/*
 * Runs CheckBusinessOverlap on rows in the test database and compares the message it shows. The
 * fixture stores one leave and one trip for person 001; check() clears the recorded messages,
 * makes one call and hands back the last prompt, so an empty string stands for a pass. Tests add
 * rows of other kinds, a table of persons or unusable input where they need them. A derived
 * fixture changes the connection options first and lets a second session hold a table, to tell a
 * busy read from a failed one.
 */
#include "host/BusinessOverlap.h"
#include "host/CommonChecks.h"
#include "platform/data/StatementError.h"
#include "support/HeldAccount.h"
#include "support/KorvaFixture.h"

using namespace korva;
using namespace korva::host;
using korva::test::KorvaFixture;

namespace {
// The tests tell by these texts which kind of business was found, so they must match the shown
// messages to the character.
const QString kLeave = QStringLiteral("部分人员在该时间存在请假业务！");
const QString kErrand = QStringLiteral("部分人员在该时间存在出差业务！");
const QString kVac = QStringLiteral("部分人员在该时间存在休假业务！");
const QString kRest = QStringLiteral("部分人员在该时间存在调休业务！");
} // namespace

class BusinessOverlapTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // Person 001: a leave 2009-03-01 08:00-17:00 and a trip 2009-03-02 (whole day).
        db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, dBeginDate, dEndDate) VALUES "
                  "('001', '2009-03-01 08:00:00', '2009-03-01 17:00:00')");
        // The insert names no key, so the one the database gave is read back; max() finds it as
        // long as keys ascend.
        m_leaveKey = db().scalar("SELECT max(pk_hr_tm_Leave) FROM hr_tm_Leave").toString();
        db().exec("INSERT INTO hr_tm_Errand (cPsn_Num, dBeginDate, dEndDate) VALUES "
                  "('001', '2009-03-02 08:00:00', '2009-03-02 17:00:00')");
        m_errandKey = db().scalar("SELECT max(pk_hr_tm_Errand) FROM hr_tm_Errand").toString();
    }

    // The message shown by one check, "" when it passed.
    QString check(int kind, const QString& b, const QString& e, const QString& psn, QString key = {},
                  const QString& table = {}) {
        // Without this, a check that passes would return the prompt of the check before it.
        m_msg.clear();
        // The key is written back trimmed, but here only into check()'s own copy; a test of the
        // written-back key has to call the function itself.
        const bool ok = CheckBusinessOverlap(table, kind, b, e, psn, key);
        // Holds both ways: a pass must be silent and a refusal must say something.
        EXPECT_EQ(ok, m_msg.shown().empty());
        return m_msg.lastPrompt();
    }

    QString m_leaveKey, m_errandKey;
};

// Both ends of the leave 08:00-17:00 belong to it, and seconds do not count: 17:00:40 is still
// 17:00 and conflicts, 17:01 is free. A span given as 20:00 to 07:00 conflicts like 07:00 to
// 20:00.
TEST_F(BusinessOverlapTest, SpansToTheMinute) {
    struct Case {
        const char* name;
        QString begin, end;
        QString shown;
    } cases[] = {
        {"touching the end", "2009/03/01 17:00", "2009/03/01 18:00", kLeave},
        {"one minute after", "2009/03/01 17:01", "2009/03/01 18:00", ""},
        {"touching the begin", "2009-03-01 06:00:00", "2009-03-01 08:00:00", kLeave},
        {"one minute before", "2009-03-01 06:00", "2009-03-01 07:59", ""},
        {"seconds inside the end minute", "2009-03-01 17:00:40", "2009-03-01 18:00:00", kLeave},
        {"covering", "2009/03/01 07:00", "2009/03/01 20:00", kLeave},
        {"inside", "2009/03/01 09:00", "2009/03/01 10:00", kLeave},
        {"reversed covering", "2009/03/01 20:00", "2009/03/01 07:00", kLeave},
        {"the trip", "2009/03/02 16:00", "2009/03/02 18:00", kErrand},
        {"another day", "2009/03/03 08:00", "2009/03/03 17:00", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check(4, c.begin, c.end, "001"), c.shown);
    }
    // The same hours inside the leave, but person 002 has no rows.
    EXPECT_EQ(check(4, "2009/03/01 09:00", "2009/03/01 10:00", "002"), QString());
}

TEST_F(BusinessOverlapTest, OwnRecordIsLeftOutOnlyInItsOwnKind) {
    // Modifying the leave itself.
    EXPECT_EQ(check(2, "2009/03/01 09:00", "2009/03/01 18:00", "001", m_leaveKey), QString());
    // ...while a trip of the person still conflicts.
    EXPECT_EQ(check(2, "2009/03/01 09:00", "2009/03/02 09:00", "001", m_leaveKey), kErrand);
    // The leave's key under another kind leaves nothing out.
    EXPECT_EQ(check(3, "2009/03/01 09:00", "2009/03/01 10:00", "001", m_leaveKey), kLeave);
    // A key of blanks is empty; it comes back trimmed.
    QString blanks = QStringLiteral("   ");
    m_msg.clear();
    // Three blanks leave no record out, so the leave conflicts with a span inside itself.
    EXPECT_FALSE(CheckBusinessOverlap({}, 2, "2009/03/01 09:00", "2009/03/01 10:00", "001", blanks));
    EXPECT_EQ(blanks, QString());
    QString padded = QStringLiteral(" %1 ").arg(m_leaveKey);
    EXPECT_TRUE(CheckBusinessOverlap({}, 2, "2009/03/01 09:00", "2009/03/01 10:00", "001", padded));
    EXPECT_EQ(padded, m_leaveKey);
    // Overtime (kind 1) leaves no record out.
    EXPECT_EQ(check(1, "2009/03/01 09:00", "2009/03/01 10:00", "001", m_leaveKey), kLeave);
}

// The span 12:30-12:40 lies in two records of person 001, and the leave's text wins over that of
// kVac. Persons 002 and 003 have one record each, which shows that the later kinds are still
// reached when the earlier ones find nothing.
TEST_F(BusinessOverlapTest, FirstConflictingKindSpeaks) {
    db().exec("INSERT INTO hr_tm_Vac (cPsn_Num, dBeginDate, dEndDate) VALUES "
              "('001', '2009-03-01 12:00:00', '2009-03-01 13:00:00'), ('003', '2009-04-01 08:00:00', "
              "'2009-04-01 17:00:00')");
    db().exec("INSERT INTO hr_tm_OverTimeToRest (cPsn_Num, dBeginDate, dEndDate) VALUES "
              "('002', '2009-03-01 12:00:00', '2009-03-01 13:00:00')");
    EXPECT_EQ(check(5, "2009/03/01 12:30", "2009/03/01 12:40", "001"), kLeave);
    EXPECT_EQ(check(4, "2009/03/01 12:30", "2009/03/01 12:40", "002"), kRest);
    EXPECT_EQ(check(2, "2009/04/01 16:00", "2009/04/01 18:00", "003"), kVac);
}

TEST_F(BusinessOverlapTest, PersonsTable) {
    db().exec("INSERT INTO hr_tm_Vac (cPsn_Num, dBeginDate, dEndDate) VALUES "
              "('003', '2009-04-01 08:00:00', '2009-04-01 17:00:00')");
    const QString persons = CreateTempWorkTable(QStringLiteral("cPsn_Num varchar(20)"));
    db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES ('002'), ('004')").arg(persons));
    // With no person given, the table names the persons. Neither 002 nor 004 has a record here;
    // adding 003 is enough for a conflict, and a person of two blanks counts as none.
    EXPECT_EQ(check(2, "2009/04/01 09:00", "2009/04/01 10:00", "", {}, persons), QString());
    db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES ('003')").arg(persons));
    EXPECT_EQ(check(2, "2009/04/01 09:00", "2009/04/01 10:00", "  ", {}, persons), kVac);
}

TEST_F(BusinessOverlapTest, InputThatCannotBeCheckedIsRefused) {
    const QString failure = QStringLiteral("判断与请假业务的冲突出错！");
    // The quotes stay part of the person number, which matches nobody. Read as a condition, the
    // text would have found the leave at 09:00-10:00.
    EXPECT_EQ(check(2, "2009/03/01 09:00", "2009/03/01 10:00", "001' or '1'='1"), QString());
    EXPECT_EQ(check(2, "yesterday", "2009/03/01 10:00", "001"), failure);
    // 5 March is free of records, so a message can only come from the persons table being refused.
    EXPECT_EQ(check(2, "2009/03/05 09:00", "2009/03/05 10:00", "", {}, "hr_hi_person; DROP TABLE x"),
              failure);
    EXPECT_EQ(check(2, "2009/03/05 09:00", "2009/03/05 10:00", "", {}, "no_such_table"), failure);
    db().exec("DROP TABLE hr_tm_Vac");
    // The kinds before this one still pass; the text names the kind whose read failed, and a
    // failed read is never taken for a free span.
    EXPECT_EQ(check(2, "2009/03/05 09:00", "2009/03/05 10:00", "001"),
              QStringLiteral("判断与休假业务的冲突出错！"));
}

// The check's reads waiting on another session's lock (PostgreSQL: readers wait behind it; on
// SQLite they go on) say the busy text, not that the check went wrong.
class BusinessOverlapBusyTest : public BusinessOverlapTest {
protected:
    void SetUp() override {
        // Must come before the base SetUp, which already uses the connection for its inserts.
        m_connectionOptions = korva::test::shortWaitOption();
        BusinessOverlapTest::SetUp();
    }
};

TEST_F(BusinessOverlapBusyTest, AReadThatWaitsTooLongSaysTheDataIsBusy) {
    korva::test::HeldAccount held(m_db.connectionString(), {QStringLiteral("hr_tm_Leave")});
    // If the table were not held, the check would simply pass and the test would prove nothing
    // about waiting.
    ASSERT_TRUE(held.held()) << held.error().toStdString();
    const QString said = check(2, "2009-03-05 08:00", "2009-03-05 17:00", "001");
    EXPECT_EQ(said, db().isPostgres() ? korva::platform::busyText() : QString());
}
