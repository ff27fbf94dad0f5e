// Business records: the kind's checks on each record as stored with the new value, one write.
#include "BatchFixture.h"
#include "platform/data/DateBinding.h"
#include "platform/services/MessageBox.h"
#include "support/HeldAccount.h"

using namespace korva::batch_modify;

namespace korva::test {
namespace {

// Adds to the fixture what the business record tests share: stored reads one column of one record
// back by its key, addShifts and schedule set up working days, and keysOf turns keys into the
// selection a request takes.
class ReplaceBusinessTest : public BatchFixture {
protected:
    // Table and column names are put into the text, the key value is bound.
    QVariant stored(const char* table, const char* column, const char* key, qlonglong k) {
        return scalarOutside(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                 .arg(QLatin1String(column), QLatin1String(table), QLatin1String(key)),
                             {k});
    }
    // Shift D1 08:00-12:00 and 13:00-17:00, D2 09:00-12:00 and 13:00-18:00.
    void addShifts() {
        // Both shifts come to 8 hours, D1 as 4 + 4 and D2 as 3 + 5. The hour from 12:00 belongs to
        // neither, so a span across noon counts less than its length on the clock.
        auto& c = db();
        c.exec("INSERT INTO hr_tm_DutyType (cCode, vName) VALUES ('01', '常规')");
        c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, cCode, ManHours) VALUES "
               "('D1', '早班', '01', 8), ('D2', '晚班', '01', 8)");
        c.exec(
            "INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
            "dBeginTime, dEndTime) VALUES ('D1', 1, '08:00:00', 0, '12:00:00', 0, '07:00:00', '12:30:00'), "
            "('D1', 2, '13:00:00', 0, '17:00:00', 0, '12:30:00', '18:00:00'), "
            "('D2', 1, '09:00:00', 0, '12:00:00', 0, '08:00:00', '12:30:00'), "
            "('D2', 2, '13:00:00', 0, '18:00:00', 0, '12:30:00', '19:00:00')");
    }
    // A person's schedule is the duty code on the day's row in hr_tm_DayResult; a day without a
    // row is not yet scheduled.
    void schedule(const QString& psn, const QString& date, const QString& duty) {
        db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode) VALUES (?, ?, ?)",
                  {psn, date, duty});
    }
    static QStringList keysOf(std::initializer_list<qlonglong> keys) {
        QStringList out;
        for (qlonglong k : keys)
            out << QString::number(k);
        return out;
    }
};

// P3's leave begins on 12 March, after the new end of 10 March 18:00, while the other four begin
// between 2 and 5 March and would pass alone. One bad record in the middle of the selection
// refuses all five.
TEST_F(ReplaceBusinessTest, ThirdOfFiveFailingWritesNothingThenAllAreWritten) {
    // The fixture has three persons; two more give each leave a person of its own.
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, rCheckInFlag, bTakeTm) VALUES ('P4', '王五', 1, 1), "
              "('P5', '赵六', 1, 1)");
    std::vector<qlonglong> keys;
    const char* persons[] = {"P1", "P2", "P3", "P4", "P5"};
    const char* begins[] = {"2009-03-02 09:00:00", "2009-03-03 09:00:00", "2009-03-12 09:00:00",
                            "2009-03-04 09:00:00", "2009-03-05 09:00:00"};
    addShifts(); // each works D1 on the day their leave begins, and on no other day
    for (int i = 0; i < 5; ++i) {
        keys.push_back(addLeave(persons[i], begins[i], QString::fromLatin1(begins[i]).left(10) + " 18:00:00", 8));
        schedule(persons[i], QString::fromLatin1(begins[i]).left(10), "D1");
    }
    QStringList selection;
    for (qlonglong k : keys)
        selection << QString::number(k);
    const auto end = item("Denddate", TypeDateTime, 19, 0);

    auto r = ReplaceBusinessData(request(ReplaceTarget::BusLeave, selection, end, "2009/03/10 18:00:00"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("请假开始时间不能大于截止时间！"));
    for (qlonglong k : keys)
        EXPECT_EQ(stored("hr_tm_Leave", "dEndDate", "pk_hr_tm_Leave", k).toString().mid(11, 5), QStringLiteral("18:00"));

    // 13 March 17:30 lies after all five begin times, so the same selection now passes.
    r = ReplaceBusinessData(request(ReplaceTarget::BusLeave, selection, end, "2009/03/13 17:30:00"));
    ASSERT_TRUE(r.ok()) << m_msg.lastPrompt().toStdString();
    // Each leave now runs to 13 March, but only its first day is scheduled. On that day 09:00 to
    // 12:00 gives 3 hours and 13:00 to 17:00 gives 4, so 7 replaces the stored 8.
    for (qlonglong k : keys) {
        EXPECT_EQ(platform::dateTimeFromDb(stored("hr_tm_Leave", "dEndDate", "pk_hr_tm_Leave", k)),
                  korva::platform::wallClock(QDate(2009, 3, 13), QTime(17, 30)));
        // The amount follows the new span: the begin day's shift from 09:00.
        EXPECT_DOUBLE_EQ(stored("hr_tm_Leave", "nLeaveHours", "pk_hr_tm_Leave", k).toDouble(), 7);
    }
}

// The second key was valid when selected but its record is gone when the replace runs. That has
// its own status, Vanished, and the first record, though still there, keeps its empty remark.
TEST_F(ReplaceBusinessTest, RecordDeletedMeanwhileWritesNothing) {
    const qlonglong a = addLeave("P1", "2009-03-02 09:00:00", "2009-03-02 18:00:00", 8);
    const qlonglong b = addLeave("P3", "2009-03-02 09:00:00", "2009-03-02 18:00:00", 8);
    db().exec("DELETE FROM hr_tm_Leave WHERE pk_hr_tm_Leave = ?", {b});
    const auto r = ReplaceBusinessData(
        request(ReplaceTarget::BusLeave, keysOf({a, b}), item("vRemark", TypeText, 255, 0), "x"));
    EXPECT_EQ(r.status, ReplaceOutcome::Vanished);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("某些所选业务数据已经被其他用户删除，批改操作无法完成！"));
    EXPECT_TRUE(stored("hr_tm_Leave", "vRemark", "pk_hr_tm_Leave", a).isNull());
}

// What the log received while it lived.
class LogCapture {
public:
    // The lines are cleared before the handler is installed, so text left by an earlier capture
    // does not count.
    LogCapture() { s_lines.clear(), m_previous = qInstallMessageHandler(&LogCapture::handle); }
    // The destructor puts the previous handler back, also when a failed assertion leaves the test
    // early.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QString text() const { return s_lines.join(QLatin1Char('\n')); }

private:
    // Qt takes a plain function as handler, without an object, which is why the lines are static.
    // It follows that two captures cannot live at the same time, and that nothing reaches the
    // former handler meanwhile.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& line) { s_lines << line; }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// The trigger lets all checks pass and makes the update itself fail. The clerk sees a general
// sentence, while the trigger's own word, "refused", must be found in the log.
TEST_F(ReplaceBusinessTest, AFailedWriteShowsTheClerksWordsAndLogsTheDriversText) {
    const qlonglong a = addLeave("P1", "2009-03-02 09:00:00", "2009-03-02 18:00:00", 8);
    failUpdatesOf("hr_tm_Leave", "vRemark");
    LogCapture log;
    const auto r = ReplaceBusinessData(
        request(ReplaceTarget::BusLeave, keysOf({a}), item("vRemark", TypeText, 200, 0), "x"));
    EXPECT_EQ(r.status, ReplaceOutcome::Failed);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("批改过程中发生错误！\n数据库没有完成这一步操作，详细原因已记入日志。"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("refused"))) << log.text().toStdString();
    EXPECT_TRUE(stored("hr_tm_Leave", "vRemark", "pk_hr_tm_Leave", a).isNull());
}

// The item claims a length of 255 but the message names 200, so the limit comes from the column
// and not from the item. 201 characters is the first length past it, and they are counted as
// characters: in UTF-8 each of these takes three bytes.
TEST_F(ReplaceBusinessTest, ATextLongerThanItsColumnIsRefusedBeforeTheDatabase) {
    const qlonglong a = addLeave("P1", "2009-03-02 09:00:00", "2009-03-02 18:00:00", 8);
    auto it = item("vRemark", TypeText, 255, 0);
    // The message begins with the caption, so the caption is set to the words a clerk would see.
    it.caption = QStringLiteral("备注");
    const auto r = ReplaceBusinessData(request(ReplaceTarget::BusLeave, keysOf({a}), it, QString(201, QChar(u'备'))));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("备注最多200个字符，输入了201个字符，请修改！"));
    EXPECT_TRUE(stored("hr_tm_Leave", "vRemark", "pk_hr_tm_Leave", a).isNull());
}

// P1 and P2 share a name but not a quota: 3 days fit P1's 10 and exceed P2's 2. Looking the quota
// up by name would mix the two. The question concerns the whole selection, so No keeps P1's
// vacation at 1 day as well.
TEST_F(ReplaceBusinessTest, NamesakesKeepTheirOwnQuotaAndTheQuestionDecides) {
    addQuota("P1", "2009", "01", "2009-01-01", "2009-12-31", 10);
    addQuota("P2", "2009", "01", "2009-01-01", "2009-12-31", 2);
    const qlonglong v1 = addVac("P1", "2009-03-02 09:00:00", "2009-03-06 17:00:00", 1);
    const qlonglong v2 = addVac("P2", "2009-03-09 09:00:00", "2009-03-13 17:00:00", 1);
    const auto days = item("nVacDays", TypeDecimal, 10, 4);

    // Only P2's quota falls short: one question, answered No, writes nothing.
    m_msg.queueAnswer(platform::MsgNo);
    auto r = ReplaceBusinessData(request(ReplaceTarget::BusVac, keysOf({v1, v2}), days, "3"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.prompts().count(QStringLiteral("部分或全部人员的休假时间大于剩余休假额度，是否保存？")), 1);
    EXPECT_DOUBLE_EQ(stored("hr_tm_Vac", "nVacDays", "pk_hr_tm_Vac", v1).toDouble(), 1);

    // The same request answered with Yes is written although P2 then has 3 days against a quota of
    // 2: the quota warns and does not forbid.
    m_msg.clear();
    m_msg.queueAnswer(platform::MsgYes);
    r = ReplaceBusinessData(request(ReplaceTarget::BusVac, keysOf({v1, v2}), days, "3"));
    ASSERT_TRUE(r.ok()) << m_msg.lastPrompt().toStdString();
    EXPECT_DOUBLE_EQ(stored("hr_tm_Vac", "nVacDays", "pk_hr_tm_Vac", v2).toDouble(), 3);
}

// The quota question is asked with the run rolled back: another clerk writes the same vacation, the
// periods and the business spans while it is open. Yes runs it again, every test anew: a March
// sealed while the question was open refuses it.
TEST_F(ReplaceBusinessTest, TheQuotaQuestionHoldsNothingAndYesTestsEverythingAgain) {
    addQuota("P1", "2009", "01", "2009-01-01", "2009-12-31", 2);
    const qlonglong v = addVac("P1", "2009-03-02 09:00:00", "2009-03-06 17:00:00", 1);
    const auto days = item("nVacDays", TypeDecimal, 10, 4);
    const QString question = QStringLiteral("部分或全部人员的休假时间大于剩余休假额度，是否保存？");
    // The cases run in order on the same vacation and build on each other. The first raises it
    // from 1 to 3 days, above the quota of 2, and leaves the other clerk's remark. The second asks
    // for 4, is refused because March is sealed meanwhile, and so ends with the 3 days of the
    // first.
    struct Case {
        const char* name;
        const char* otherSql;
        bool keyed; // the sql takes the vacation's key
        const char* value;
        ReplaceOutcome::Status status;
        QStringList prompts;
        double days;
    } cases[] = {
        {"written",
         "UPDATE hr_tm_Vac SET vRemark = 'other' WHERE pk_hr_tm_Vac = ?",
         true,
         "3",
         ReplaceOutcome::Written,
         {question},
         3},
        {"sealed meanwhile",
         "UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'",
         false,
         "4",
         ReplaceOutcome::Refused,
         {question, QStringLiteral("休假业务时间已经封存，无法完成操作！")},
         3},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        m_msg.clear();
        m_msg.queueAnswer(platform::MsgYes);
        std::vector<bool> wrote;
        // Runs while a message is on screen. It acts only on the question, so the refusal message
        // in the second case does not start another write.
        m_msg.setWhileShown([&](const platform::ScriptedMessageBox::Shown& shown) {
            if (shown.prompt == question)
                wrote.push_back(otherClerkWrites(QString::fromLatin1(t.otherSql),
                                                 t.keyed ? QVariantList{v} : QVariantList{}));
        });
        const ReplaceOutcome r =
            ReplaceBusinessData(request(ReplaceTarget::BusVac, keysOf({v}), days, t.value));
        // The callback refers to variables of this round of the loop and must not outlive it.
        m_msg.setWhileShown(nullptr);
        EXPECT_EQ(r.status, t.status);
        EXPECT_EQ(m_msg.prompts(), t.prompts);
        // Exactly one true: the question came once, and the other clerk's transaction went through
        // while it was open. A lock still held would give false, a repeated question a second
        // entry.
        EXPECT_EQ(wrote, std::vector<bool>{true});
        EXPECT_DOUBLE_EQ(stored("hr_tm_Vac", "nVacDays", "pk_hr_tm_Vac", v).toDouble(), t.days);
        // The other clerk's remark survives the replace, so the run after Yes did not write back a
        // remark it had read earlier. In the second case it is still the remark from the first.
        EXPECT_EQ(stored("hr_tm_Vac", "vRemark", "pk_hr_tm_Vac", v).toString(), QStringLiteral("other"));
    }
}

// Moving the begin from 1 June to 1 March stretches the period to 30 June, right around the April
// quota. Neither end of the new period falls inside April, so testing only the two ends would miss
// the conflict. The types differ, 01 and 02, and it is refused all the same.
TEST_F(ReplaceBusinessTest, QuotaPeriodEnclosingAnotherIsRefusedAndRemarkIsStoredExactly) {
    addQuota("P1", "2009", "01", "2009-04-01", "2009-04-30", 10);
    const qlonglong b = addQuota("P1", "2009", "02", "2009-06-01", "2009-06-30", 10);
    auto r = ReplaceBusinessData(
        request(ReplaceTarget::BusQuota, keysOf({b}), item("Dbegindate", TypeDate, 10, 0), "2009/03/01"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("休假时间与已经存在的休假业务数据有冲突！"));

    // Single and double quotes in one text: it must arrive unchanged, neither cut short nor
    // doubled.
    const QString remark = QStringLiteral("O'Brien's \"note\"");
    r = ReplaceBusinessData(request(ReplaceTarget::BusQuota, keysOf({b}), item("vRemark", TypeText, 255, 0), remark));
    ASSERT_TRUE(r.ok()) << m_msg.lastPrompt().toStdString();
    EXPECT_EQ(stored("hr_tm_VacRate", "vRemark", "pk_hr_tm_VacRate", b).toString(), remark);
}

// P3 has 5 hours of overtime to draw on. 6 is refused and exactly 5 passes. The record's own old 2
// hours must not count against it, as 2 + 5 would be 7 and exceed the balance.
TEST_F(ReplaceBusinessTest, RestUpToTheBalancePasses) {
    addOvertime("P3", "2009-03-02", 1, 5);
    const qlonglong rest = addRest("P3", "2009-03-10 09:00:00", "2009-03-10 18:00:00", 2);
    const auto hours = item("nOTtoRest", TypeDecimal, 10, 4);
    auto r = ReplaceBusinessData(request(ReplaceTarget::BusRest, keysOf({rest}), hours, "6"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("该人员的需要调休的时间大于可调休时间！"));
    r = ReplaceBusinessData(request(ReplaceTarget::BusRest, keysOf({rest}), hours, "5"));
    ASSERT_TRUE(r.ok()) << m_msg.lastPrompt().toStdString();
    EXPECT_DOUBLE_EQ(stored("hr_tm_OverTimeToRest", "nOTtoRest", "PK_hr_tm_OverTimeToRest", rest).toDouble(), 5);
}

// Two records of one person raised in one replace draw on the balance and the quota together:
// neither is tested against the other's old amount.
TEST_F(ReplaceBusinessTest, RecordsOfOnePersonDrawOnTheBalanceTogether) {
    // Against the other's old amount each record would pass alone, since 4 + 1 = 5 fits the
    // balance of 5. Together they need 8, so both are refused and keep 1 hour.
    addOvertime("P3", "2009-03-02", 1, 5);
    const qlonglong r1 = addRest("P3", "2009-03-10 09:00:00", "2009-03-10 18:00:00", 1);
    const qlonglong r2 = addRest("P3", "2009-03-11 09:00:00", "2009-03-11 18:00:00", 1);
    const auto hours = item("nOTtoRest", TypeDecimal, 10, 4);
    auto r = ReplaceBusinessData(request(ReplaceTarget::BusRest, keysOf({r1, r2}), hours, "4"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("该人员的需要调休的时间大于可调休时间！"));
    for (qlonglong k : {r1, r2})
        EXPECT_DOUBLE_EQ(stored("hr_tm_OverTimeToRest", "nOTtoRest", "PK_hr_tm_OverTimeToRest", k).toDouble(), 1);
    // 2.5 + 2.5 uses up the 5 hours exactly and is allowed.
    r = ReplaceBusinessData(request(ReplaceTarget::BusRest, keysOf({r1, r2}), hours, "2.5"));
    ASSERT_TRUE(r.ok()) << m_msg.lastPrompt().toStdString();
    for (qlonglong k : {r1, r2})
        EXPECT_DOUBLE_EQ(stored("hr_tm_OverTimeToRest", "nOTtoRest", "PK_hr_tm_OverTimeToRest", k).toDouble(), 2.5);

    // 5 days of quota, two vacations raised from 1 to 3 days: one question, No writes nothing.
    addQuota("P3", "2009", "01", "2009-01-01", "2009-12-31", 5);
    // The same for the quota: 3 + 1 = 4 would fit into 5 days, 3 + 3 = 6 does not. One question
    // covers both records.
    const qlonglong v1 = addVac("P3", "2009-03-16 09:00:00", "2009-03-18 17:00:00", 1);
    const qlonglong v2 = addVac("P3", "2009-03-19 09:00:00", "2009-03-21 17:00:00", 1);
    m_msg.clear();
    m_msg.queueAnswer(platform::MsgNo);
    r = ReplaceBusinessData(request(ReplaceTarget::BusVac, keysOf({v1, v2}), item("nVacDays", TypeDecimal, 10, 4), "3"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.prompts(), QStringList{QStringLiteral("部分或全部人员的休假时间大于剩余休假额度，是否保存？")});
    for (qlonglong k : {v1, v2})
        EXPECT_DOUBLE_EQ(stored("hr_tm_Vac", "nVacDays", "pk_hr_tm_Vac", k).toDouble(), 1);
}

// A replace that moves a leave's span stores what a new entry of the span stores, by each person's
// own schedule, also 0 on days not yet scheduled; one that leaves the span alone keeps the amount.
// A vacation or rest amount is the clerk's own: it changes only when it is the item replaced.
TEST_F(ReplaceBusinessTest, AMovedSpanStoresEachPersonsEntryAmount) {
    // P1 works D1, P3 D2, Monday 2 to Friday 6 March 2009; P1 rests on the weekend.
    addShifts();
    for (int d = 2; d <= 6; ++d) {
        const QString day = QStringLiteral("2009-03-%1").arg(d, 2, 10, QLatin1Char('0'));
        schedule("P1", day, "D1");
        schedule("P3", day, "D2");
    }
    // The weekend days do have rows for P1, with "_A" as the duty code. P3 has none there, which
    // makes the difference between a rest day and a day not scheduled.
    schedule("P1", "2009-03-07", "_A");
    schedule("P1", "2009-03-08", "_A");
    // Two quotas, because one case changes a vacation from type 01 to type 02 and the new type
    // needs days of its own.
    addQuota("P1", "2009", "01", "2009-01-01", "2009-12-31", 10);
    addQuota("P1", "2009", "02", "2009-01-01", "2009-12-31", 10);
    // Ten hours cover the two rest records of 4 hours each, so the balance is not what refuses the
    // last case.
    addOvertime("P1", "2009-03-02", 1, 10);
    db().exec("UPDATE hr_tm_LeaveType SET bIncludeRest = 1 WHERE cCode = '03'");

    // stored is the amount inserted, expected the one after the replace. Where they are equal the
    // amount must not have been recalculated.
    struct Record {
        const char* psn;
        const char *begin, *end; // day of March 2009 and time
        double stored, expected;
    };
    struct Case {
        const char* name;
        ReplaceTarget target;
        const char* item;
        int type;
        const char* value;
        const char* tag; // a type's code
        std::vector<Record> records;
        QString prompt; // a refusal's message, "" for a write
    };
    const int dt = TypeDateTime;
    // In the first case P1 on D1 gets 4 + 4 = 8 hours for 08:00 to 17:00, and P3 on D2 gets 3 + 4
    // = 7 from 09:00. Amounts such as 5.5 for a full D2 day differ from the schedule's 8 on
    // purpose: they show that an unmoved span is left alone. Type 03 counts rest days, so Friday
    // afternoon's 4 hours grow by 8 for Saturday to 12. In the last case 08:00 to 11:00 is 3
    // hours, too short for the 4 stored.
    const Case cases[] = {
        {"ends moved: each by their own schedule",
         ReplaceTarget::BusLeave,
         "Denddate",
         dt,
         "2009/03/03 17:00:00", "",
         {{"P1", "03 08:00", "03 10:00", 2, 8}, {"P3", "03 09:00", "03 10:00", 1, 7}},
         {}},
        {"begins moved",
         ReplaceTarget::BusLeave,
         "Dbegindate",
         dt,
         "2009/03/04 13:00:00", "",
         {{"P1", "04 15:00", "04 17:00", 2, 4}, {"P3", "04 15:00", "04 17:00", 2, 4}},
         {}},
        {"the end it already has",
         ReplaceTarget::BusLeave,
         "Denddate",
         dt,
         "2009/03/05 18:00:00", "",
         {{"P3", "05 09:00", "05 18:00", 5.5, 5.5}},
         {}},
        {"a remark only",
         ReplaceTarget::BusLeave,
         "vRemark",
         TypeText,
         "补", "",
         {{"P3", "02 09:00", "02 12:00", 2.75, 2.75}},
         {}},
        {"the vacation's amount replaced",
         ReplaceTarget::BusVac,
         "nVacDays",
         TypeDecimal,
         "0.5", "",
         {{"P1", "05 08:00", "05 17:00", 1, 0.5}},
         {}},
        {"the type now counts rest days",
         ReplaceTarget::BusLeave,
         "CLeaveType",
         TypeLeaveType,
         "婚假", "03",
         {{"P1", "06 13:00", "07 17:00", 4, 12}},
         {}},
        {"into rest days and days not yet scheduled: what the schedule gives, also 0",
         ReplaceTarget::BusLeave,
         "Denddate",
         dt,
         "2009/03/09 12:00:00", "",
         {{"P3", "06 17:00", "06 18:00", 0.5, 1}, {"P1", "08 08:00", "08 09:00", 1, 0}},
         {}},
        {"the vacation's type replaced: its typed half day stays",
         ReplaceTarget::BusVac,
         "CVacType",
         TypeVacType,
         "探亲假", "02",
         {{"P1", "10 08:00", "10 17:00", 0.5, 0.5}},
         {}},
        {"the rest's end an hour earlier: its typed hours stay",
         ReplaceTarget::BusRest,
         "Denddate",
         dt,
         "2009/03/11 16:00:00", "",
         {{"P1", "11 08:00", "11 17:00", 4, 4}},
         {}},
        {"the rest's hours stay and no longer fit the span",
         ReplaceTarget::BusRest,
         "Denddate",
         dt,
         "2009/03/12 11:00:00", "",
         {{"P1", "12 08:00", "12 17:00", 4, 4}},
         QStringLiteral("调休时间不能超过开始时间到截止时间的小时数！")},
    };
    // Records of earlier cases stay in the database. Each person's spans lie on different days
    // from case to case, also after the replace, so they do not collide; a new case has to keep to
    // that.
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        m_msg.clear();
        // The target picks the table, amount column and key; anything other than a vacation or a
        // rest is treated as leave.
        const bool vac = t.target == ReplaceTarget::BusVac, rest = t.target == ReplaceTarget::BusRest;
        const char* table = vac ? "hr_tm_Vac" : rest ? "hr_tm_OverTimeToRest" : "hr_tm_Leave";
        const char* column = vac ? "nVacDays" : rest ? "nOTtoRest" : "nLeaveHours";
        const char* key = vac ? "pk_hr_tm_Vac" : rest ? "PK_hr_tm_OverTimeToRest" : "pk_hr_tm_Leave";
        std::vector<qlonglong> keys;
        QStringList selection;
        for (const Record& rec : t.records) {
            // "03 08:00" becomes "2009-03-03 08:00:00".
            const QString b = QStringLiteral("2009-03-%1:00").arg(QLatin1String(rec.begin));
            const QString e = QStringLiteral("2009-03-%1:00").arg(QLatin1String(rec.end));
            keys.push_back(vac    ? addVac(rec.psn, b, e, rec.stored)
                           : rest ? addRest(rec.psn, b, e, rec.stored)
                                  : addLeave(rec.psn, b, e, rec.stored));
            selection << QString::number(keys.back());
        }
        const auto r =
            ReplaceBusinessData(request(t.target, selection, item(t.item, t.type, 255, 4), t.value, t.tag));
        EXPECT_EQ(r.status, t.prompt.isEmpty() ? ReplaceOutcome::Written : ReplaceOutcome::Refused)
            << m_msg.lastPrompt().toStdString();
        // The messages were cleared at the start of the case, so an empty prompt also proves that
        // a successful replace said nothing.
        EXPECT_EQ(m_msg.lastPrompt(), t.prompt);
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_DOUBLE_EQ(stored(table, column, key, keys[i]).toDouble(), t.records[i].expected) << i;
            // After a refusal the end must still be the inserted one, "12 17:00" and not 11:00.
            // The amount alone would not show this, as it is 4 either way.
            if (!t.prompt.isEmpty()) {
                EXPECT_EQ(
                    platform::dateTimeFromDb(stored(table, "dEndDate", key, keys[i])).toString("dd HH:mm"),
                    QLatin1String(t.records[i].end).left(2) + QLatin1String(" ") +
                        QLatin1String(t.records[i].end).mid(3));
            }
        }
    }
}

// The three records differ in compute type. For types 1 and 2 the new 4 hours go to nManHours as
// well; for type 4 only nOverTimeHours changes and nManHours keeps its 2.
TEST_F(ReplaceBusinessTest, OvertimeRecordsTypesAndSealedDates) {
    const qlonglong a = addOvertime("P1", "2009-03-02", 1, 2);
    const qlonglong b = addOvertime("P2", "2009-03-03", 2, 2);
    const qlonglong c = addOvertime("P3", "2009-03-04", 4, 2);
    const auto hours = item("nOvertimeHours", TypeDecimal, 3, 2);
    auto r = ReplaceBusinessData(request(ReplaceTarget::BusOvertime, keysOf({a, b, c}), hours, "4"));
    ASSERT_TRUE(r.ok()) << m_msg.lastPrompt().toStdString();
    EXPECT_DOUBLE_EQ(stored("hr_tm_OverTimeResult", "nManHours", "uRecordID", a).toDouble(), 4);
    EXPECT_DOUBLE_EQ(stored("hr_tm_OverTimeResult", "nManHours", "uRecordID", b).toDouble(), 4);
    EXPECT_DOUBLE_EQ(stored("hr_tm_OverTimeResult", "nManHours", "uRecordID", c).toDouble(), 2);
    EXPECT_DOUBLE_EQ(stored("hr_tm_OverTimeResult", "nOverTimeHours", "uRecordID", c).toDouble(), 4);

    // The type is written by the chosen entry's code; a later sealed record refuses the lot.
    const qlonglong sealed = addOvertime("P1", "2009-02-20", 1, 2);
    // 20 February lies in the sealed period. The sealed record comes second in the selection,
    // after one from open March.
    r = ReplaceBusinessData(
        request(ReplaceTarget::BusOvertime, keysOf({a, sealed}), item("vJbCode", TypeOvertimeType, 2, 0), "周末加班", "02"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("加班业务时间已经封存，无法完成操作！"));
    // Without the sealed record the change goes through, and the column holds the tag "02" and not
    // the name shown to the clerk.
    r = ReplaceBusinessData(
        request(ReplaceTarget::BusOvertime, keysOf({a, b}), item("vJbCode", TypeOvertimeType, 2, 0), "周末加班", "02"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(stored("hr_tm_OverTimeResult", "vJbCode", "uRecordID", b).toString(), QStringLiteral("02"));
}

// Runs the same fixture with a short wait for locks, so a held table leads to the busy message
// soon.
class ReplaceBusinessBusyTest : public ReplaceBusinessTest {
protected:
    void SetUp() override {
        // The option has to be in place before the base SetUp, which makes the database ready for
        // use.
        m_connectionOptions = shortWaitOption();
        ReplaceBusinessTest::SetUp();
    }
};

// A kind's check that cannot read what it tests: another process holding it is the busy text
// (as every other read of the replace), never records changed meanwhile; any other failure is
// the kind's own text. One message, nothing written.
TEST_F(ReplaceBusinessBusyTest, AReadOfAKindsCheckThatFailsIsToldAsItIs) {
    // P3's 5 hours cover the 3 asked for below, so the balance itself gives no reason to refuse;
    // only the failed read does.
    addOvertime("P3", "2009-03-02", 1, 5);
    const qlonglong overtime = addOvertime("P1", "2009-03-03", 1, 2);
    const qlonglong rest = addRest("P3", "2009-03-10 09:00:00", "2009-03-10 18:00:00", 2);
    const QString busy = busyAfter(QStringLiteral("批改过程中发生错误！"));
    // held chooses the kind of failure: the table is locked by another process, or it is renamed
    // so that reading it fails outright. stored is the query whose result must be the same before
    // and after.
    const struct Case {
        const char* name;
        ReplaceTarget target;
        qlonglong key;
        const char* item;
        const char* table; // held, else renamed
        bool held;
        QString expected;
        const char* stored;
    } cases[] = {
        {"overtime hours, units held", ReplaceTarget::BusOvertime, overtime, "nOvertimeHours", "hr_tm_timeunit",
         true, busy, "SELECT nOverTimeHours FROM hr_tm_OverTimeResult WHERE uRecordID = ?"},
        {"rest hours, balances held", ReplaceTarget::BusRest, rest, "nOTtoRest", "hr_tm_OverTimeBalance", true,
         busy, "SELECT nOTtoRest FROM hr_tm_OverTimeToRest WHERE PK_hr_tm_OverTimeToRest = ?"},
        {"overtime hours, units gone", ReplaceTarget::BusOvertime, overtime, "nOvertimeHours", "hr_tm_timeunit",
         false, QStringLiteral("部分加班业务数据已经被修改或删除！"),
         "SELECT nOverTimeHours FROM hr_tm_OverTimeResult WHERE uRecordID = ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SQLite's writer holds the file from its first read: no other process holds a table
        // the checks read after it.
        if (c.held && !db().isPostgres())
            continue;
        m_msg.clear();
        // Read before the table is locked or renamed, as the value to compare with afterwards.
        const QVariant before = scalarOutside(QString::fromLatin1(c.stored), {c.key});
        const auto replace = [&] {
            return ReplaceBusinessData(
                request(c.target, keysOf({c.key}), item(QString::fromLatin1(c.item), TypeDecimal, 10, 4), "3"));
        };
        ReplaceOutcome r;
        if (c.held) {
            // The lock lasts until the end of this block, so it is released before the stored
            // value is read again below.
            HeldAccount held(m_db.connectionString(), {QString::fromLatin1(c.table)});
            ASSERT_TRUE(held.held()) << held.error().toStdString();
            r = replace();
        } else {
            // The table is renamed back straight after the replace, before any check, so that
            // later cases and the clean-up find it under its own name.
            db().exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_gone").arg(QLatin1String(c.table)));
            r = replace();
            db().exec(QStringLiteral("ALTER TABLE %1_gone RENAME TO %1").arg(QLatin1String(c.table)));
        }
        EXPECT_NE(r.status, ReplaceOutcome::Written);
        // All messages are joined into one text, so a second message would make the comparison
        // fail as surely as a wrong one.
        EXPECT_EQ(m_msg.prompts().join(" | ").toStdString(), c.expected.toStdString());
        EXPECT_EQ(scalarOutside(QString::fromLatin1(c.stored), {c.key}), before);
    }
}

} // namespace
} // namespace korva::test
