#pragma once
#include "business/BusinessRules.h"
#include <QString>
#include <QStringList>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::monthly {

using SettlementAction = korva::business::BalanceCut::Action;

// "结算加班工资" or "作废加班工时".
QString SettlementActionText(SettlementAction action);

// A selected month row: its person and whether the grid shows it approved.
struct SettlementRow {
    QString person;
    bool approved = false;
};

struct SettlementRequest {
    SettlementAction action = SettlementAction::Settle;
    QString year, period;     // the period the list shows
    bool listHasRows = false; // the list shows at least one month row
    std::vector<SettlementRow> selected;
};

struct SettlementOutcome {
    bool written = false;
    QString message;        // the refusal or failure to show; "" when none
    QStringList withoutRow; // selected persons with no month row of the period (nothing written for them)
    int rows = 0;           // month rows written
};

// Writes each selected person's whole overtime balance at the period's end into that period's
// month row: to nOverTimeToSalary when settling, nOverTimeDel when voiding. Refused for an empty
// list, a sealed period, any approved row among the selected (also one approved meanwhile) or
// no selection; one transaction.
SettlementOutcome SettleOvertimeBalance(korva::platform::Connection& conn, const SettlementRequest& request);

} // namespace korva::monthly
