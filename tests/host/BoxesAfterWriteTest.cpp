// Boxes and transactions: what is shown while a transaction is open is caught, and a writer's
// boxes wait until its transaction has ended.
#include "host/Messages.h"
#include "support/KorvaFixture.h"
#include <QDialog>
#include <thread>

using namespace korva::platform;

namespace korva::test {
namespace {

class BoxesAfterWriteTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        m_previous = setHeldWhileShownHandler([this](const QString& what) { m_held << what; });
        DialogService::setHandler([](QDialog&) { return 1; });
    }
    void TearDown() override {
        setHeldWhileShownHandler(m_previous);
        KorvaFixture::TearDown();
    }
    QStringList m_held;
    HeldWhileShownHandler m_previous;
};

TEST_F(BoxesAfterWriteTest, ABoxOrDialogShownWhileATransactionIsOpenIsCaught) {
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("对话框"));
    host::ShowMsg(QStringLiteral("之前"), 36, host::AppTitle());
    {
        TransactionGuard outer(db());
        {
            TransactionGuard inner(db()); // nested: still the one transaction
            host::ShowMsg(QStringLiteral("内层"), 64, host::AppTitle());
        }
        DialogService::exec(dialog);
        FileDialogService::setNextFileName(QStringLiteral("/tmp/x.txt"));
        FileDialogService::getOpenFileName(nullptr, QStringLiteral("选择文件"), QString(), QString());
    } // rolled back
    host::ShowMsg(QStringLiteral("回滚之后"), 64, host::AppTitle());
    {
        TransactionGuard tx(db());
        ASSERT_TRUE(tx.commit());
    }
    // Another clerk's transaction on a thread of its own is none of this thread's.
    std::thread other([cs = db().connectionString()] {
        Connection c;
        ASSERT_TRUE(c.open(cs) && c.beginTransaction());
        c.rollback();
    });
    other.join();
    host::ShowMsg(QStringLiteral("提交之后"), 64, host::AppTitle());
    EXPECT_EQ(m_held,
              (QStringList{QStringLiteral("内层"), QStringLiteral("对话框"), QStringLiteral("选择文件")}));
    EXPECT_EQ(m_msg.prompts().size(), 4);
}

TEST_F(BoxesAfterWriteTest, AWritersMessagesShowAfterItsTransactionAndQuestionsAtOnce) {
    int answer = 0;
    {
        const host::BoxesAfterWrite outer;
        {
            const host::BoxesAfterWrite boxes;
            TransactionGuard tx(db());
            EXPECT_EQ(host::ShowMsg(QStringLiteral("一"), 64, host::AppTitle()), MsgOk);
            host::ShowInfo(QStringLiteral("二"));
            m_msg.queueAnswer(MsgNo);
            answer = host::ShowMsg(QStringLiteral("问"), 36, host::AppTitle()); // a question is never kept
        }
        // An enclosing writer's transaction may still be open: the inner scope hands its boxes on.
        EXPECT_EQ(m_msg.prompts(), QStringList{QStringLiteral("问")});
    }
    EXPECT_EQ(answer, MsgNo);
    EXPECT_EQ(m_msg.prompts(),
              (QStringList{QStringLiteral("问"), QStringLiteral("一"), QStringLiteral("二")}));
    EXPECT_EQ(m_held, QStringList{QStringLiteral("问")});
    m_msg.clear();
    host::ShowInfo(QStringLiteral("三")); // no writer: shown at once
    EXPECT_EQ(m_msg.prompts(), QStringList{QStringLiteral("三")});
}

} // namespace
} // namespace korva::test
