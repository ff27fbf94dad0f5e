#pragma once
#include "TestDatabase.h"
#include "host/clsProductFacade.h"
#include "platform/data/Connection.h"
#include "platform/services/MessageBox.h"
#include "platform/services/clsLogin.h"
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <memory>

namespace korva::test {

// A fresh account database, settings in a temp folder, scripted message boxes, and a
// completed login through the facade (unless a test asks for none).
class KorvaFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual bool loginAtSetUp() const { return true; }

    // A login object for the test account and operator "demo".
    std::unique_ptr<korva::platform::clsLogin> makeLogin(const QString& userId = QStringLiteral("demo"));
    bool doLogin();
    korva::platform::Connection& db();
    // Runs a statement on a separate connection (checks what was committed).
    QVariant scalarOutside(const QString& sql, const QVariantList& params = {});

    TestDatabase m_db;
    QTemporaryDir m_settingsDir;
    korva::platform::ScriptedMessageBox m_msg;
    std::unique_ptr<korva::platform::clsLogin> m_login;
    std::unique_ptr<korva::host::clsProductFacade> m_facade;
    QString m_accountId = QStringLiteral("999");
    // Appended to the login's connection string (set before SetUp), e.g. shortWaitOption().
    QString m_connectionOptions;
};

} // namespace korva::test
