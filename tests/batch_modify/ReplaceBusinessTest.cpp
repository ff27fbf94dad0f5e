// Business records: the kind's checks on each record as stored with the new value, one write.
#include "BatchFixture.h"
#include "platform/data/DateBinding.h"
#include "platform/services/MessageBox.h"

using namespace korva::batch_modify;

namespace korva::test {
namespace {

class ReplaceBusinessTest : public BatchFixture {
protected:
    QVariant stored(const char* table, const char* column, const char* key, qlonglong k) {
        return scalarOutside(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                 .arg(QLatin1String(column), QLatin1String(table), QLatin1String(key)),
                             {k});
    }
    static QStringList keysOf(std::initializer_list<qlonglong> keys) {
        QStringList out;
        for (qlonglong k : keys)
            out << QString::number(k);
        return out;
    }
};

TEST_F(ReplaceBusinessTest, ThirdOfFiveFailingWritesNothingThenAllAreWritten) {
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, rCheckInFlag, bTakeTm) VALUES ('P4', '王五', 1, 1), "
              "('P5', '赵六', 1, 1)");
    std::vector<qlonglong> keys;
    const char* persons[] = {"P1", "P2", "P3", "P4", "P5"};
    const char* begins[] = {"2009-03-02 09:00:00", "2009-03-03 09:00:00", "2009-03-12 09:00:00",
                            "2009-03-04 09:00:00", "2009-03-05 09:00:00"};
    for (int i = 0; i < 5; ++i)
        keys.push_back(addLeave(persons[i], begins[i], QString::fromLatin1(begins[i]).left(10) + " 18:00:00", 8));
    QStringList selection;
    for (qlonglong k : keys)
        selection << QString::number(k);
    const auto end = item("Denddate", TypeDateTime, 19, 0);

    auto r = ReplaceBusinessData(request(ReplaceTarget::BusLeave, selection, end, "2009/03/10 18:00:00"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("请假开始时间不能大于截止时间！"));
    for (qlonglong k : keys)
        EXPECT_EQ(stored("hr_tm_Leave", "dEndDate", "pk_hr_tm_Leave", k).toString().mid(11, 5), QStringLiteral("18:00"));

    r = ReplaceBusinessData(request(ReplaceTarget::BusLeave, selection, end, "2009/03/13 17:30:00"));
    ASSERT_TRUE(r.ok()) << m_msg.lastPrompt().toStdString();
    for (qlonglong k : keys) {
        EXPECT_EQ(platform::dateTimeFromDb(stored("hr_tm_Leave", "dEndDate", "pk_hr_tm_Leave", k)),
                  korva::platform::wallClock(QDate(2009, 3, 13), QTime(17, 30)));
        // The stored amount is kept as it is.
        EXPECT_DOUBLE_EQ(stored("hr_tm_Leave", "nLeaveHours", "pk_hr_tm_Leave", k).toDouble(), 8);
    }
}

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
    LogCapture() { s_lines.clear(), m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QString text() const { return s_lines.join(QLatin1Char('\n')); }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& line) { s_lines << line; }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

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

TEST_F(ReplaceBusinessTest, ATextLongerThanItsColumnIsRefusedBeforeTheDatabase) {
    const qlonglong a = addLeave("P1", "2009-03-02 09:00:00", "2009-03-02 18:00:00", 8);
    auto it = item("vRemark", TypeText, 255, 0);
    it.caption = QStringLiteral("备注");
    const auto r = ReplaceBusinessData(request(ReplaceTarget::BusLeave, keysOf({a}), it, QString(201, QChar(u'备'))));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("备注最多200个字符，输入了201个字符，请修改！"));
    EXPECT_TRUE(stored("hr_tm_Leave", "vRemark", "pk_hr_tm_Leave", a).isNull());
}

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

    m_msg.clear();
    m_msg.queueAnswer(platform::MsgYes);
    r = ReplaceBusinessData(request(ReplaceTarget::BusVac, keysOf({v1, v2}), days, "3"));
    ASSERT_TRUE(r.ok()) << m_msg.lastPrompt().toStdString();
    EXPECT_DOUBLE_EQ(stored("hr_tm_Vac", "nVacDays", "pk_hr_tm_Vac", v2).toDouble(), 3);
}

TEST_F(ReplaceBusinessTest, QuotaPeriodEnclosingAnotherIsRefusedAndRemarkIsStoredExactly) {
    addQuota("P1", "2009", "01", "2009-04-01", "2009-04-30", 10);
    const qlonglong b = addQuota("P1", "2009", "02", "2009-06-01", "2009-06-30", 10);
    auto r = ReplaceBusinessData(
        request(ReplaceTarget::BusQuota, keysOf({b}), item("Dbegindate", TypeDate, 10, 0), "2009/03/01"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("休假时间与已经存在的休假业务数据有冲突！"));

    const QString remark = QStringLiteral("O'Brien's \"note\"");
    r = ReplaceBusinessData(request(ReplaceTarget::BusQuota, keysOf({b}), item("vRemark", TypeText, 255, 0), remark));
    ASSERT_TRUE(r.ok()) << m_msg.lastPrompt().toStdString();
    EXPECT_EQ(stored("hr_tm_VacRate", "vRemark", "pk_hr_tm_VacRate", b).toString(), remark);
}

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
    r = ReplaceBusinessData(
        request(ReplaceTarget::BusOvertime, keysOf({a, sealed}), item("vJbCode", TypeOvertimeType, 2, 0), "周末加班", "02"));
    EXPECT_EQ(r.status, ReplaceOutcome::Refused);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("加班业务时间已经封存，无法完成操作！"));
    r = ReplaceBusinessData(
        request(ReplaceTarget::BusOvertime, keysOf({a, b}), item("vJbCode", TypeOvertimeType, 2, 0), "周末加班", "02"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(stored("hr_tm_OverTimeResult", "vJbCode", "uRecordID", b).toString(), QStringLiteral("02"));
}

} // namespace
} // namespace korva::test
