#pragma once
#include <QString>
#include <optional>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::units_rules {

// Seconds from a shift's earliest swipe start to its latest swipe end, each a time of day
// "HH:mm:ss" moved by its day offset; nullopt when either time is missing or unreadable.
std::optional<qint64> SwipeSpanSeconds(const QString& start, int startOver, const QString& end, int endOver);

struct ShiftChoice {
    QString code; // cDutyCode
    QString name; // vDutyName
};
// The shifts a rule may name as default: normal shifts other than "_A" whose swipe span is
// shorter than a day, in the order of their category code and shift code. Throws DbError.
std::vector<ShiftChoice> DefaultShiftChoices(korva::platform::Connection& c);

enum class RuleFocus { None, Code, Name, Late, Quit };

// The input check of the rule editor on its texts, in its order; the refusal, empty when it passes.
QString CheckRuleInput(const QString& code, const QString& name, const QString& late, const QString& quit,
                       RuleFocus* focus = nullptr);

// Deletes a rule unless it is the default rule "00" or a person carries it (checked in the
// same transaction as the delete). The refusal or failure message, empty on success.
QString DeleteRule(korva::platform::Connection& c, const QString& code);

} // namespace korva::units_rules
