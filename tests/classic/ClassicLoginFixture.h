/*
 * Sets up the account and the edition for tests of the classic edition and clears away the windows
 * they leave. SetUp writes the module rows a log-in is checked against, the test then calls
 * classicLogin(), and TearDown removes the windows before the base fixture goes. The database
 * helpers open connections of their own, so they work beside the session under test.
 */
#pragma once
#include "classic/ClassicSession.h"
#include "classic/frmMain.h"
#include "classic/tbmLinkDesktop.h"
#include "host/ClassicForms.h"
#include "host/ClassicShell.h"
#include "host/LibraryState.h"
#include "platform/data/DateBinding.h"
#include "platform/services/Edition.h"
#include "support/KorvaFixture.h"
#include <QApplication>
#include <QDialog>
#include <QPointer>

// The classic edition on the test account: HR base and attendance enabled since 2020, the year
// before the login year carried forward. Tests log in through the facade themselves.
class ClassicFixture : public korva::test::KorvaFixture {
protected:
    // The log-in has to wait until the edition is switched and the module rows below are written.
    bool loginAtSetUp() const override { return false; }
    void SetUp() override {
        korva::test::KorvaFixture::SetUp();
        korva::platform::setEdition(korva::platform::Edition::Classic);
        korva::platform::Connection c;
        ASSERT_TRUE(c.open(m_db.connectionString()));
        const QVariant start = korva::platform::bindDate(QDate(2020, 1, 1));
        // This updates a row that must already exist. It names no iYear, so it runs before the HM
        // row of 2025 is added, which would otherwise get the date too.
        c.exec("UPDATE qvsystem.ua_account_sub SET dSubSysUsed = ? WHERE cacc_id = ? AND csub_id = 'HM'",
               {start, m_accountId});
        c.exec("INSERT INTO qvsystem.ua_account_sub (cacc_id, csub_id, iYear, dsuboridate, dSubSysUsed) "
               "VALUES (?, 'TM', 9999, ?, ?)",
               {m_accountId, start, start});
        c.exec("INSERT INTO qvsystem.ua_account_sub (cacc_id, csub_id, iYear, bJZ) VALUES (?, 'HM', 2025, 1)",
               {m_accountId});
    }
    void TearDown() override {
        // Deleting null is harmless, so a test that never got a main window passes here too. Forms
        // parented to the main window go with it.
        delete korva::classic::MainForm();
        korva::classic::tbmLinkDesktop::Reset();
        // Windows the module opened by themselves.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->parentWidget() && w->windowType() != Qt::Popup &&
                w->windowType() != Qt::ToolTip)
                w->deleteLater();
        // deleteLater only posts an event and no event loop runs here, so the deletions are
        // carried out by hand while the base fixture is still up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        korva::test::KorvaFixture::TearDown();
        korva::platform::setEdition(korva::platform::Edition::Korva);
    }
    bool classicLogin() {
        // Replaces and destroys the previous login. The facade gets a bare pointer, so m_login
        // must stay in place while its session is open.
        m_login = makeLogin();
        return m_facade->Login(m_login.get());
    }
    void systemExec(const QString& sql, const QVariantList& params = {}) {
        korva::platform::Connection c;
        // A failure leaves only this helper; the calling test goes on.
        ASSERT_TRUE(c.open(m_db.connectionString()));
        c.exec(sql, params);
    }
    static korva::classic::frmMain* mainForm() { return korva::classic::MainForm(); }
    // Rights this session holds, from the held-rights registry.
    QStringList heldRights() {
        korva::platform::Connection c;
        // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(c.open(m_db.connectionString()));
        QStringList out;
        // Filtered by the session of m_login, so rights of a second login do not show; sorted, so
        // that lists can be compared directly.
        const korva::platform::Recordset rs =
            c.query("SELECT cAuth_Id FROM qvsystem.ua_task WHERE cSession = ? ORDER BY cAuth_Id",
                    {m_login->sessionId()});
        for (const QVariantList& row : rs.rows())
            out << row.value(0).toString();
        return out;
    }
};
