#pragma once
#include <QList>
#include <QString>
#include <memory>

namespace korva::platform {

// A token of the schema files and what it becomes on each database (schema/tokens.txt).
struct SchemaToken {
    QString token, sqlite, postgres;
};
// Reads the text of schema/tokens.txt: blank and '#' lines skipped, every other line
// "{{NAME}} | SQLite | PostgreSQL" (fields trimmed, NAME of letters, digits and '_'). False on
// the first line that is neither, named in *error; scripts/create-pg-account.sh refuses the same.
bool parseSchemaTokens(const QString& text, QList<SchemaToken>* tokens, QString* error);
// Substitutes the tokens in a DDL text, in the file's order.
QString substituteSchemaTokens(QString ddl, const QList<SchemaToken>& tokens, bool postgres);
// Why the built-in schema/tokens.txt cannot be read; empty when it reads.
QString schemaTokensError();

// The few places where SQLite and PostgreSQL differ; everything else is portable SQL.
class Dialect {
public:
    virtual ~Dialect() = default;
    virtual QString name() const = 0;
    virtual bool isPostgres() const { return false; }
    // DDL of a connection-private work table.
    virtual QString createTempTable(const QString& name, const QString& columns) const = 0;
    // Statement emptying a work table that is rewritten whole again and again. PostgreSQL vacuums
    // no temporary table: deleted rows would stay in its file and index, every later read of it
    // slower; a truncated one starts afresh (SQLite's unconditional DELETE does so by itself).
    virtual QString emptyWorkTable(const QString& name) const = 0;
    // Expression: date + n days (n an integer expression), giving a date.
    virtual QString addDays(const QString& dateExpr, const QString& daysExpr) const = 0;
    // Expression: whole days from a to b.
    virtual QString daysBetween(const QString& a, const QString& b) const = 0;
    // Expression: a date/timestamp column as 'YYYY-MM-DD' text.
    virtual QString dateText(const QString& expr) const = 0;
    // Expression: minutes between two timestamps (b - a).
    virtual QString minutesBetween(const QString& a, const QString& b) const = 0;
    // Substitutes the schema tokens of a DDL text (schema/tokens.txt).
    QString translateDdl(QString ddl) const;
    // Query listing the tables of the account (name column only).
    virtual QString listTablesSql() const = 0;
    // Query counting tables of one name (bound, lower case) in the account or the system database.
    virtual QString tableExistsSql(bool system) const = 0;
    // Query listing the column names of one account table (bound: the table name, lower case).
    virtual QString listColumnsSql() const = 0;
    // Query giving the declared type of one column as "numeric(p,s)" for a numeric of a given
    // precision (bound: table and column name, lower case); no row for an unknown column.
    virtual QString columnTypeSql() const = 0;

    static std::shared_ptr<Dialect> sqlite();
    static std::shared_ptr<Dialect> postgres();
};

} // namespace korva::platform
