#pragma once
#include "support/TestDatabase.h"
#include <QString>

namespace korva::test {

// Makes an account in an empty PostgreSQL database by the README's own steps
// (scripts/readme-pg-account.sh). Empty on success, else the exit and what the steps printed.
QString makeReadmeAccount(const TestDatabase& db);

} // namespace korva::test
