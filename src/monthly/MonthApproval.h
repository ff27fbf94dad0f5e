#pragma once
#include <QString>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::monthly {

// The key of a month row.
struct MonthRowKey {
    QString person, year, month;
};

// Persons per statement: the approval travels in batches of one period's rows, not row by row.
constexpr int ApprovalBatch = 500;

// Sets the approval flag of the rows (1 approve, 0 unapprove) by their keys, all in one
// transaction, whatever their present flag. "" when done, else the database's description (the
// busy text when another user's write was in the way) and nothing changed.
QString SetMonthApproval(korva::platform::Connection& conn, const std::vector<MonthRowKey>& rows,
                         bool approve);

// Notes whether the window's Check button was on as it closed (the operator's setting
// "CheckState": "True" or "False"). Nothing reads it back.
void SaveCheckState(bool enabled);

} // namespace korva::monthly
