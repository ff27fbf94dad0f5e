#include "UsualDealFixture.h"
#include "business/UsualDealCommands.h"
#include "categories/CategoryKinds.h"
#include "categories/CategoryStore.h"
#include "platform/data/DateBinding.h"
#include "platform/data/WriterLock.h"
#include "platform/services/FormulaEngine.h"
#include "support/HeldAccount.h"
#include "support/OtherClerk.h"
#include <chrono>
#include <thread>

using namespace korva;

// The supervisor seals March while a writer is held at its write by another session's open
// edit of the rows it writes, its sealed test passed by then. Either the seal waits for the
// writer (the writer's work is there when the seal is written) or the writer says its sealed
// text; nothing is written into the sealed March.
class SealWhileWritingTest : public test::UsualDealFixture {};

TEST_F(SealWhileWritingTest, ASealWaitsForTheWriterThatTestedIt) {
    db().exec("INSERT INTO hr_tm_VacRate (cPsn_Num, vDepCode, cYear, cVacType, dBeginDate, dEndDate, nTotal) "
              "VALUES ('P1', '01', '2026', '02', ?, ?, 3)",
              {platform::bindDate(QDate(2026, 3, 1)), platform::bindDate(QDate(2026, 12, 31))});
    const QString quota = db().scalar("SELECT MAX(pk_hr_tm_VacRate) FROM hr_tm_VacRate").toString();
    QString formula;
    ASSERT_TRUE(platform::formula::saveText(db(), formula, platform::formula::kQuotaContext, "hr_tm_vacrate.ntotal",
                                            "7"));
    db().exec("INSERT INTO hr_tm_VacType (cCode, vName, bFormulaUsed, cFormulaID) VALUES ('02', '婚假', 1, ?)",
              {formula});

    // A leave category whose time column holds a value in March.
    categories::CategoryEdit sick;
    sick.kind = categories::KindLeave;
    sick.code = "02";
    sick.name = "病假";
    sick.sumTime = true;
    sick.captions = categories::defaultCaptions(categories::KindLeave, false, sick.name);
    ASSERT_TRUE(categories::SaveCategory(sick).ok);
    const QString column = categories::itemOfBox(categories::KindLeave, categories::BoxShouldTime)->stem + "02";
    db().exec(QString("INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth, bcheck, %1) VALUES "
                      "('P1', '2026', '3', 0, 2)")
                  .arg(column));

    const auto said = [](bool ok, const QString& message) { return ok ? QString() : message; };
    struct Case {
        const char* writer;
        QString hold; // the other session's open edit the write waits for
        std::function<QString()> write;
        const char* sealedText;
        QString written; // what the write changes
    } cases[] = {
        {"计算休假额度 (ComputeMarkedQuotas)",
         "UPDATE hr_tm_VacRate SET vRemark = vRemark WHERE pk_hr_tm_VacRate = " + quota,
         [&] {
             const business::CountResult r = business::ComputeMarkedQuotas(db(), {quota});
             return said(r.ok, r.message);
         },
         "休假额度业务时间已经封存，计算结果不会保存。",
         "SELECT nTotal FROM hr_tm_VacRate WHERE pk_hr_tm_VacRate = " + quota},
        {"删除请假类别 (DeleteCategory)", "SELECT count(*) FROM hr_tm_MonthResult",
         [&] {
             const categories::Outcome o = categories::DeleteCategory(categories::KindLeave, "02");
             return said(o.ok, o.message);
         },
         "考勤期间2026年第3期已封存或已审核的月结果中有该类别的汇总数据，不能删除！",
         "SELECT count(*) FROM hr_tm_LeaveType WHERE cCode = '02'"},
    };
    const QString cs = m_db.connectionString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        const QVariant before = scalarOutside(c.written);
        test::OtherClerk holder(cs, [&](platform::Connection& o) { o.exec(c.hold); }, 500);
        ASSERT_TRUE(holder.ran());
        // The seal as the supervisor's takes the periods: asked once the writer waits at its write.
        QVariant seenAtSeal;
        bool sealed = false;
        std::thread supervisor([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            platform::Connection o;
            if (!o.open(cs + test::shortWaitOption(3000)))
                return;
            try {
                platform::TransactionGuard g(o);
                platform::lockPeriods(o, true);
                seenAtSeal = o.scalar(c.written);
                o.exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cYear = '2026' AND cMonth = '3'");
                sealed = g.commit();
            } catch (const platform::DbError&) {
            }
        });
        const QString outcome = c.write();
        supervisor.join();
        EXPECT_TRUE(holder.finish());
        ASSERT_TRUE(sealed);
        const QVariant after = scalarOutside(c.written);
        if (outcome.isEmpty()) {
            EXPECT_NE(after.toString().toStdString(), before.toString().toStdString());
            EXPECT_EQ(seenAtSeal.toString().toStdString(), after.toString().toStdString())
                << "written into March sealed meanwhile";
        } else {
            EXPECT_EQ(outcome.toStdString(), c.sealedText);
            EXPECT_EQ(after.toString().toStdString(), before.toString().toStdString());
        }
        EXPECT_EQ(db().transactionDepth(), 0);
        db().exec("UPDATE hr_tm_Period SET bSeal = 0 WHERE cMonth = '3'");
    }
}
