/*
 * Repeats date handling, saving and duration checks on days when the local clock jumps, to show
 * that times are treated as plain wall clock. Each test runs once per entry of kChangeDays, with
 * the process time zone switched before the fixture starts and put back after it ends. Durations
 * are chosen so that counting elapsed time would give another result.
 */
#include "BusinessFixture.h"
#include "batch_modify/BusinessChecks.h"
#include "business/BusinessStore.h"
#include "classic/SurplusToOvertime.h"
#include "host/TbmCommon.h"
#include "platform/data/DateBinding.h"
#include <QDateTime>
#include <time.h>

using namespace korva;
using korva::test::BusinessFixture;

namespace {

// The days a machine's clock jumps: times are wall clock, so 02:30 on a spring-forward day exists
// and 01:00 to 04:00 is three hours on either kind of day.
struct ChangeDay {
    // Goes into TZ as it stands, so the machine needs zone data under this name.
    const char* zone;
    QDate day;
};
// Two days 02:00-03:00 is missing, one 01:00-02:00 comes twice.
const ChangeDay kChangeDays[] = {{"Europe/Berlin", {2026, 3, 29}},
                                 {"America/New_York", {2026, 3, 8}},
                                 {"America/New_York", {2026, 11, 1}}};

// GoogleTest finds this through the type's namespace and prints the zone and day instead of raw
// bytes.
void PrintTo(const ChangeDay& d, std::ostream* os) {
    *os << d.zone << ' ' << d.day.toString(Qt::ISODate).toStdString();
}

class ClockChangeDayTest : public BusinessFixture, public ::testing::WithParamInterface<ChangeDay> {
protected:
    void SetUp() override {
        m_oldZone = qgetenv("TZ");
        // An unset and an empty TZ both read as empty, so this flag decides between restoring and
        // removing it.
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", GetParam().zone);
        // The C library keeps the zone it has read, so a changed TZ needs this call to take
        // effect.
        tzset();
        BusinessFixture::SetUp();
    }
    void TearDown() override {
        // The fixture is taken down while the test zone still holds, the reverse of SetUp.
        BusinessFixture::TearDown();
        if (m_hadZone)
            qputenv("TZ", m_oldZone);
        else
            qunsetenv("TZ");
        tzset();
    }
    QString at(const char* time) const { return day().toString("yyyy-MM-dd ") + QLatin1String(time); }
    QDate day() const { return GetParam().day; }

private:
    QByteArray m_oldZone;
    bool m_hadZone = false;
};

// Test names allow no slash, giving Europe_Berlin_0329. The date keeps the two New York entries
// apart, as names must be unique.
std::string zoneName(const ::testing::TestParamInfo<ChangeDay>& p) {
    std::string s = std::string(p.param.zone) + "_" + p.param.day.toString("MMdd").toStdString();
    for (char& c : s)
        if (c == '/')
            c = '_';
    return s;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Zones, ClockChangeDayTest, ::testing::ValuesIn(kChangeDays), zoneName);

TEST_P(ClockChangeDayTest, TimesOfTheDayAreKeptAsTyped) {
    // The zone took effect: the local clock has its change on this day.
    const QDateTime localMidnight(day(), QTime(0, 0)), localFour(day(), QTime(4, 0));
    // Midnight to 04:00 lasts three real hours in spring and five in autumn. Exactly four would
    // mean the zone was not applied and the test proves nothing.
    ASSERT_NE(localMidnight.secsTo(localFour), 4 * 3600) << GetParam().zone;

    // Typed, read from the database, written back: the same text.
    for (const char* time : {"01:00:00", "02:00:00", "02:30:00", "02:59:59", "03:00:00"}) {
        const QString text = at(time);
        QString typed = text;
        typed.replace('-', '/');
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(host::DateTimeFromText(typed).toString("yyyy-MM-dd HH:mm:ss"), text);
        EXPECT_EQ(platform::bindDateTime(platform::dateTimeFromDb(text)).toString(), text);
        db().exec("DELETE FROM hr_tm_Leave");
        // The begin is bound as a date-time and the end as plain text. Both must read back equal.
        db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, dBeginDate, dEndDate, nLeaveHours) VALUES ('P9', ?, ?, 1)",
                  {platform::bindDateTime(platform::dateTimeFromDb(text)), text});
        const auto rs = db().query("SELECT dBeginDate, dEndDate FROM hr_tm_Leave");
        ASSERT_EQ(rs.RecordCount(), 1);
        EXPECT_EQ(platform::dateTimeFromDb(rs.at(0, 0)), platform::dateTimeFromDb(rs.at(0, 1)));
        EXPECT_EQ(platform::bindDateTime(platform::dateTimeFromDb(rs.at(0, 0))).toString(), text);
    }
}

TEST_P(ClockChangeDayTest, ALeaveOverTheChangeIsStoredAndSpansItsClockHours) {
    business::LeaveRecord r;
    r.psnNum = "P1";
    r.depCode = "D1";
    r.type = "01";
    // 02:30 does not exist on the spring days. A conversion through local time would move it,
    // typically to 03:30.
    r.begin = at("02:30:00");
    r.end = at("04:00:00");
    r.amount = "1.5";
    const business::WriteResult w = business::BusinessStore(db()).insert(std::vector<business::LeaveRecord>{r});
    ASSERT_TRUE(w.ok) << w.message.toStdString() << w.reason.toStdString();
    ASSERT_EQ(w.keys.size(), 1);
    EXPECT_EQ(db().scalar("SELECT CAST(dBeginDate AS varchar(19)) FROM hr_tm_Leave WHERE pk_hr_tm_Leave = ?",
                          {w.keys[0].toLongLong()})
                  .toString(),
              at("02:30:00"));

    // A rest from 00:00 to 04:00 holds four hours, not three or five.
    const QString tooLong = QStringLiteral("调休时间不能超过开始时间到截止时间的小时数！");
    // Counting elapsed time would refuse 4.0 in spring, with three hours, and accept 4.5 in
    // autumn, with five.
    for (const double hours : {4.0, 4.5}) {
        SCOPED_TRACE(hours);
        batch_modify::BusinessRecord rest;
        rest.kind = 5;
        rest.psnNum = "P1";
        rest.begin = at("00:00:00").replace('-', '/');
        rest.end = at("04:00:00").replace('-', '/');
        rest.amount = hours;
        // Prompts left from the previous round would otherwise be found again.
        m_msg.clear();
        batch_modify::CheckOverTimeToRestValue(rest);
        EXPECT_EQ(m_msg.prompts().contains(tooLong), hours > 4.0) << m_msg.prompts().join(" | ").toStdString();
    }
}

TEST_P(ClockChangeDayTest, ANightShiftOverTheChangeLastsItsClockMinutes) {
    classic::SwipePair p;
    p.first = platform::dateTimeFromDb(day().addDays(-1).toString("yyyy-MM-dd 22:00:00"));
    p.last = platform::dateTimeFromDb(at("06:00:00"));
    // 22:00 to 06:00 is 480 minutes by the clock, though 420 or 540 really pass.
    EXPECT_EQ(p.minutes(), 8 * 60);
    EXPECT_TRUE(p.overDate());
    p.first = platform::dateTimeFromDb(at("01:30:00"));
    p.last = platform::dateTimeFromDb(at("02:30:00"));
    // In spring 02:30 is missing, and in autumn 01:30 comes twice, yet the clock difference stays
    // 60.
    EXPECT_EQ(p.minutes(), 60);
}
