/*
 * Checks how runs of card numbers are built and handed out to a list of persons. The first test
 * needs no database: it checks a pattern and count, then the first and last number they produce.
 * The fixture tests run AssignCardNumbers on five persons with scripted overwrite answers, and
 * compare the questions asked, the result and the stored cards.
 */
#include "platform/data/Connection.h"
#include "staff/CardNumbers.h"
#include "staff/PersonRegister.h"
#include "support/KorvaFixture.h"
#include <deque>

using namespace korva::staff;
using korva::test::KorvaFixture;

// The middle part is widened to the digits of the last number: "5" with 20 cards runs from 5 to
// 24, hence K05X. The last number is start + count - 1, so 999999990 allows 10 cards but not 11.
// The length limit covers all three parts: 10 + 1 + 9 = 20 passes, and one more digit is refused.
TEST(CardNumbers, RunsArePaddedChecksAndWidened) {
    struct Case {
        CardPattern pattern;
        int count;
        QString message, first, last;
    } cases[] = {
        {{"", "0001", "A"}, 3, "", "0001A", "0003A"},
        {{"", "9", ""}, 12, "", "09", "20"},
        {{"K", "5", "X"}, 20, "", "K05X", "K24X"},
        {{"", "999999990", ""}, 10, "", "999999990", "999999999"},
        {{"", "999999990", ""}, 11, "卡号的中间部分超过了最大值999999999，请重新输入！", "", ""},
        {{"", " ", ""}, 1, "卡号的中间部分没有输入，请输入后重试！", "", ""},
        {{"", "1a", ""}, 1, "卡号的中间部分只能是数字，请重新输入！", "", ""},
        {{"ABCDEFGHIJ", "1", "KLMNOPQRS"}, 1, "", "ABCDEFGHIJ1KLMNOPQRS", "ABCDEFGHIJ1KLMNOPQRS"},
        {{"ABCDEFGHIJ", "01", "KLMNOPQRS"}, 1, "卡号的总长度不能超过20位，请重新输入！", "", ""},
        {{"A B", "1", ""}, 1, "卡号含有非法字符,请重新填写卡号！", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.pattern.head + "|" + c.pattern.middle + "|" + c.pattern.tail).toStdString());
        EXPECT_EQ(CheckCardRun(c.pattern, c.count).toStdString(), c.message.toStdString());
        // Only an accepted pattern has numbers to compare.
        if (c.message.isEmpty()) {
            EXPECT_EQ(CardNumberAt(c.pattern, c.count, 0), c.first);
            EXPECT_EQ(CardNumberAt(c.pattern, c.count, c.count - 1), c.last);
        }
    }
    const auto range = WidenMiddle("9", 12);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->start, "09");
    EXPECT_EQ(range->end, "20");
}

class CardRunTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from there, so the database may not be
        // ready.
        if (HasFatalFailure())
            return;
        db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, rCheckInFlag, vCardNo) VALUES "
                  "('A', '甲', 1, NULL), ('B', '乙', 1, 'OLD2'), ('C', '丙', 1, 'old3'), ('D', '丁', 1, NULL), "
                  "('E', '戊', 1, 'X9')");
    }
    QString card(const QString& p) {
        return db().scalar("SELECT vCardNo FROM hr_hi_person WHERE cPsn_Num = ?", {p}).toString();
    }
    // Answers are used up in order. Once they run out the reply is Cancel, so an unexpected
    // question ends the run and shows up in asked.
    CardRunResult runWith(const QStringList& persons, const CardPattern& pattern, std::deque<Overwrite> answers) {
        asked.clear();
        return AssignCardNumbers(db(), persons, pattern, [&](const QString& q) {
            asked << q;
            if (answers.empty())
                return Overwrite::Cancel;
            const Overwrite a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    QStringList asked;
};

TEST_F(CardRunTest, OverwriteAnswers) {
    // 是 for 乙, 否 for 丙: 甲 and 丁 have no card and ask nothing.
    auto r = runWith({"A", "B", "C", "D", "NOBODY"}, {"", "01", "A"}, {Overwrite::Yes, Overwrite::No});
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(asked, (QStringList{"乙（B）已有卡号，是否覆盖？", "丙（C）已有卡号，是否覆盖？"}));
    EXPECT_EQ(card("A"), "01A");
    EXPECT_EQ(card("B"), "02A");
    EXPECT_EQ(card("C"), "old3");
    // Numbers follow the position in the list: 丙 uses up 03A although it is not written, so 丁 gets
    // 04A.
    EXPECT_EQ(card("D"), "04A");
    EXPECT_EQ(r.written, 3);

    // Holding this very number (in another case) asks nothing and decides nothing for the rest.
    db().exec("UPDATE hr_hi_person SET vCardNo = 'k01' WHERE cPsn_Num = 'A'");
    // NoAll is the answer to 乙, not to 甲, who is passed over silently and still gets the new
    // spelling K01.
    r = runWith({"A", "B", "C"}, {"K", "01", ""}, {Overwrite::NoAll});
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(asked, QStringList{"乙（B）已有卡号，是否覆盖？"});
    EXPECT_EQ(card("A"), "K01");
    EXPECT_EQ(card("B"), "02A");
    EXPECT_EQ(card("C"), "old3"); // 全否 skips the rest

    // 全是 overwrites the rest without asking.
    r = runWith({"B", "C", "E"}, {"Z", "7", ""}, {Overwrite::YesAll});
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(card("C"), "Z8");
    EXPECT_EQ(card("E"), "Z9");

    // 取消 ends the run at once.
    r = runWith({"B", "C"}, {"Q", "1", ""}, {Overwrite::Cancel});
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(card("B"), "Z7");
}

TEST_F(CardRunTest, StopsAtACardOfAnotherPersonKeepingThoseBefore) {
    // The third number, 03, is 戊's (compared without regard to case or blanks).
    db().exec("UPDATE hr_hi_person SET vCardNo = ' n03' WHERE cPsn_Num = 'E'");
    // 乙 already holds OLD2, yet no question comes up: the number taken by 戊 stops the run first.
    const auto r = runWith({"A", "D", "B"}, {"N", "01", ""}, {});
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(r.message.toStdString(), "卡号N03 已分配给戊，分配没有完成！");
    EXPECT_EQ(card("A"), "N01");
    EXPECT_EQ(card("D"), "N02");
    EXPECT_EQ(card("B"), "OLD2");
    EXPECT_TRUE(asked.isEmpty());
}
