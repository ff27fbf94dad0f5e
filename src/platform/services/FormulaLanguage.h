#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace korva::platform {

class Connection;
class Dialect;

// The formula language of result items.
//
// Stored form names items by code:   {nWorkHours1} - {nLeavetime} * 8
// Display form names them by caption: [实际工作时间] - [请假时间] * 8
// Both forms parse; "[?code]" (what the display shows for a code missing from the dictionary)
// parses as that code. Line breaks and blanks are kept as written.
//
// Grammar: decimal literals, + - * /, unary minus, parentheses, = <> != < <= > >=, AND OR NOT,
// and the functions IF(c,a,b), ROUND(x,n) (n a whole number 0..10), ABS(x), MIN(a,b,...),
// MAX(a,b,...), NZ(x), INT(x) (drops the fraction), CEIL(x), FLOOR(x), and in the vacation-quota
// context YEARS(d1,d2) (whole years from d1 to d2). Names are case-insensitive.
// Items are whitelisted per context; nothing else (quotes, semicolons, SQL words) is accepted.
//
// Translation: NULL counts as 0, division by zero gives 0, the value is rounded to the target
// item's decimals. The SQL is portable (SQLite and PostgreSQL).

namespace formula {

// Contexts of the designer and the translator.
inline constexpr const char* kDayContext = "0810";   // hr_tm_dayresult
inline constexpr const char* kMonthContext = "0811"; // hr_tm_monthresult
inline constexpr const char* kQuotaContext = "0102"; // vacation quotas (hr_tm_vacrate) and person fields

enum class ValueType { Number, Condition, Date, Text };

// One item a formula may name (or a dictionary row it may not: usable tells).
struct Item {
    QString code;     // as in the dictionary; person fields "hr_hi_person.<column>"
    QString caption;
    int itemType = 0; // dictionary type: 3 integer, 4 decimal, 5 date, ...
    int length = 0;
    int decimals = 0;
    bool system = false; // bsysflag: a user item (false) is kept from going negative
    bool displayed = true;
    bool deleted = false;
    bool person = false; // a field of the row's person, read through hr_hi_person
    ValueType valueType = ValueType::Number;
    bool usable() const;
};

// The items of one context.
class Catalog {
public:
    // Reads hr_sys_itemdict of the context's table; the quota context is a fixed list.
    static Catalog load(Connection& conn, const QString& context);
    static Catalog fromItems(const QString& context, std::vector<Item> items);

    QString context() const { return m_context; }
    // Table the context's formulas write (lower case).
    QString table() const { return m_table; }
    bool valid() const { return !m_table.isEmpty(); }
    const std::vector<Item>& items() const { return m_items; }
    // Usable items, in dictionary show order (what the designer lists).
    std::vector<const Item*> usableItems() const;
    const Item* byCode(const QString& code) const; // any row, ignoring case
    // The usable items with this caption (trimmed; usually one).
    std::vector<const Item*> byCaption(const QString& caption) const;

    static QString tableOfContext(const QString& context);
    // The context of a result table ("hr_tm_DayResult" in any case gives "0810").
    static QString contextOfTable(const QString& table);

private:
    QString m_context;
    QString m_table;
    std::vector<Item> m_items;
};

struct Node {
    enum Kind { Number, ItemRef, Unary, Binary, Call };
    Kind kind = Number;
    QString text;           // literal, operator, or upper-case function name
    const Item* item = nullptr;
    int pos = 0;            // 0-based character position in the text
    std::vector<std::unique_ptr<Node>> args;
};

struct ParseResult {
    std::unique_ptr<Node> root;
    QString error; // empty when it parsed
    int errorPos = -1;
    bool ok() const { return root && error.isEmpty(); }
};

// Parses either form against the catalog (items resolved, types checked: a number overall).
ParseResult parse(const QString& text, const Catalog& catalog);

struct Translation {
    bool ok = false;
    QString error;
    int errorPos = -1;
    QString expression; // the value, rounded to the target's decimals
    QString statement;  // UPDATE <table> SET <column> = <expression>, no WHERE
    const Item* target = nullptr;
    QStringList reads; // the columns of the table the value reads (person fields not included)
};

// Translates a formula (either form) for the target item into an UPDATE of writeTable
// (the context's table or a work table with its columns). Fails on a parse error, an unknown,
// deleted or non-numeric item, or an unusable target.
// values: for an item code in lower case, an SQL expression to read in place of its column (the
// value an earlier formula of the same statement gives it).
Translation translate(const QString& text, const Catalog& catalog, const QString& targetCode,
                      const QString& writeTable, const Dialect& dialect,
                      const QHash<QString, QString>* values = nullptr);

// A formula (a number, or with want Condition a condition) as a program of the exact evaluator
// (FormulaEvaluator.h), for values that are not in a table: itemCodes[k] is the item that #k or
// @k reads (a person field reads as its SQL reference and has no code of its own).
struct EvaluatorProgram {
    bool ok = false;
    QString error;
    QString program;
    QStringList itemCodes;
};
EvaluatorProgram compileForEvaluator(const QString& text, const Catalog& catalog,
                                     ValueType want = ValueType::Number);

// Stored form to display form. Unknown codes show as [?code]; an item whose caption is not
// unique among the usable ones, or that is not usable, keeps its {code}.
QString toDisplay(const QString& stored, const Catalog& catalog);

struct Conversion {
    bool ok = false;
    QString text;
    QString error;
    int errorPos = -1;
};
// Display form (or a mix) to stored form. Fails on an unknown or ambiguous caption, or text
// that does not parse.
Conversion toStored(const QString& display, const Catalog& catalog);

// Longest formula text accepted.
inline constexpr int kMaxFormulaLength = 4000;

} // namespace formula
} // namespace korva::platform
