#pragma once
#include <QString>
#include <optional>

namespace korva::platform {

class Connection;

// The declared length of a text column (varchar(n), char(n)) as the schema files give it, the
// same for every database; 0 for a column without one (text, numbers, dates, an unknown name).
// Table and column names ignore case. Lengths count characters, as PostgreSQL does.
int columnLength(const QString& table, const QString& column);

// The precision and scale of a numeric column as the database declares it (columns added at run
// time included); nothing for another column or a numeric without precision. Throws DbError.
struct NumericLimits {
    int precision = 0, scale = 0;
};
std::optional<NumericLimits> numericLimits(Connection& conn, const QString& table, const QString& column);
// The precision and scale a schema file declares for a numeric column; nothing for another column.
std::optional<NumericLimits> declaredNumeric(const QString& table, const QString& column);
// A number such a column keeps: rounded to its scale, no more digits before the point than it has.
bool fitsNumeric(double value, const NumericLimits& limits);
// The largest number such a column keeps (numeric(12,4): 99999999.9999).
double largestNumeric(const NumericLimits& limits);
// A decimal text ("-12.50", "+3", ".5") that such a column stores exactly: at most
// precision - scale digits before the point and scale after it (trailing zeros not counted).
bool fitsNumeric(const QString& text, const NumericLimits& limits);

// A text both databases store exactly: no NUL character (PostgreSQL refuses it, SQLite would cut
// or keep it) and no half of a surrogate pair (it has no UTF-8 form).
bool isStorableText(const QString& text);
// The first value of a list that is such a text; -1 when there is none.
qsizetype firstUnstorableText(const QVariant* values, qsizetype count);

// Length of a text in the characters a column counts (a character outside the basic plane is one).
int textLength(const QString& text);

} // namespace korva::platform
