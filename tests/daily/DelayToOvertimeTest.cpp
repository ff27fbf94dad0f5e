/*
 * Covers two ways in which overtime gets into hr_tm_OverTimeResult: a late swipe turned into a
 * record of compute type 6, and a surplus entry written for a set of picked persons. The fixture
 * stores the shift classes, and a test then adds day results, which tie a person's day to a class,
 * and card swipes, which name no class. The list functions read the candidates for the persons in
 * a table of picked codes; the conversion takes a person, a swipe and a duty date, writes the
 * record and marks swipes with flag 8. The closing tests let a second connection write first, to
 * show that a write checks what was stored meanwhile.
 */
#include "daily/DelayToOvertime.h"
#include "DailyFixture.h"
#include "daily/DelayCards.h"
#include "daily/SurplusOvertime.h"
#include "platform/data/DateBinding.h"
#include "platform/data/WriterLock.h"
#include "support/OtherClerk.h"

using namespace korva;
using namespace korva::daily;
using korva::platform::bindDate;
using korva::platform::bindDateTime;
using korva::test::DailyFixture;

namespace {

// Two shift classes that count staying late as overtime: an evening window 18:00-22:00 of a
// day whose swipes end at 23:59, and a night window 22:00-02:00 whose swipes end at 03:00 of
// the next day.
class DelayTest : public DailyFixture {
protected:
    void SetUp() override {
        DailyFixture::SetUp();
        // A fatal assertion in the base set-up leaves just that function, so it has to be asked
        // for here; otherwise the inserts would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        db().exec("INSERT INTO hr_tm_OverTimeType (cCode, vName) VALUES ('02', '延时加班')");
        // Class 11 has bEndOver 1, which puts its 03:00 closing bound on the day after the duty
        // date. Class 12 has the same times as class 10 but bOverTime 0 and no type code, so its
        // absence from the list cannot come from a missing window.
        db().exec(
            "INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, bOverTime, cOverTimeCode, dBeginOverTime, "
            "dEndOverTime, dStartCTime, bStartOver, dEndCTime, bEndOver) VALUES "
            "('10', '晚班', 1, '02', '18:00:00', '22:00:00', '07:00:00', 0, '23:59:00', 0), "
            "('11', '夜班', 1, '02', '22:00:00', '02:00:00', '12:00:00', 0, '03:00:00', 1), "
            "('12', '常日班', 0, NULL, '18:00:00', '22:00:00', '07:00:00', 0, '23:59:00', 0)");
        // What comes back is the name of a table holding the codes. Tests splice it into SQL and
        // add further codes to it, so it must be stored before a test body runs.
        m_persons = SavePickedPersons(db(), {"P001", "P002", "P003", "P004"});
    }
    // The class of a swipe is found through this row, so a swipe needs a day result for its duty
    // date before it can be listed. The name is the code with 名 behind it, which the test of the
    // grid cells expects.
    void day(const QString& person, const QDate& d, const QString& shift) {
        db().exec(
            "INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode) VALUES (?, ?, ?, ?)",
            {person, person + "名", bindDate(d), shift});
    }
    // Flag 0 is a swipe still open for conversion; the tests below use 8 for one already turned
    // into overtime and 9 for a voided one.
    void swipe(const QString& person, const QDateTime& at, int flag = 0, const QString& card = "C1") {
        db().exec("INSERT INTO hr_tm_OriCardData (cPsn_Num, vCardNo, dDateTime, iFlag) VALUES (?, ?, ?, ?)",
                  {person, card, bindDateTime(at), flag});
    }
    // Flattens the cards to strings, so that one comparison checks content and order together and
    // a failure prints readably. Seconds are dropped: a swipe at 23:59:01 would read 23:59, and is
    // told from one at 23:59:00 by its card.
    std::vector<std::string> listed(const QDate& from, const QDate& end) {
        std::vector<std::string> out;
        for (const DelayCard& c : FindDelayCards(db(), m_persons, from, end))
            out.push_back(QStringLiteral("%1 %2 %3 %4")
                              .arg(c.person, c.dutyDate.toString(Qt::ISODate),
                                   c.swipe.toString(QStringLiteral("MM-dd HH:mm")), c.cardNo)
                              .toStdString());
        return out;
    }
    // Finds the swipe by person and exact time without the card, so a test that asks for a flag
    // must keep one swipe per person and second.
    int flag(const QString& person, const QDateTime& at) {
        return db()
            .scalar("SELECT iFlag FROM hr_tm_OriCardData WHERE cPsn_Num = ? AND dDateTime = ?",
                    {person, bindDateTime(at)})
            .toInt();
    }
    QString m_persons;
};

// The date is spelled out in expected rows and messages below, so moving it means changing those
// too. It must also lie outside the sealed January, or the conversions would be refused.
const QDate kDelayToOvertimeDay(2026, 3, 2);
QDateTime at(const QDate& d, int h, int m) {
    return korva::platform::wallClock(d, QTime(h, m));
}

TEST_F(DelayTest, ListsTheLastValidSwipeInTheWindowPerDayAndCard) {
    // On 2 March card C1 has four swipes from 18:40 on. The latest two, 22:30 and 23:00, carry
    // flags 9 and 8, so 21:05 is the latest one that counts.
    day("P001", kDelayToOvertimeDay, "10");
    swipe("P001", at(kDelayToOvertimeDay, 18, 40));
    swipe("P001", at(kDelayToOvertimeDay, 21, 5));
    swipe("P001", at(kDelayToOvertimeDay, 17, 59), 0, "C2"); // before the window
    swipe("P001", at(kDelayToOvertimeDay, 22, 30), 9);       // voided
    swipe("P001", at(kDelayToOvertimeDay, 23, 0), 8);        // already overtime
    day("P001", kDelayToOvertimeDay.addDays(1), "11");
    swipe("P001", at(kDelayToOvertimeDay.addDays(2), 1, 0)); // the night's window runs into the next day
    day("P002", kDelayToOvertimeDay, "10");
    swipe("P002", at(kDelayToOvertimeDay, 19, 0), 0, "C7");
    swipe("P002", at(kDelayToOvertimeDay, 20, 0), 0, "C8"); // another card: a row of its own
    day("P003", kDelayToOvertimeDay, "12");                 // no overtime in this class
    swipe("P003", at(kDelayToOvertimeDay, 20, 0));
    day("P004", kDelayToOvertimeDay, "10"); // no department
    swipe("P004", at(kDelayToOvertimeDay, 20, 0));
    // The first date is the duty date and the second the swipe's own: 01:00 on 4 March belongs to
    // the night shift of 3 March.
    const std::vector<std::string> expected{
        "P001 2026-03-02 03-02 21:05 C1", "P001 2026-03-03 03-04 01:00 C1", "P002 2026-03-02 03-02 19:00 C7",
        "P002 2026-03-02 03-02 20:00 C8"};
    EXPECT_EQ(listed(kDelayToOvertimeDay, kDelayToOvertimeDay.addDays(1)), expected);
    // The range is matched against the duty date. Asking for 3 March alone still finds the night
    // swipe made on 4 March, and nothing else.
    EXPECT_EQ(listed(kDelayToOvertimeDay.addDays(1), kDelayToOvertimeDay.addDays(1)).size(), 1u);

    // load returns the number of rows, and page takes an offset counted from zero and a size.
    // Offset 1 of 4 rows skips the 21:05 swipe and leaves 3, so the first row here is the night
    // swipe.
    DelayCardList list;
    EXPECT_EQ(list.load(db(), m_persons, kDelayToOvertimeDay, kDelayToOvertimeDay.addDays(1)), 4);
    const platform::Recordset rs = list.page(1, 30);
    ASSERT_EQ(rs.RecordCount(), 3);
    // The cells run code, name, department, card, swipe, class name, duty date; the swipe shows
    // seconds here, unlike the strings of listed().
    EXPECT_EQ(DelayCells(rs.rows()[0]).join('|').toStdString(),
              "P001|P001名|总部|C1|2026-03-04 01:00:00|夜班|2026-03-03");
    EXPECT_EQ(list.load(db(), m_persons, kDelayToOvertimeDay.addDays(5), kDelayToOvertimeDay.addDays(6)),
              0); // a new load replaces the rows
    EXPECT_EQ(list.page(0, 30).RecordCount(), 0);
}

// A swipe on either bound of the window counts, one a second outside does not; the swipes read
// on a second connection (outside a transaction) or on the caller's give the same list.
TEST_F(DelayTest, WindowBoundsCountAndTheListIsTheSameInsideATransaction) {
    const QDate d = kDelayToOvertimeDay;
    day("P001", d, "10");
    swipe("P001", QDateTime(d, QTime(17, 59, 59)), 0, "C1");
    swipe("P001", QDateTime(d, QTime(18, 0, 0)), 0, "C1");
    // The closing bound is the class's dEndCTime of 23:59:00, not the overtime end of 22:00. A
    // swipe after 22:00 is therefore still listed; its hours are capped when they are worked out.
    swipe("P001", QDateTime(d, QTime(23, 59, 0)), 0, "C2");
    swipe("P001", QDateTime(d, QTime(23, 59, 1)), 0, "C3");
    day("P002", d, "11");
    // For the night class both swipes lie on the next calendar day, around the 03:00 bound that
    // bEndOver moves there: 03:00:00 counts, 03:00:01 does not.
    swipe("P002", QDateTime(d.addDays(1), QTime(3, 0, 0)), 0, "C4");
    swipe("P002", QDateTime(d.addDays(1), QTime(3, 0, 1)), 0, "C5");
    // A code stored with a trailing blank is looked up as stored.
    const QString padded = QStringLiteral("P005 ");
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm) "
              "VALUES (?, '钱五', '01', '101', 1, 1)",
              {padded});
    db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES (?)").arg(m_persons), {padded});
    day(padded, d, "10");
    swipe(padded, QDateTime(d, QTime(19, 0, 0)), 0, "C6");
    // The two blanks after P005 are the blank that belongs to the stored code and the separator. A
    // lookup that trimmed the code would lose this row or print one blank.
    const std::vector<std::string> expected{"P001 2026-03-02 03-02 18:00 C1", "P001 2026-03-02 03-02 23:59 C2",
                                            "P002 2026-03-02 03-03 03:00 C4", "P005  2026-03-02 03-02 19:00 C6"};
    EXPECT_EQ(listed(d, d), expected);
    platform::TransactionGuard tx(db());
    EXPECT_EQ(listed(d, d), expected);
}

// The list is ordered as the database orders codes and cards, not as our strings compare: a
// code past U+FFFF sorts before U+FF21 in UTF-16, after it by code point (SQLite's and a C
// collation's order); two cards swiped in one second keep the database's order too.
TEST_F(DelayTest, ListsCodesAndCardsInTheDatabasesOrder) {
    const QDate d = kDelayToOvertimeDay;
    // In UTF-16 the first code continues with the surrogate D83D, which is below FF21; in UTF-8 it
    // continues with F0, which is above the EF of U+FF21. The other three differ from P001 by
    // case, a trailing blank and a further digit, where collations disagree.
    const QStringList codes{QStringLiteral("P\U0001F600"), QStringLiteral("P\uFF21"), QStringLiteral("p001"),
                            QStringLiteral("P001 "), QStringLiteral("P0010")};
    for (const QString& code : codes) {
        db().exec(
            "INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm) "
            "VALUES (?, '某人', '01', '101', 1, 1)",
            {code});
        db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES (?)").arg(m_persons), {code});
        day(code, d, "10");
        swipe(code, QDateTime(d, QTime(19, 0)), 0, "c2");
    }
    // The swipes share one second, so the card alone decides their order. Compared byte by byte,
    // C10 comes before c1 and c2; a collation that ignores case puts c1 first.
    day("P001", d, "10");
    swipe("P001", QDateTime(d, QTime(19, 0)), 0, "c2");
    swipe("P001", QDateTime(d, QTime(19, 0)), 0, "C10");
    swipe("P001", QDateTime(d, QTime(19, 0)), 0, "c1");

    std::vector<std::string> expected;
    // The expected order is asked of the database instead of being written out, so the test holds
    // under whatever collation the connection uses.
    const platform::Recordset byDb = db().query(
        QStringLiteral(
            "SELECT p, c FROM (SELECT w.cPsn_Num AS p, o.vCardNo AS c FROM %1 w JOIN hr_tm_OriCardData o "
            "ON o.cPsn_Num = w.cPsn_Num) x ORDER BY p, c")
            .arg(m_persons));
    for (const QVariantList& r : byDb.rows())
        expected.push_back((r[0].toString() + " 2026-03-02 03-02 19:00 " + r[1].toString()).toStdString());
    // Five added codes with one swipe apiece and P001 with three make eight; this guards against
    // comparing two lists that are equal because both are short.
    ASSERT_EQ(expected.size(), 8u);
    EXPECT_EQ(listed(d, d), expected);
    DelayCardList list;
    ASSERT_EQ(list.load(db(), m_persons, d, d), 8);
    std::vector<std::string> paged;
    // Offsets 0, 3 and 6 give pages of 3, 3 and 2 rows. Joined they must equal the whole list, so
    // a row lost or repeated at a page border shows up.
    for (int offset = 0; offset < 8; offset += 3) {
        const platform::Recordset page = list.page(offset, 3);
        for (const QVariantList& r : page.rows())
            paged.push_back(
                (DelayCells(r)[DlCode] + " 2026-03-02 03-02 19:00 " + DelayCells(r)[DlCard]).toStdString());
    }
    EXPECT_EQ(paged, expected);
}

// Pure arithmetic, with no database behind it. From 18:00 to 20:45 is 165 minutes, or 2.75 hours;
// in units of 30 minutes that is 5.5 units, which gives 2.5 rounded down and 3.0 rounded up. A
// swipe at 23:50 is cut back to the end at 22:00, hence 4.0.
TEST(DelayHours, RunFromTheOvertimeBeginCappedAndRounded) {
    struct Case {
        const char* name;
        // These are times without a date, so one that is earlier than the begin is taken as the
        // next day's: with a begin of 22:00, a swipe at 01:00 is 3 hours in, not 21 hours before.
        QTime begin, end, swipe;
        // In order: whether to round, the unit in minutes, and the direction, 0 for down and 1 for
        // up. Left empty, it keeps the hours as they are.
        OvertimeRounding unit;
        double hours;
    } cases[] = {
        {"plain", {18, 0}, {22, 0}, {20, 45}, {}, 2.75},
        {"down by 30", {18, 0}, {22, 0}, {20, 45}, {true, 30, 0}, 2.5},
        {"up by 30", {18, 0}, {22, 0}, {20, 45}, {true, 30, 1}, 3.0},
        {"an exact multiple stays up", {18, 0}, {22, 0}, {21, 0}, {true, 30, 1}, 3.0},
        {"capped at the window", {18, 0}, {22, 0}, {23, 50}, {}, 4.0},
        {"across midnight", {22, 0}, {2, 0}, {1, 0}, {}, 3.0},
        {"seconds after midnight", {22, 0}, {2, 0}, {1, 0, 30}, {}, 3.0},
        {"at the begin", {18, 0}, {22, 0}, {18, 0}, {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison allows for floating-point noise and no more, so the 30 seconds in
        // 01:00:30 must be dropped before the division; kept, they would give about 3.008.
        EXPECT_DOUBLE_EQ(DelayOvertimeHours(c.begin, c.end, c.swipe, c.unit), c.hours);
    }
}

// Follows three conversions made in one call and then checks the records, the flags and a second
// attempt. The swipes around the picked ones are there to show which of them a conversion uses up.
TEST_F(DelayTest, ConversionWritesTypeSixAndConsumesTheSwipes) {
    day("P001", kDelayToOvertimeDay, "10");
    swipe("P001", at(kDelayToOvertimeDay, 18, 30));
    swipe("P001", at(kDelayToOvertimeDay, 19, 0), 9);
    swipe("P001", at(kDelayToOvertimeDay, 20, 45));
    swipe("P001", at(kDelayToOvertimeDay, 17, 30));
    day("P002", kDelayToOvertimeDay, "11");
    swipe("P002", at(kDelayToOvertimeDay, 22, 30));
    swipe("P002", at(kDelayToOvertimeDay.addDays(1), 1, 0));
    day("P003", kDelayToOvertimeDay, "10");
    swipe("P003", at(kDelayToOvertimeDay, 18, 0));
    // Someone else's odd record is none of this conversion's business.
    db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, iComputeType, nOverTimeHours) VALUES "
              "('P004', ?, 6, -1)",
              {bindDate(kDelayToOvertimeDay)});

    DelayToOvertimeRequest req;
    // The duty date has to be given with the swipe: P002's swipe falls on 3 March but belongs to
    // the shift of 2 March.
    req.picks = {{"P001", at(kDelayToOvertimeDay, 20, 45), kDelayToOvertimeDay},
                 {"P002", at(kDelayToOvertimeDay.addDays(1), 1, 0), kDelayToOvertimeDay},
                 {"P003", at(kDelayToOvertimeDay, 18, 0), kDelayToOvertimeDay}};
    req.type = "02";
    // The quote has to arrive in vReason exactly as typed.
    req.reason = "赶工'期";
    const DelayToOvertimeResult r = ConvertDelaysToOvertime(db(), req);
    ASSERT_TRUE(r.ok) << r.message.toStdString() << r.reason.toStdString();
    EXPECT_EQ(r.written, 2); // P003's swipe at the begin is worth nothing
    const platform::Recordset rs = db().query(
        "SELECT cPsn_Num, nOverTimeHours, nManHours, vJbCode, dDutyTime, dOffTime, bOverDate, bOverDate2, "
        "dOvStartCard, dOvEndCard, vCardTime, vReason, dJbDate FROM hr_tm_OverTimeResult WHERE iComputeType "
        "= 6 AND "
        "cPsn_Num <> 'P004' ORDER BY cPsn_Num");
    ASSERT_EQ(rs.RecordCount(), 2);
    EXPECT_DOUBLE_EQ(rs.at(0, 1).toDouble(), 2.75);
    EXPECT_DOUBLE_EQ(rs.at(0, 2).toDouble(), 0);
    EXPECT_EQ(rs.at(0, 3).toString(), "02");
    EXPECT_EQ(rs.at(0, 4).toString(), "18:00:00");
    // Columns 6 and 7 say whether the begin and the end of the overtime fall on the next day. The
    // evening record has 0 and 0; the night one, from 22:00 past midnight, has 0 and 1.
    EXPECT_EQ(rs.at(0, 6).toInt(), 0);
    EXPECT_EQ(rs.at(0, 7).toInt(), 0);
    // The start card is the begin of the overtime window, not the earlier swipe at 18:30. The end
    // card and vCardTime both hold the picked swipe.
    EXPECT_EQ(platform::dateTimeFromDb(rs.at(0, 8)), at(kDelayToOvertimeDay, 18, 0));
    EXPECT_EQ(platform::dateTimeFromDb(rs.at(0, 9)), at(kDelayToOvertimeDay, 20, 45));
    EXPECT_EQ(platform::dateTimeFromDb(rs.at(0, 10)), at(kDelayToOvertimeDay, 20, 45));
    EXPECT_EQ(rs.at(0, 11).toString(), "赶工'期");
    EXPECT_DOUBLE_EQ(rs.at(1, 1).toDouble(), 3.0);
    EXPECT_EQ(rs.at(1, 6).toInt(), 0);
    EXPECT_EQ(rs.at(1, 7).toInt(), 1);
    EXPECT_EQ(platform::dateFromDb(rs.at(1, 12)), kDelayToOvertimeDay);

    // The conversion marks the open swipes in the window of that day, not just the picked one, so
    // 18:30 turns to 8 as well. The voided 19:00 keeps its 9, and 17:30, before the window, stays
    // open.
    EXPECT_EQ(flag("P001", at(kDelayToOvertimeDay, 18, 30)), 8);
    EXPECT_EQ(flag("P001", at(kDelayToOvertimeDay, 19, 0)), 9);
    EXPECT_EQ(flag("P001", at(kDelayToOvertimeDay, 20, 45)), 8);
    EXPECT_EQ(flag("P001", at(kDelayToOvertimeDay, 17, 30)), 0);
    EXPECT_EQ(flag("P002", at(kDelayToOvertimeDay, 22, 30)), 8);
    EXPECT_EQ(flag("P002", at(kDelayToOvertimeDay.addDays(1), 1, 0)), 8);
    // No record was written for this swipe, yet it is marked as used and so does not come back to
    // the list with zero hours.
    EXPECT_EQ(flag("P003", at(kDelayToOvertimeDay, 18, 0)), 8);
    EXPECT_DOUBLE_EQ(
        db().scalar("SELECT nOverTimeHours FROM hr_tm_OverTimeResult WHERE cPsn_Num = 'P004'").toDouble(),
        -1);
    EXPECT_TRUE(listed(kDelayToOvertimeDay, kDelayToOvertimeDay).empty());

    // A second conversion of a day, and a day twice in one call, are refused and write nothing.
    swipe("P001", at(kDelayToOvertimeDay, 21, 30));
    // The new swipe has flag 0 and would be listed, so the refusal rests on the type 6 record
    // already stored for that person and day.
    const DelayToOvertimeResult again =
        ConvertDelaysToOvertime(db(), {{{"P001", at(kDelayToOvertimeDay, 21, 30), kDelayToOvertimeDay}}, "02"});
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message.toStdString(),
              "人员P001在2026-03-02已经有延时下班转加班的记录，不能重复转加班！");
    EXPECT_EQ(flag("P001", at(kDelayToOvertimeDay, 21, 30)), 0);
    day("P001", kDelayToOvertimeDay.addDays(3), "10");
    swipe("P001", at(kDelayToOvertimeDay.addDays(3), 19, 0));
    swipe("P001", at(kDelayToOvertimeDay.addDays(3), 20, 0), 0, "C2");
    // The picks are on two cards, so both could stand in the list as rows of their own, but they
    // share one person and day. The call fails as a whole, and the first pick keeps flag 0.
    const DelayToOvertimeResult twice =
        ConvertDelaysToOvertime(db(), {{{"P001", at(kDelayToOvertimeDay.addDays(3), 19, 0), kDelayToOvertimeDay.addDays(3)},
                                        {"P001", at(kDelayToOvertimeDay.addDays(3), 20, 0), kDelayToOvertimeDay.addDays(3)}},
                                       "02"});
    EXPECT_FALSE(twice.ok);
    EXPECT_EQ(flag("P001", at(kDelayToOvertimeDay.addDays(3), 19, 0)), 0);
}

TEST_F(DelayTest, ConversionRoundsByTheUnitAndRefusesAClassGone) {
    // This row supplies the rounding the conversion applies: 30-minute units, upwards. The 165
    // minutes from 18:00 to 20:45 become 180, so 3.0 hours are stored in place of 2.75.
    db().exec("UPDATE hr_tm_timeunit SET bUseMinValue = 1, nMinValue = 30, iMethod = 1 WHERE iCode = 4");
    day("P001", kDelayToOvertimeDay, "10");
    swipe("P001", at(kDelayToOvertimeDay, 20, 45));
    day("P002", kDelayToOvertimeDay, "10");
    swipe("P002", at(kDelayToOvertimeDay, 19, 0));
    ASSERT_TRUE(ConvertDelaysToOvertime(db(), {{{"P001", at(kDelayToOvertimeDay, 20, 45), kDelayToOvertimeDay}}, "02"}).ok);
    EXPECT_DOUBLE_EQ(
        db().scalar("SELECT nOverTimeHours FROM hr_tm_OverTimeResult WHERE cPsn_Num = 'P001'").toDouble(),
        3.0);
    // The type is found through the person's day result and the overtime code of its class, so
    // this has to be asked before the class is deleted below.
    EXPECT_EQ(DelayOvertimeType(db(), "P002", kDelayToOvertimeDay), "02");

    // The day result still names class 10 after this. The conversion has to read the class itself
    // when it writes, because it may have gone since the list was loaded.
    db().exec("DELETE FROM hr_tm_DutyBasic WHERE cDutyCode = '10'");
    const DelayToOvertimeResult r = ConvertDelaysToOvertime(db(), {{{"P002", at(kDelayToOvertimeDay, 19, 0), kDelayToOvertimeDay}}, "02"});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "人员P002在2026-03-02的班次已经不存在或者没有加班时间，不能转加班！");
    EXPECT_EQ(flag("P002", at(kDelayToOvertimeDay, 19, 0)), 0);
    EXPECT_FALSE(ConvertDelaysToOvertime(db(), {{{"P002", at(kDelayToOvertimeDay, 19, 0), kDelayToOvertimeDay}}, ""}).ok);
}

// The list refuses a sealed day before the dialog opens; the period may be sealed while it is open.
TEST_F(DelayTest, ConversionRefusesASealedDayItself) {
    const QDate sealed(2026, 1, 30); // January is sealed
    day("P001", kDelayToOvertimeDay, "10");
    swipe("P001", at(kDelayToOvertimeDay, 20, 0));
    day("P002", sealed, "10");
    swipe("P002", at(sealed, 20, 0));
    const DelayToOvertimeResult r = ConvertDelaysToOvertime(
        db(), {{{"P001", at(kDelayToOvertimeDay, 20, 0), kDelayToOvertimeDay}, {"P002", at(sealed, 20, 0), sealed}},
               "02"});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "该数据已经被封存不能进行业务操作！");
    // The pick on the open day comes first in the request and would be accepted alone; one sealed
    // day turns down the whole call, leaving no record and no used swipe.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_tm_OverTimeResult").toInt(), 0);
    EXPECT_EQ(flag("P001", at(kDelayToOvertimeDay, 20, 0)), 0);
    EXPECT_EQ(flag("P002", at(sealed, 20, 0)), 0);
}

TEST_F(DelayTest, SurplusOvertimeLaysOutEachComputeType) {
    // Codes are keys as stored: " P001" is a person of its own; a blank is none, a repeat once.
    const QString padded =
        SavePickedPersons(db(), {"P001", " P001", "", "a'b", "P001 ", "中文", " P001", "中文"});
    // The query has no ORDER BY, so the codes are sorted here before comparing. Of eight inputs
    // the blank is dropped and two repeats fall away, which leaves five.
    QStringList stored;
    const auto rs = db().query(QStringLiteral("SELECT cPsn_num FROM %1").arg(padded));
    for (const QVariantList& r : rs.rows())
        stored << r[0].toString();
    stored.sort();
    EXPECT_EQ(stored, (QStringList{" P001", "P001", "P001 ", "a'b", "中文"}));
    const QString persons = SavePickedPersons(db(), {"P001", "P002", "P001", ""});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(persons)).toInt(), 2);
    struct Case {
        int type;
        // Expected nOverTimeHours and nManHours for an entry of 2.5 hours: type 2 fills both,
        // types 3 and 5 just the second, and type 4 neither.
        double hours, man;
        const char* dutyTime;
        // Whether nMaxDelay receives the entry's dblDelay or stays null; of the four types, type 3
        // stores it.
        bool allowances;
    } cases[] = {{2, 2.5, 2.5, "19:00:00", false},
                 {3, 0, 2.5, "18:30:00", true},
                 {4, 0, 0, "19:00:00", false},
                 {5, 0, 2.5, "19:00:00", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The persons and the date are the same in each round, so rows left from the round before
        // would spoil the count of two.
        db().exec("DELETE FROM hr_tm_OverTimeResult");
        host::SurplusOvertimeEntry e;
        e.blnOkPress = true;
        e.iComputeType = c.type;
        e.dblTime = 2.5;
        e.strDate = "2026/03/03";
        // The entry carries the type by name; the stored code 02 comes from the row SetUp added
        // under that name.
        e.strTypeName = "延时加班";
        e.strReason = "it's";
        // The on and off times lie half an hour before strSCTime and strECTime, so dDutyTime shows
        // which pair was used: 18:30 for type 3 and 19:00 for the others. dBeginTime is 19:00 for
        // all four.
        e.strOnTime = "18:30:00";
        e.strOffTime = "21:00:00";
        e.strSCTime = "19:00:00";
        e.strECTime = "21:30:00";
        e.dblDelay = 10;
        const SurplusOvertimeWrite w = WriteSurplusOvertime(db(), persons, e);
        ASSERT_TRUE(w.ok) << w.message.toStdString() << w.reason.toStdString();
        EXPECT_EQ(w.written, 2);
        EXPECT_EQ(w.date, QDate(2026, 3, 3));
        const platform::Recordset rs = db().query(
            "SELECT nOverTimeHours, nManHours, dDutyTime, dBeginTime, nMaxDelay, vJbCode, iComputeType FROM "
            "hr_tm_OverTimeResult ORDER BY cPsn_Num");
        ASSERT_EQ(rs.RecordCount(), 2);
        EXPECT_DOUBLE_EQ(rs.at(0, 0).toDouble(), c.hours);
        EXPECT_DOUBLE_EQ(rs.at(0, 1).toDouble(), c.man);
        EXPECT_EQ(rs.at(0, 2).toString().toStdString(), c.dutyTime);
        EXPECT_EQ(rs.at(0, 3).toString(), "19:00:00");
        EXPECT_EQ(rs.at(0, 4).isNull(), !c.allowances);
        EXPECT_EQ(rs.at(0, 5).toString(), "02");
        EXPECT_EQ(rs.at(0, 6).toInt(), c.type);
    }
}

} // namespace

namespace {

// Another clerk saves an overtime window of one of the persons while the surplus entry, already
// accepted by the dialog, is written: the write tests the window again and writes nothing.
TEST_F(DelayTest, SurplusOvertimeTestsAWindowSavedMeanwhile) {
    host::SurplusOvertimeEntry e;
    e.blnOkPress = true;
    e.iComputeType = 2;
    e.dblTime = 2;
    e.strDate = "2026/03/03";
    e.strTypeName = "延时加班";
    e.strSCTime = "19:00:00";
    e.strECTime = "21:00:00";
    const QString persons = SavePickedPersons(db(), {"P001", "P002"});
    {
        // The other connection takes the writer lock before its insert, so a writer asking for the
        // same lock has to wait for it. Its window, 20:30 to 21:30, overlaps the entry's 19:00 to
        // 21:00 by half an hour, and for P002 alone.
        test::OtherClerk other(db().connectionString(), [](platform::Connection& o) {
            platform::lockForWriter(o, QLatin1String(platform::kShiftsAndOvertimeLock));
            o.exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
                   "nOverTimeHours, dDutyTime, bOverDate, dOffTime, bOverDate2, dBeginTime, dEndTime) VALUES "
                   "('P002', '2026-03-03', '02', 2, 1, 1, '20:30:00', 0, '21:30:00', 0, '20:30:00', "
                   "'21:30:00')");
        });
        ASSERT_TRUE(other.ran());
        const SurplusOvertimeWrite w = WriteSurplusOvertime(db(), persons, e);
        EXPECT_FALSE(w.ok);
        EXPECT_EQ(w.message.toStdString(), "与已存在的加班业务信息有冲突！");
        // P001 has no conflict, but the entry is written for both persons or for neither.
        EXPECT_EQ(w.written, 0);
        EXPECT_TRUE(other.finish());
    }
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_tm_OverTimeResult").toInt(), 1);
    // Without it the same entry is written for both.
    db().exec("DELETE FROM hr_tm_OverTimeResult");
    // The unchanged entry now goes through, so the refusal above came from the other clerk's row
    // and not from the entry.
    EXPECT_EQ(WriteSurplusOvertime(db(), persons, e).written, 2);
}

// Two clerks convert the same late swipe at once: the first one's conversion is held open while
// the second starts; once it commits, the second is refused as a clerk coming after it would be.
TEST_F(DelayTest, TwoClerksConvertingOneSwipeStoreOneRecord) {
    day("P001", kDelayToOvertimeDay, "10");
    swipe("P001", at(kDelayToOvertimeDay, 20, 45));
    const DelayToOvertimeRequest req{{{"P001", at(kDelayToOvertimeDay, 20, 45), kDelayToOvertimeDay}}, "02"};
    // The other clerk's callback fills first and reads req by reference, so these have to be
    // declared outside the block and outlive it.
    DelayToOvertimeResult first;
    DelayToOvertimeResult second;
    {
        test::OtherClerk other(db().connectionString(),
                               [&](platform::Connection& o) { first = ConvertDelaysToOvertime(o, req); });
        // The first conversion must have run before the second starts; otherwise either one could
        // win and the checks below would be left to chance.
        ASSERT_TRUE(other.ran());
        second = ConvertDelaysToOvertime(db(), req);
        EXPECT_TRUE(other.finish());
    }
    EXPECT_TRUE(first.ok) << first.message.toStdString() << first.reason.toStdString();
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.message.toStdString(), "人员P001在2026-03-02已经有延时下班转加班的记录，不能重复转加班！");
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_tm_OverTimeResult WHERE iComputeType = 6").toInt(), 1);
    // 18:00 to 20:45 counted once is 2.75 hours: the refused call neither added a record nor
    // changed the hours of the first.
    EXPECT_DOUBLE_EQ(db().scalar("SELECT nOverTimeHours FROM hr_tm_OverTimeResult").toDouble(), 2.75);
}

} // namespace
