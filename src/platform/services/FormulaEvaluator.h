#pragma once
#include <QByteArray>
#include <QString>
#include <memory>
#include <string_view>
#include <vector>

namespace korva::platform::formula {

// Exact decimal evaluation of a translated formula where the database has no decimal
// arithmetic of its own (SQLite computes in binary floating point and turns inf - inf into
// NULL). The translator writes the formula as a program in postfix order; the database hands
// it the row's item values. Results agree with PostgreSQL's numeric arithmetic.
//
// Program: tokens separated by one blank.
//   123.45     a number            #k  item k as a number (null 0)   @k  item k as a date text
//   + - * /    (x / 0 is 0)        ~   negation
//   = <> < <= > >=   numbers        d= d<> d< d<= d> d>=   dates (null when either is null)
//   and or not   (SQL's three-valued logic)   if   (condition, then, else)
//   round<p> abs int ceil floor nz min<n> max<n> years

struct Program;

// Null with error when the text is no program.
std::shared_ptr<const Program> compileProgram(std::string_view text, QString* error);

// One value the database hands over.
struct Arg {
    enum Kind { Null, Integer, Real, Text } kind = Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray text;
};

struct EvalResult {
    bool ok = false;
    bool integral = false; // whole and within 64 bits: integer holds it
    qint64 integer = 0;
    double real = 0;       // the nearest double of the exact value otherwise
    QString error;
};

// Runs the program on the values; fails on a malformed program or a value too large to store.
EvalResult evaluate(const Program& program, const std::vector<Arg>& args);

// Name of the SQL function that runs a program: name(program, item values...).
inline constexpr const char* kSqlFunction = "korva_formula";
// Name of the SQL function name(value, limit) that gives the value as it is, or fails the statement
// when the value is NULL or its magnitude is at least limit (as ABS(value) >= limit).
inline constexpr const char* kSqlFitFunction = "korva_fit";

} // namespace korva::platform::formula
