#pragma once
#include <QString>
#include <QtGlobal>

namespace korva::platform {

class Connection;

// A small company for trying the module out and for benchmarks. The same options always
// give the same rows.
struct DemoOptions {
    QString accountId = QStringLiteral("999");
    int persons = 40;
    quint32 seed = 20261213;
    int year = 2026;
    // The month of the year that gets a schedule (person-day rows by class team rotation, with
    // rest days); 0 for none.
    int scheduleMonth = 0;
};

// Makes a fresh SQLite account in dir and fills it. Returns its connection string, empty on failure.
QString createDemoAccount(const QString& dir, const DemoOptions& opt, QString* error = nullptr);

// Fills an account whose schema exists but which holds no company yet, in one transaction.
// System rows already there (the account's module rows, the operators) are kept as they are.
bool fillDemoAccount(Connection& conn, const DemoOptions& opt, QString* error = nullptr);

} // namespace korva::platform
