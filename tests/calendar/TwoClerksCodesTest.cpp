// Two clerks storing the same new code, name or number at once: the first one's write is held
// open while the second tests the code free; once the first commits, the second is refused as a
// clerk coming after it is, and no second row is stored.
#include "calendar/RestDays.h"
#include "categories/CategoryStore.h"
#include "platform/data/WriterLock.h"
#include "shifts/ClassTeams.h"
#include "shifts/DutySave.h"
#include "staff/CardNumbers.h"
#include "support/KorvaFixture.h"
#include "support/OtherClerk.h"
#include "units_rules/Segments.h"
#include <functional>

namespace korva::test {
namespace {

// Builds one period from "HH:mm:ss" texts, with fixed values for the remaining fields. The shift
// case passes 08:00 to 12:00 as working time and 07:00 to 12:30 as the swipe window around it.
shifts::PeriodInput frameOf(const char* on, const char* off, const char* begin, const char* end) {
    const auto t = [](const char* s) { return QTime::fromString(QString::fromLatin1(s), "HH:mm:ss"); };
    shifts::PeriodInput p;
    p.onTime = t(on);
    p.onIndex = 1;
    p.offTime = t(off);
    p.offIndex = 1;
    p.swipeBegin = t(begin);
    p.swipeEnd = t(end);
    p.noSwipe = "1";
    p.oneSwipe = "0.5";
    p.maxLate = "30";
    p.lateTime = "0.5";
    p.maxQuit = "20";
    p.quitTime = "0.75";
    return p;
}

// Seeds what the writes refer to, so that the taken code, name or number is the one reason left
// for a refusal.
class TwoClerksCodesTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The shift case files its new shift under this category, with the key "r01".
        db().exec("INSERT INTO hr_tm_DutyType (cCode, vName) VALUES ('01', '常规')");
        // The team case refers to this shift by its name, so it must exist together with its
        // period below.
        db().exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, ManHours, bDisplayFlag, dStartCTime, "
                  "bStartOver, dEndCTime, bEndOver) VALUES ('D9', '常日', 8, 1, '07:00:00', 0, '18:00:00', 0)");
        db().exec("INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
                  "dBeginTime, dEndTime) VALUES ('D9', 1, '08:00:00', 0, '17:00:00', 0, '07:00:00', '18:00:00')");
        // The first clerk gives card number K1 to A, and the second then tries to give the same
        // number to B.
        db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, rCheckInFlag) VALUES ('A', '甲', 1), "
                  "('B', '乙', 1)");
    }
    // The statements contain Chinese names, so the text has to be read as UTF-8.
    int count(const char* sql) { return db().scalar(QString::fromUtf8(sql)).toInt(); }
};

TEST_F(TwoClerksCodesTest, TheSecondClerkIsToldTheCodeIsTaken) {
    // SaveRestType reports a refusal through a message box, so its text is taken from the last
    // prompt; the other writes return theirs.
    const auto shown = [this](bool saved) {
        return saved ? QStringLiteral("saved") : m_msg.lastPrompt();
    };
    struct Case {
        const char* name;
        // Plain SQL, so the row gets in without the checks that the second clerk's call goes
        // through.
        const char* first; // the first clerk's row, written under the codes' lock
        // Returns "saved" or the text of the refusal, which makes the results of all cases
        // comparable.
        std::function<QString()> write;
        // Where a case has both a code and a name, either one counts, so a second row sharing just
        // one of them is noticed.
        const char* stored; // counts the rows of the code
        const char* taken;  // in what a later clerk is told
    } cases[] = {
        {"考勤类别", "INSERT INTO hr_tm_DutyType (cCode, vName) VALUES ('05', '外勤')",
         [] {
             categories::CategoryEdit e;
             e.kind = categories::KindDuty;
             e.mode = 1;
             e.code = "05";
             e.name = "外勤";
             const categories::Outcome o = categories::SaveCategory(e);
             return o.ok ? QStringLiteral("saved") : o.message;
         },
         "SELECT count(*) FROM hr_tm_DutyType WHERE cCode = '05' OR vName = '外勤'", "代码重复"},
        {"班次", "INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName) VALUES ('D1', '白班')",
         [] {
             shifts::DutyInput d;
             d.editMode = shifts::DutyAdd;
             d.code = "D1";
             d.name = "白班";
             d.categoryKey = "r01";
             d.manHours = "8";
             d.periods = {frameOf("08:00:00", "12:00:00", "07:00:00", "12:30:00")};
             shifts::DutyRefusal r;
             return shifts::SaveDuty(d, nullptr, &r) ? QStringLiteral("saved") : r.message;
         },
         "SELECT count(*) FROM hr_tm_DutyBasic WHERE cDutyCode = 'D1' OR vDutyName = '白班'", "重复"},
        {"班组", "INSERT INTO hr_tm_DutyClass (cCode, vName) VALUES ('05', '甲班')",
         [] {
             shifts::TeamInput in;
             in.code = "05";
             in.name = "甲班";
             in.shiftNames = {"常日"};
             shifts::TeamRefusal r;
             return shifts::SaveClassTeam(in, &r) == shifts::TeamSaveResult::Saved ? QStringLiteral("saved")
                                                                                  : r.message;
         },
         "SELECT count(*) FROM hr_tm_DutyClass WHERE cCode = '05' OR vName = '甲班'", "编码重复"},
        {"休息日类别", "INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('05', '轮休')",
         [&] { return shown(calendar::SaveRestType(calendar::RestTypeAdding, "05", "轮休").saved); },
         "SELECT count(*) FROM hr_tm_RestType WHERE cCode = '05' OR vName = '轮休'", "编码已经存在"},
        {"扣除时间",
         "INSERT INTO hr_tm_timeuseless (cCode, cName, dTimeBegin, dTimeEnd, dTimeDel, ioverdate) VALUES "
         "('0000000001', '午休', '12:00:00', '13:00:00', 1, 0)",
         [this] {
             // No code is set here, so the clash is over the name alone, and the count goes by
             // name too.
             units_rules::Segment s;
             s.name = "午休";
             s.begin = QTime(12, 0);
             s.end = QTime(13, 0);
             s.hoursText = "1";
             const QString refused = units_rules::SaveSegment(db(), s, true);
             return refused.isEmpty() ? QStringLiteral("saved") : refused;
         },
         "SELECT count(*) FROM hr_tm_timeuseless WHERE cName = '午休'", "名称已经存在"},
        {"卡号", "UPDATE hr_hi_person SET vCardNo = 'K1' WHERE cPsn_Num = 'A'",
         [this] {
             // The callback answers Yes to any overwrite question, so a refusal cannot come from a
             // declined one.
             const staff::CardRunResult r = staff::AssignCardNumbers(
                 db(), {"B"}, {"K", "1", ""}, [](const QString&) { return staff::Overwrite::Yes; });
             return r.completed && r.message.isEmpty() ? QStringLiteral("saved") : r.message;
         },
         "SELECT count(*) FROM hr_hi_person WHERE vCardNo = 'K1'", "已分配给甲"},
    };
    // Each case works on a table of its own, so the row it leaves behind does not disturb the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        QString second;
        {
            OtherClerk other(m_db.connectionString(), [&](platform::Connection& o) {
                // The lock comes before the insert, so the row is written while the lock is held.
                // One lock name serves all six cases.
                platform::lockForWriter(o, QLatin1String(platform::kCodesLock));
                o.exec(QString::fromUtf8(c.first));
            });
            // Without the first clerk's row in place there is no conflict to test, so this failure
            // is fatal.
            ASSERT_TRUE(other.ran());
            second = c.write();
            EXPECT_TRUE(other.finish());
        }
        // One row is the first clerk's; two would mean the second was stored as well.
        EXPECT_EQ(count(c.stored), 1);
        // What a clerk coming after the first one is told.
        m_msg.clear();
        // The same write again, now that the row is there from the start. The prompts were
        // cleared, so the text cannot be left over from the second clerk's call.
        const QString after = c.write();
        EXPECT_TRUE(after.contains(QString::fromUtf8(c.taken))) << after.toStdString();
        // The fragment is checked on the later text only; equality carries it over to the second
        // clerk, for whom "saved" would fail here.
        EXPECT_EQ(second.toStdString(), after.toStdString());
        EXPECT_EQ(count(c.stored), 1);
    }
}

} // namespace
} // namespace korva::test
