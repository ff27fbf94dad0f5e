/*
 * Runs SwipeRepository against a test database: reads by person, day span and flag, then flagging,
 * deleting and the reason list. SetUp stores seven swipes through the repository itself, and the
 * expected rows and counts below are worked out from that set, so adding a row there changes
 * several tests. Two helpers give March 2026 moments in the two time types a row uses, and another
 * turns rows into short strings so that a whole result can be compared at once.
 */
#include "platform/data/DbError.h"
#include "support/KorvaFixture.h"
#include "timeclock/SwipeRepository.h"
#include "platform/data/DateBinding.h"

using namespace korva::timeclock;
using korva::test::KorvaFixture;

namespace {

using korva::procedures::Instant;

// The manual argument also decides bEffect: a hand swipe gets 0, a card swipe 1.
RawSwipe swipe(const QString& person, const QString& card, Instant at, int flag = 0, int manual = 0) {
    RawSwipe s;
    s.cPsn_Num = person;
    s.vCardNo = card;
    s.dDateTime = at;
    s.iFlag = flag;
    s.bManual = manual;
    s.bEffect = manual ? 0 : 1;
    return s;
}

QDateTime marchAt(int day, int h, int m, int s = 0) {
    return korva::platform::wallClock(QDate(2026, 3, day), QTime(h, m, s));
}
// The clock time is passed as seconds after midnight: 08:01 gives 8 * 3600 + 1 * 60 = 28860.
Instant wall(int day, int h, int m, int s = 0) {
    return korva::procedures::instantOf(QDate(2026, 3, day), h * 3600 + m * 60 + s);
}

// From "2026-03-01 08:00:00" the cut mid(8, 8) keeps "01 08:00", the day and the minute. Seconds
// are lost, so 23:59:59 shows as 23:59.
QStringList lines(const std::vector<RawSwipe>& rows) {
    QStringList out;
    for (const RawSwipe& s : rows)
        out << s.cPsn_Num + " " + korva::procedures::instantText(s.dDateTime).mid(8, 8) + " " +
                   QString::number(s.iFlag);
    return out;
}

} // namespace

class SwipeRepositoryTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A fatal failure in the base SetUp ends that function alone; without this return the
        // inserts would still run.
        if (HasFatalFailure())
            return;
        SwipeRepository repo(db());
        // The one hand swipe fills the operator, server time, remark and reason columns. Its
        // remark mixes a Chinese character with an apostrophe, which would break a statement that
        // pasted the text in unescaped.
        RawSwipe hand = swipe("000002", "C2", wall(2, 8, 1), 0, 1);
        hand.cOptPsn_Num = "demo";
        hand.dSysTime = marchAt(2, 9, 0);
        hand.vRemark = "补 O'Neil";
        hand.vReason = "01";
        // Midnight of 2 March and 23:59:59 of 3 March are the first and last second of a two-day
        // span, and midnight of 4 March lies just past it. The return value is the number of rows
        // stored.
        ASSERT_EQ(repo.insert({swipe("000001", "C1", wall(1, 8, 0)), swipe("000001", "C1", wall(1, 17, 30)),
                               swipe("000001", "C1", wall(2, 0, 0)),
                               swipe("000001", "C1", wall(3, 23, 59, 59)),
                               swipe("000001", "C1", wall(4, 0, 0), SwipeVoided),
                               swipe("000001", "C1", wall(3, 18, 0), SwipeConsumed), hand}),
                  7);
    }
};

// An empty query returns six of the seven rows: voided swipes stay out unless asked for, while
// consumed ones are in unless refused.
TEST_F(SwipeRepositoryTest, ReadsByPersonsDaysAndFlags) {
    SwipeRepository repo(db());
    struct Case {
        const char* name;
        SwipeQuery q;
        QStringList expected;
    } cases[] = {
        {"every valid swipe in person and time order",
         {},
         {"000001 01 08:00 0", "000001 01 17:30 0", "000001 02 00:00 0", "000001 03 18:00 8",
          "000001 03 23:59 0", "000002 02 08:01 0"}},
        {"days are whole, both ends included",
         {{"000001"}, {}, QDate(2026, 3, 2), QDate(2026, 3, 3)},
         {"000001 02 00:00 0", "000001 03 18:00 8", "000001 03 23:59 0"}},
        {"voided swipes on request",
         {{"000001"}, {}, QDate(2026, 3, 4), QDate(2026, 3, 4), true},
         {"000001 04 00:00 9"}},
        {"consumed swipes left out on request",
         {{"000001"}, {}, QDate(2026, 3, 3), QDate(2026, 3, 3), false, false},
         {"000001 03 23:59 0"}},
        {"unknown person", {{"000009"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines(repo.read(c.q)).join(" | ").toStdString(), c.expected.join(" | ").toStdString());
    }

    // A hand swipe comes back with every column as written.
    const auto hand = repo.read({{"000002"}});
    ASSERT_EQ(hand.size(), 1u);
    EXPECT_EQ(hand[0].bManual, 1);
    EXPECT_EQ(hand[0].bEffect, 0);
    EXPECT_EQ(hand[0].cOptPsn_Num, "demo");
    EXPECT_EQ(hand[0].vRemark, "补 O'Neil");
    EXPECT_EQ(hand[0].vReason, "01");
    EXPECT_EQ(hand[0].dSysTime, marchAt(2, 9, 0));
    EXPECT_EQ(ManualText(hand[0].bManual), "手工维护");
    EXPECT_EQ(ManualText(0), "原始数据");
    EXPECT_EQ(FlagText(SwipeConsumed), "有效");
    EXPECT_EQ(FlagText(SwipeVoided), "作废");
    // The person counts as well as card and moment: the same card and time under another person is
    // not found.
    EXPECT_TRUE(repo.exists("C2", wall(2, 8, 1), "000002"));
    EXPECT_FALSE(repo.exists("C2", wall(2, 8, 1), "000001"));
}

TEST_F(SwipeRepositoryTest, ManyPersonsGoThroughAWorkTable) {
    // A missing bManual reads as 0, a row inserted without iFlag as 0.
    db().exec("INSERT INTO hr_tm_OriCardData (cPsn_Num, vCardNo, dDateTime, bManual) VALUES ('000700', 'C7', "
              "'2026-03-05 07:00:00', NULL)");
    // 800 numbers from 000001 to 000800 go into one query, and 000700, the row just inserted, is
    // among them.
    QStringList persons;
    for (int i = 1; i <= 800; ++i)
        persons << QString::number(i).rightJustified(6, '0');
    SwipeRepository repo(db());
    const auto rows = repo.read({persons, {}, QDate(2026, 3, 5), QDate(2026, 3, 5)});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].bManual, 0);
    EXPECT_EQ(rows[0].iFlag, 0);
    // Without days the count is five unvoided swipes of 000001, one of 000002 and one of 000700.
    EXPECT_EQ(repo.read({persons}).size(), 7u);
}

TEST_F(SwipeRepositoryTest, FlagAndDeleteAreAllOrNothing) {
    SwipeRepository repo(db());
    QList<qint64> ids;
    for (const RawSwipe& s : repo.read({{"000001"}, {}, QDate(2026, 3, 1), QDate(2026, 3, 1)}))
        ids << s.uRecordId;
    ASSERT_EQ(ids.size(), 2);
    // No row has the id 999999, so the call returns -1 and the two real rows keep their flag; with
    // real ids alone it returns the number changed.
    EXPECT_EQ(repo.setFlag(ids + QList<qint64>{999999}, SwipeVoided, "demo", marchAt(5, 10, 0)), -1);
    EXPECT_EQ(repo.byId(ids[0]).iFlag, 0);
    EXPECT_EQ(repo.setFlag(ids, SwipeVoided, "demo", marchAt(5, 10, 0)), 2);
    const RawSwipe voided = repo.byId(ids[1]);
    EXPECT_EQ(voided.iFlag, SwipeVoided);
    EXPECT_EQ(voided.cOptPsn_Num, "demo");
    EXPECT_EQ(voided.dSysTime, marchAt(5, 10, 0));

    EXPECT_EQ(repo.remove({ids[0], 999999}), -1);
    EXPECT_EQ(repo.byId(ids[0]).uRecordId, ids[0]);
    EXPECT_EQ(repo.remove(ids), 2);
    // byId answers a missing row with a uRecordId of 0.
    EXPECT_EQ(repo.byId(ids[0]).uRecordId, 0);
}

TEST_F(SwipeRepositoryTest, OneReasonList) {
    const auto reasons = LoadSwipeReasons(db());
    ASSERT_FALSE(reasons.empty());
    EXPECT_EQ(reasons.front().code, "01");
    EXPECT_EQ(reasons.front().description, "忘记刷卡");
}
