#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace korva::platform {

class Connection;
namespace formula {
struct Program;
}

// One check rule of a table: a condition in the formula language that every row must meet,
// and the message shown when a row does not.
struct clsCheckRule {
    QString tableCode;
    int order = 0;
    QString condition; // stored form
    QString message;
    QStringList items; // the item codes the condition names (lower case)
    QString error;     // why the condition cannot be evaluated ("" when it can)
    std::shared_ptr<const formula::Program> program;
};

// The host's row check: the active rules of a table (hr_sys_checkrule) and their evaluation on
// one row whose values the caller answers. No rule, no refusal.
class clsRowCheck {
public:
    // The active rules of the table, in their order. A rule whose condition does not translate
    // is kept with its error: it concerns every item and never holds. Throws DbError.
    std::vector<clsCheckRule> GetCheckRules(Connection& conn, const QString& tableCode) const;
    // Whether the rule names the item ("<table>.<item>" or the bare item code; case ignored).
    static bool RuleConcernsItem(const QString& qualifiedItem, const clsCheckRule& rule);

    // The value of an item of the row (NULL when it has none).
    using ItemValue = std::function<QVariant(const QString& itemCode)>;
    // True when the rule holds for the row (a condition that comes out unknown holds, as a
    // table check does); false when it does not, or cannot be evaluated (error says why).
    static bool Evaluate(const clsCheckRule& rule, const ItemValue& itemValue, QString* error = nullptr);
};

} // namespace korva::platform
