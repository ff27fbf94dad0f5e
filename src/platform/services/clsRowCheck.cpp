/*
 * Loads a table's active check rules, compiles each condition and runs it on one row.
 * GetCheckRules lists the item codes in the program's order and Evaluate builds its arguments in
 * that same order, so rule.items must not be sorted or thinned out in between. A rule without a
 * program carries an error instead, which Evaluate hands back.
 */
#include "platform/services/clsRowCheck.h"
#include "platform/data/Connection.h"
#include "platform/services/FormulaEvaluator.h"
#include "platform/services/FormulaLanguage.h"
#include <QDate>
#include <QDateTime>

namespace korva::platform {

std::vector<clsCheckRule> clsRowCheck::GetCheckRules(Connection& conn, const QString& tableCode) const {
    const QString table = tableCode.trimmed().toLower();
    const Recordset rs = conn.query(QStringLiteral("SELECT iorder, vcondition, vmessage FROM hr_sys_checkrule "
                                                   "WHERE lower(ctablecode) = ? AND bactive = 1 ORDER BY iorder"),
                                    {table});
    std::vector<clsCheckRule> rules;
    if (rs.RecordCount() == 0)
        return rules;
    // Loaded only after the empty check, so a table without rules costs one query.
    const formula::Catalog catalog =
        formula::Catalog::load(conn, formula::Catalog::contextOfTable(table));
    for (const auto& row : rs.rows()) {
        clsCheckRule rule;
        rule.tableCode = table;
        rule.order = row[0].toInt();
        rule.condition = row[1].toString();
        rule.message = row[2].toString();
        const formula::EvaluatorProgram p =
            formula::compileForEvaluator(rule.condition, catalog, formula::ValueType::Condition);
        // The added steps negate the condition, then choose 0 if that is true and 1 otherwise:
        // true gives 1, false gives 0, and NULL stays NULL through the negation and so gives 1.
        if (p.ok) {
            // 1 unless the condition is false: an unknown outcome holds.
            rule.program = formula::compileProgram((p.program + QStringLiteral(" not 0 1 if")).toStdString(),
                                                   &rule.error);
            for (const QString& code : p.itemCodes)
                rule.items << code.trimmed().toLower();
        } else {
            rule.error = p.error.isEmpty() ? QStringLiteral("公式有误") : p.error;
        }
        // Keeps the rule that a missing program comes with an error text, even if the compile step
        // gave none.
        if (!rule.program && rule.error.isEmpty())
            rule.error = QStringLiteral("公式有误");
        rules.push_back(std::move(rule));
    }
    return rules;
}

bool clsRowCheck::RuleConcernsItem(const QString& qualifiedItem, const clsCheckRule& rule) {
    if (!rule.program)
        return true; // a rule that cannot be read is never passed over
    // With tableCode "person", "Person.cName" is looked up as "cname", "dept.cName" is refused at
    // the prefix, and a bare "cName" skips the table test.
    QString item = qualifiedItem.trimmed().toLower();
    const int dot = item.lastIndexOf(u'.');
    if (dot >= 0) {
        if (item.left(dot) != rule.tableCode)
            return false;
        item = item.mid(dot + 1);
    }
    return rule.items.contains(item);
}

bool clsRowCheck::Evaluate(const clsCheckRule& rule, const ItemValue& itemValue, QString* error) {
    if (!rule.program) {
        if (error)
            *error = rule.error;
        return false;
    }
    std::vector<formula::Arg> args;
    args.reserve(rule.items.size());
    for (const QString& code : rule.items) {
        // Without a callback every item counts as NULL.
        const QVariant v = itemValue ? itemValue(code) : QVariant();
        formula::Arg a;
        if (v.isNull() || !v.isValid()) {
            a.kind = formula::Arg::Null;
        } else if (v.typeId() == QMetaType::QDate) {
            // Dates travel as ISO text, 5 March 2024 as "2024-03-05", whose text order is also
            // date order.
            a.kind = formula::Arg::Text;
            a.text = v.toDate().toString(Qt::ISODate).toUtf8();
        } else if (v.typeId() == QMetaType::QDateTime) {
            a.kind = formula::Arg::Text;
            a.text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            a.kind = formula::Arg::Integer;
            a.integer = v.toLongLong();
        } else if (v.typeId() == QMetaType::Double) {
            a.kind = formula::Arg::Real;
            a.real = v.toDouble();
        } else {
            // Remaining types go in as trimmed text, a bool as "true" or "false"; blank text
            // counts as NULL.
            const QString t = v.toString().trimmed();
            if (t.isEmpty()) {
                a.kind = formula::Arg::Null;
            } else {
                a.kind = formula::Arg::Text;
                a.text = t.toUtf8();
            }
        }
        args.push_back(std::move(a));
    }
    const formula::EvalResult r = formula::evaluate(*rule.program, args);
    if (!r.ok) {
        if (error)
            *error = r.error;
        return false;
    }
    // Only an integer 0 refuses the row, matching the 0 or 1 the added steps produce.
    return !(r.integral && r.integer == 0);
}

} // namespace korva::platform
