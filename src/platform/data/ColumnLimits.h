#pragma once
#include <QString>
#include <QVariant>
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

// What a number item of the result tables holds, read one way by every cell, save, sum and check.
// A whole number (item type 3) is stored in an integer column and holds what a 32-bit integer
// holds: the dictionary's length 4 of such an item is the integer's size, not a count of digits.
// A decimal (item type 4) holds what its column's precision and scale hold.
struct ItemLimits {
    bool whole = false;
    NumericLimits numeric; // a decimal's precision and scale; a whole number's {10, 0}
    double min = 0, max = 0;

    // Whether the column keeps the value once it rounds it to its scale.
    bool fits(double value) const;
    // The value the column stores for a plain decimal text ("-12.50", "+3", ".5", blanks around):
    // rounded to its scale half away from zero on the text, as PostgreSQL rounds a numeric ("1.005"
    // into two places is 1.01, "1.6" into a whole number 2), as a qlonglong or a double; nothing
    // when the text is no such number or the rounded value does not fit.
    std::optional<QVariant> stored(const QString& text) const;
    // An SQL condition true where the number expr (already rounded to the scale) does not fit;
    // expr must be a column or a parenthesised expression.
    QString outOfRangeSql(const QString& expr) const;
};
// The limits of an item of the given dictionary type, length and decimals; nothing for an item
// that is no number, or a decimal without a length.
std::optional<ItemLimits> itemLimits(int itemType, int length, int decimals);
// The same for a column of a result table: a decimal column as the schema declares it, else as
// the dictionary gives it (a column added at run time).
std::optional<ItemLimits> itemLimits(const QString& table, const QString& column, int itemType, int length,
                                     int decimals);
// A plain decimal text rounded to places after the point, half away from zero: "1.005" to 2 is
// "1.01", "-2.5" to 0 is "-3", "0.004" to 2 is "0.00". Nothing when the text is no plain decimal.
std::optional<QString> roundedDecimalText(const QString& text, int places);
// The same rule on an amount the computations give in ten-thousandths (their finest figure):
// rounded to places decimals and still in ten-thousandths (10050 to 2 places is 10100).
qint64 roundedTenThousandths(qint64 tenThousandths, int places);
// A computed amount as a column of that scale stores it on either database: first to
// ten-thousandths, then to the scale on those digits (1.005 h into two places is 1.01).
double storedAmount(double value, int places);

// A text both databases store exactly: no NUL character (PostgreSQL refuses it, SQLite would cut
// or keep it) and no half of a surrogate pair (it has no UTF-8 form).
bool isStorableText(const QString& text);
// The first value of a list that is such a text; -1 when there is none.
qsizetype firstUnstorableText(const QVariant* values, qsizetype count);

// Length of a text in the characters a column counts (a character outside the basic plane is one).
int textLength(const QString& text);

} // namespace korva::platform
