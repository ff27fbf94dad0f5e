// The dialog driven as a clerk drives it, with a stand-in opener.
#include "batch_modify/frmBusReplace.h"
#include "BatchFixture.h"
#include "platform/data/StatementError.h"
#include "support/HeldAccount.h"
#include "platform/services/MessageBox.h"
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <memory>

using namespace korva::batch_modify;

namespace korva::test {
namespace {

// Drives the batch replace dialog through its own widgets and then reads the stored rows back to
// see what was written. A test seeds its records, builds a BatchReplaceRequest, picks the column
// by its code, enters a value and clicks OK. Where a confirmation is to be answered, the answer is
// queued before the click, because the prompt is raised and answered inside it. The opener below
// only records each reload call, so an empty list means that the dialog reported no change. The
// last fixture runs the same steps against an account held elsewhere.
struct TestOpener : IBatchReplaceOpener {
    std::vector<std::pair<ReplaceTarget, Reload>> reloads;
    void reloadAfterReplace(ReplaceTarget target, Reload how) override { reloads.emplace_back(target, how); }
};

class frmBusReplaceTest : public BatchFixture {
protected:
    // The position found in items() is passed straight to CmbItemName, so both lists must keep the
    // same order. A code that is not offered gives -1, which as a combo index selects nothing.
    int indexOf(const frmBusReplace& f, const char* code) {
        for (size_t i = 0; i < f.items().size(); ++i)
            if (f.items()[i].code == QLatin1String(code))
                return static_cast<int>(i);
        return -1;
    }
};

TEST_F(frmBusReplaceTest, TypedRemarkIsWrittenAndTheOpenerReloads) {
    const qlonglong a = addLeave("P1", "2009-03-02 09:00:00", "2009-03-02 18:00:00", 8);
    TestOpener opener;
    // The request holds a bare pointer to the opener, so the opener is declared first and outlives
    // the dialog.
    BatchReplaceRequest req{"2", {QString::number(a)}, {1}, 0, &opener};
    frmBusReplace f(req);
    ASSERT_TRUE(f.hasItems());
    EXPECT_EQ(f.CmbItemName->itemText(0), QStringLiteral("请假类别"));
    // The type list: names shown, the first chosen, its code kept.
    EXPECT_EQ(f.cmbBool->count(), 3);
    EXPECT_EQ(f.tag(), QStringLiteral("01"));

    // A child widget counts as visible only while its window is shown, so the isVisible check
    // below needs this.
    f.show();
    f.CmbItemName->setCurrentIndex(indexOf(f, "vRemark"));
    EXPECT_TRUE(f.txtContent->isVisible());
    f.txtContent->setFocus();
    // Nine keys go in and six characters stay: the <, the quote and the comma are dropped, the
    // hyphen is kept.
    QTest::keyClicks(f.txtContent, QStringLiteral("a<b'c,d-e"));
    EXPECT_EQ(f.txtContent->text(), QStringLiteral("abcd-e"));

    // Answering No must leave the dialog usable: the second click below writes the same text
    // without retyping it.
    m_msg.queueAnswer(platform::MsgNo);
    QTest::mouseClick(f.cmdOK, Qt::LeftButton);
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("确定执行批量替换？"));
    EXPECT_TRUE(opener.reloads.empty());
    EXPECT_EQ(f.txtContent->text(), QStringLiteral("abcd-e"));

    m_msg.queueAnswer(platform::MsgYes);
    QTest::mouseClick(f.cmdOK, Qt::LeftButton);
    EXPECT_EQ(f.result(), QDialog::Accepted);
    ASSERT_EQ(opener.reloads.size(), 1u);
    EXPECT_EQ(opener.reloads[0].second, IBatchReplaceOpener::Reload::SamePage);
    EXPECT_EQ(scalarOutside("SELECT vRemark FROM hr_tm_Leave WHERE pk_hr_tm_Leave = ?", {a}).toString(),
              QStringLiteral("abcd-e"));
}

TEST_F(frmBusReplaceTest, YesNoAndMonthResultOK) {
    // The column has to exist both in the table and in the item dictionary before the dialog is
    // built. Table, dictionary row and request spell the table name with different capitals, so
    // finding the item must not depend on case.
    db().exec("ALTER TABLE hr_tm_MonthResult ADD COLUMN bUserFlag smallint");
    db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, bdisplay, "
              "bsysflag, ishoworder) VALUES ('hr_tm_monthresult', 'bUserFlag', '标志', 6, 1, 1, 0, 1)");
    db().exec("INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth, bcheck) VALUES ('P1', '2009', '3', 0)");
    // The first three parts of the key match cPsn_Num, cYear and cMonth of the row just inserted.
    // With a null opener, OK must still write.
    BatchReplaceRequest req{"hr_tm_Monthresult", {"P1 2009 3 11"}, {}, 77, nullptr};
    frmBusReplace f(req);
    f.CmbItemName->setCurrentIndex(indexOf(f, "bUserFlag"));
    EXPECT_EQ(f.cmbBool->currentText(), QStringLiteral("否"));
    EXPECT_EQ(f.tag(), QStringLiteral("0"));
    // Position and code run opposite ways: entry 0 carries the code 1, while the dialog starts on
    // 否 with the code 0.
    f.cmbBool->setCurrentIndex(0);
    EXPECT_EQ(f.tag(), QStringLiteral("1"));
    QTest::mouseClick(f.cmdOK, Qt::LeftButton);
    EXPECT_TRUE(f.bOK());
    EXPECT_EQ(scalarOutside("SELECT bUserFlag FROM hr_tm_MonthResult WHERE cPsn_Num = 'P1'").toInt(), 1);
}

TEST_F(frmBusReplaceTest, NoItemNoDialog) {
    db().exec("INSERT INTO AA_Columnset_base (cuserid, cKey, cFld, localeid, bDisp) VALUES ('demo', "
              "'hr_tm_dayresult', 'cPsn_Num', 'zh-CN', 1)");
    bool shown = false;
    // The handler takes the place of running the dialog, so a dialog opened by mistake fails the
    // checks instead of waiting for input. It refers to a local variable and must be cleared
    // before the test ends.
    platform::DialogService::setHandler([&](QDialog&) {
        shown = true;
        return int(QDialog::Rejected);
    });
    const BatchReplaceResult r = frmBusReplace::open({"hr_tm_dayresult", {"P1 2009/03/02"}, {}, 0, nullptr});
    platform::DialogService::clearHandler();
    EXPECT_FALSE(r.shown);
    EXPECT_FALSE(shown);
}

// The value box of a number keeps what the clerk types or pastes, a minus and letters too; the
// check refuses it with its own message, and the record keeps its amount.
TEST_F(frmBusReplaceTest, TypedAmountsAreKeptAndRefusedNeverChanged) {
    const qlonglong rest = addRest("P1", "2009-03-02 13:00:00", "2009-03-02 17:00:00", 4);
    frmBusReplace f({"5", {QString::number(rest)}, {1}, 0, nullptr});
    f.show();
    // The value box gets real keyboard focus only in an active window, hence the wait before any
    // typing.
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.CmbItemName->setCurrentIndex(indexOf(f, "nOTtoRest"));
    const QString range =
        QStringLiteral("你输入的数值超出了调休时间的范围：整数部分最多8位，小数部分最多4位！");
    // The rows share one dialog. 2E1 would read as 20 in a parser that accepts exponents, yet must
    // be refused as text. 99999999.99995 has eight whole digits, but rounding to four decimals
    // gives 100000000.0000, which has nine.
    struct Case {
        const char* name;
        const char* typed;
        bool paste;
        QString message;
    } cases[] = {
        {"a minus", "-1", false, QStringLiteral("你输入的数值不能小于零！")},
        {"a letter", "2a", false, QStringLiteral("你输入的不是数值型的内容！")},
        {"an upper-case letter", "2E1", false, QStringLiteral("你输入的不是数值型的内容！")},
        {"a fifth decimal rounded past the column", "99999999.99995", false, range},
        {"a ninth digit", "123456789", false, range},
        {"a pasted minus", "-3", true, QStringLiteral("你输入的数值不能小于零！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString typed = QString::fromUtf8(c.typed);
        f.txtContent->clear();
        f.txtContent->setFocus();
        // Pasting reaches the box as one insertion, without a key event for each character, so it
        // is tried apart from typing.
        if (c.paste) {
            QApplication::clipboard()->setText(typed);
            QTest::keyClick(f.txtContent, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(f.txtContent, typed);
        }
        EXPECT_EQ(f.txtContent->text(), typed);
        // Cleared so that the joined prompts hold this click's messages alone; a second message or
        // a confirmation would break the comparison.
        m_msg.clear();
        QTest::mouseClick(f.cmdOK, Qt::LeftButton);
        EXPECT_EQ(m_msg.prompts().join('|'), c.message);
        EXPECT_EQ(f.txtContent->text(), typed);
        EXPECT_TRUE(f.isVisible());
    }
    EXPECT_EQ(
        scalarOutside("SELECT nOTtoRest FROM hr_tm_OverTimeToRest WHERE PK_hr_tm_OverTimeToRest = ?", {rest})
            .toDouble(),
        4.0);
}

// Another process holds the account: the dialog's own line, then the busy text; nothing written,
// the dialog open with what was typed.
class frmBusReplaceBusyTest : public frmBusReplaceTest {
protected:
    // The option must be in place before the base set-up runs; assigned afterwards, it would come
    // too late for it.
    void SetUp() override {
        m_connectionOptions = shortWaitOption();
        frmBusReplaceTest::SetUp();
    }
};

TEST_F(frmBusReplaceBusyTest, AHeldAccountKeepsTheDialogAndSaysSo) {
    const qlonglong leave = addLeave("P1", "2009-03-02 09:00:00", "2009-03-02 18:00:00", 8);
    const qlonglong overtime = addOvertime("P1", "2009-03-03", 1, 2);
    TestOpener opener;
    // Shared by the closures below: typed fills it and kept empties it. Declared after the opener,
    // it is destroyed first.
    std::unique_ptr<frmBusReplace> f;
    // Works in two stages: the returned function opens the dialog and enters the remark, then
    // hands back a second function that only confirms and clicks OK. Target and key are captured
    // by value because the parameters are gone by the time it runs. An empty function comes back
    // if vRemark is not offered.
    const auto typed = [&](const char* target, qlonglong key) {
        return [&, target, key]() -> std::function<void()> {
            f = std::make_unique<frmBusReplace>(BatchReplaceRequest{target, {QString::number(key)}, {1}, 0, &opener});
            f->show();
            const int at = indexOf(*f, "vRemark");
            if (at < 0)
                return {};
            f->CmbItemName->setCurrentIndex(at);
            f->txtContent->setText(QStringLiteral("改过"));
            return [&] {
                m_msg.queueAnswer(platform::MsgYes);
                QTest::mouseClick(f->cmdOK, Qt::LeftButton);
            };
        };
    };
    // Checks the state after the refused write, then destroys the dialog so that the next row
    // starts with a new one. Both rows share the opener, so its list must stay empty throughout.
    const auto kept = [&] {
        EXPECT_TRUE(f->isVisible()) << "the dialog stays open";
        EXPECT_EQ(f->txtContent->text(), QStringLiteral("改过"));
        EXPECT_TRUE(opener.reloads.empty());
        f.reset();
    };
    const QString said = busyAfter(QStringLiteral("批改过程中发生错误！"));
    // Building the rows opens no dialog, as typed only returns a closure here. The seeding sets no
    // remark, so a write that got through would show in the count of non-null ones.
    const std::vector<BusyWriter> rows = {
        {"日常业务管理 → 请假 → 批改 → 确定 → 是", "the leave records", said, typed("2", leave),
         "SELECT COUNT(*) FROM hr_tm_Leave WHERE vRemark IS NOT NULL", kept},
        {"日常业务管理 → 加班 → 批改 → 确定 → 是", "the overtime records", said, typed("1", overtime),
         "SELECT COUNT(*) FROM hr_tm_OverTimeResult WHERE vRemark IS NOT NULL", kept},
    };
    runBusyWriters(rows, m_db.connectionString(), m_msg, [this](const QString& sql) { return scalarOutside(sql); });
}

} // namespace
} // namespace korva::test
