/*
 * Seeds a small company into the test database and drives a real workbench window over it. SetUp
 * writes the master rows, and tests add day and overtime rows before showing them. The helpers
 * that press buttons or read the toolbar go through m_window without a check, so open() has to
 * come first. What the window tells the clerk collects in m_msg, which said() joins into one text
 * for comparison.
 */
#pragma once
#include "daily/tbmDayResultCompute.h"
#include "host/LibraryState.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/services/PrintControl.h"
#include "support/KorvaFixture.h"
#include <QComboBox>
#include <QPushButton>

namespace korva::test {

// One small company for the daily result workbench: department 01 with P001 to P003 (an
// apostrophe in a name) and P004 of a department without a row; periods 2026-1 (sealed) to
// 2026-3, the login date 2026-03-15 in period 3; overtime type 01.
class DailyFixture : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function; without this check
        // the inserts would still run.
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '总部', 1)");
        c.exec(
            "INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm) "
            "VALUES ('P001', '张三', '01', '101', 1, 1), ('P002', 'O''Brien', '01', '101', 1, 1), "
            "('P003', '李四', '01', '101', 1, 1), ('P004', '王五', '99', '101', 1, 1)");
        for (int m = 1; m <= 3; ++m) {
            const QDate b(2026, m, 1);
            // The end date is the first of the next month less a day: for February, 2026-03-01
            // gives 2026-02-28.
            c.exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES (?, ?, ?, "
                   "?, ?)",
                   {"2026", QString::number(m), platform::bindDate(b),
                    platform::bindDate(b.addMonths(1).addDays(-1)), m == 1 ? 1 : 0});
        }
        c.exec("INSERT INTO hr_tm_OverTimeType (cCode, vName) VALUES ('01', '平时加班')");
    }
    void TearDown() override {
        // The window goes first, while everything the base fixture set up still stands.
        m_window.reset();
        KorvaFixture::TearDown();
    }

    // Day rows of a person from a day on, one per day.
    void addDays(const QString& person, const QDate& first, int days) {
        // Hours cycle through 8.5, 9.5 and 10.5, so neighbouring days differ and the fourth equals
        // the first. The department is always 01, even for P004, whose person row says 99.
        std::vector<QVariantList> rows;
        for (int d = 0; d < days; ++d)
            rows.push_back({person, platform::bindDate(first.addDays(d)), QStringLiteral("01"), 8.5 + d % 3,
                            platform::bindDateTime(QDateTime(first.addDays(d), QTime(8, 1))), 0});
        platform::BatchWriter::write(
            db(), "hr_tm_DayResult",
            {"cPsn_Num", "dDutyDate", "cDepCode", "nWorkHours", "p1startcard", "nstatus2"}, rows);
    }
    // The hours are fixed at 2, 1.5 and 0.25. The on and off texts are stored as given, each with
    // its offset in the bOverDate column that follows it.
    void addOverTime(const QString& person, const QDate& day, int type, const QString& code,
                     const QString& on, int onOffset, const QString& off, int offOffset,
                     const QVariant& remark = {}) {
        db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
                  "nOverTimeHours, nSubOVTime, dDutyTime, bOverDate, dOffTime, bOverDate2, vRemark) "
                  "VALUES (?, ?, ?, ?, 2, 1.5, 0.25, ?, ?, ?, ?, ?)",
                  {person, platform::bindDate(day), code, type, on, onOffset, off, offOffset, remark});
    }

    daily::tbmDayResultCompute& open() {
        // A second call replaces the window, but the new one is built before the old one is
        // destroyed. Prompts raised while opening are cleared at the end, so a test sees only its
        // own.
        m_window = std::make_unique<daily::tbmDayResultCompute>();
        m_window->resize(1280, 800);
        m_window->show();
        m_print = new platform::ScriptedPrintControl;
        m_window->setPrnControl(m_print);
        m_msg.clear();
        return *m_window;
    }
    // Every listed person selected, as the clerk does with 所有人员 and 全选.
    void selectEveryone() {
        m_window->personPanel()->chooseMode(host::PersonMode::All);
        m_window->personPanel()->cmdSelAll->click();
    }
    host::PeriodSelector& scale() { return *m_window->scale(); }
    bool click(const QString& key) { return m_window->TbrMain()->ClickButton(key); }
    // Sorted, so a comparison does not depend on the order of the buttons; sorted() brings the
    // expected keys into the same form, "Save Modify" becoming "Modify Save".
    std::string enabled() const {
        QStringList keys = m_window->TbrMain()->enabledKeys();
        keys.sort();
        return keys.join(' ').toStdString();
    }
    static std::string sorted(const char* keys) {
        QStringList k = QString::fromUtf8(keys).split(' ', Qt::SkipEmptyParts);
        k.sort();
        return k.join(' ').toStdString();
    }
    std::string said() const { return m_msg.prompts().join(" | ").toStdString(); }

    // True when another session could take the right now (and gives it back).
    bool freeForOthers(const QString& right) {
        // Asks through a second login, where -1 takes the right and 0 gives it back. A refusal
        // returns at once, as there is nothing to give back.
        auto other = makeLogin();
        if (!other->TaskCheck(right, -1))
            return false;
        other->TaskCheck(right, 0);
        return true;
    }

    std::unique_ptr<daily::tbmDayResultCompute> m_window;
    // Set by open() and null before it. The fixture keeps it to reach the control it handed to the
    // window and never deletes it.
    platform::ScriptedPrintControl* m_print = nullptr;
};

} // namespace korva::test
