/*
 * Builds the SQL fragments that differ between SQLite and PostgreSQL, and replaces the schema
 * tokens in DDL texts. The token list is read from the built-in resource at first use and kept for
 * the life of the process. If that read fails the list stays empty, translateDdl() returns its
 * text with the tokens still in it, and only schemaTokensError() tells why. The two dialects hold
 * no state and are shared. Their helpers paste arguments into the SQL as text and quote nothing.
 */
#include "platform/data/Dialect.h"
#include "platform/data/DialectNullSafe.h"
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace korva::platform {

namespace {

// Outcome of the one read of the token resource: when error is set, tokens is empty.
struct BuiltInTokens {
    QList<SchemaToken> tokens;
    QString error;
};

// The function-local static makes the first caller do the reading, with other threads waiting for
// it. A failure is kept as well and not tried again.
const BuiltInTokens& builtInTokens() {
    static const BuiltInTokens built = [] {
        BuiltInTokens out;
        QFile f(QStringLiteral(":/schema/tokens.txt"));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            out.error = QStringLiteral("schema/tokens.txt cannot be read");
        else if (!parseSchemaTokens(QString::fromUtf8(f.readAll()), &out.tokens, &out.error))
            out.tokens.clear();
        return out;
    }();
    return built;
}

} // namespace

// Collects into a local list and copies it out at the end, so a refused text leaves *tokens as it
// was. Both pointers may be null.
bool parseSchemaTokens(const QString& text, QList<SchemaToken>* tokens, QString* error) {
    static const QRegularExpression tokenForm(QStringLiteral("^\\{\\{[A-Za-z0-9_]+\\}\\}$"));
    QList<SchemaToken> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('|'));
        // A line needs exactly two bars, but a value may be empty: "{{A}} | x |" splits into three
        // fields and makes the token vanish on PostgreSQL.
        if (fields.size() != 3 || !tokenForm.match(fields[0].trimmed()).hasMatch()) {
            if (error)
                *error = QStringLiteral("schema/tokens.txt line %1: not \"{{TOKEN}} | SQLite | PostgreSQL\"").arg(i + 1);
            return false;
        }
        out.append({fields[0].trimmed(), fields[1].trimmed(), fields[2].trimmed()});
    }
    if (tokens)
        *tokens = out;
    return true;
}

QString substituteSchemaTokens(QString ddl, const QList<SchemaToken>& tokens, bool postgres) {
    // Each replacement runs over the result of the one before, so a value that contains a token
    // listed later is replaced in turn. Reordering the list can therefore change the DDL.
    for (const SchemaToken& t : tokens)
        ddl.replace(t.token, postgres ? t.postgres : t.sqlite);
    return ddl;
}

QString schemaTokensError() { return builtInTokens().error; }

QString Dialect::translateDdl(QString ddl) const {
    return substituteSchemaTokens(std::move(ddl), builtInTokens().tokens, isPostgres());
}

namespace {

class SqliteDialect : public Dialect {
public:
    QString name() const override { return QStringLiteral("SQLite"); }
    // arg() with both arguments fills the two places in one pass. Chained calls would also replace
    // a %2 that happens to stand inside the first argument.
    QString createTempTable(const QString& name, const QString& columns) const override {
        return QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(name, columns);
    }
    QString emptyWorkTable(const QString& name) const override {
        return QStringLiteral("DELETE FROM %1").arg(name);
    }
    // The parentheses keep a compound day count whole, since || binds tighter than +. With n = -3,
    // 2024-03-01 takes the modifier '-3 days' and gives 2024-02-27.
    QString addDays(const QString& d, const QString& n) const override {
        return QStringLiteral("date(%1, (%2) || ' days')").arg(d, n);
    }
    // date() cuts off the time of day first, so 23:00 to 01:00 the next night counts as 1 day. The
    // raw difference of about 0.08 would be cast to 0.
    QString daysBetween(const QString& a, const QString& b) const override {
        return QStringLiteral("CAST(julianday(date(%2)) - julianday(date(%1)) AS INTEGER)").arg(a, b);
    }
    // Relies on the stored text beginning with YYYY-MM-DD.
    QString dateText(const QString& e) const override { return QStringLiteral("substr(%1, 1, 10)").arg(e); }
    // julianday() counts in fractional days, 1440 minutes each. Rounding comes before the cast
    // because a difference of 29.9999 minutes would otherwise be cut to 29.
    QString minutesBetween(const QString& a, const QString& b) const override {
        return QStringLiteral("CAST(round((julianday(%2) - julianday(%1)) * 1440) AS INTEGER)").arg(a, b);
    }
    QString listTablesSql() const override {
        return QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
    }
    // The schema prefix picks the database: qvsystem has to be attached under that name, and main
    // keeps temporary tables out of the count.
    QString tableExistsSql(bool system) const override {
        return system ? QStringLiteral("SELECT count(*) FROM qvsystem.sqlite_master WHERE type='table' AND lower(name) = ?")
                      : QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE type='table' AND lower(name) = ?");
    }
    QString listColumnsSql() const override {
        return QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid");
    }
    QString columnTypeSql() const override {
        return QStringLiteral("SELECT type FROM pragma_table_info(?) WHERE lower(name) = ?");
    }
};

class PostgresDialect : public Dialect {
public:
    QString name() const override { return QStringLiteral("PostgreSQL"); }
    bool isPostgres() const override { return true; }
    QString createTempTable(const QString& name, const QString& columns) const override {
        return QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(name, columns);
    }
    QString emptyWorkTable(const QString& name) const override {
        return QStringLiteral("TRUNCATE %1").arg(name);
    }
    // In PostgreSQL a date plus an integer is again a date; the first cast also drops a time of
    // day.
    QString addDays(const QString& d, const QString& n) const override {
        return QStringLiteral("(CAST(%1 AS date) + CAST(%2 AS integer))").arg(d, n);
    }
    // Subtracting two dates gives an integer number of days, so no rounding is needed once both
    // sides are cast.
    QString daysBetween(const QString& a, const QString& b) const override {
        return QStringLiteral("(CAST(%2 AS date) - CAST(%1 AS date))").arg(a, b);
    }
    QString dateText(const QString& e) const override {
        return QStringLiteral("to_char(%1, 'YYYY-MM-DD')").arg(e);
    }
    // EPOCH turns the interval into seconds, which are divided by 60 and rounded to the nearest
    // minute: 100 seconds give 2.
    QString minutesBetween(const QString& a, const QString& b) const override {
        return QStringLiteral("CAST(round(EXTRACT(EPOCH FROM (CAST(%2 AS timestamp) - CAST(%1 AS timestamp))) / 60) "
                              "AS integer)")
            .arg(a, b);
    }
    QString listTablesSql() const override {
        return QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                              "current_schema() AND table_type = 'BASE TABLE'");
    }
    // Here qvsystem is a schema of the same database, not an attached one.
    QString tableExistsSql(bool system) const override {
        return system ? QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'qvsystem' "
                                       "AND lower(table_name) = ?")
                      : QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = "
                                       "current_schema() AND lower(table_name) = ?");
    }
    QString listColumnsSql() const override {
        return QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                              "current_schema() AND lower(table_name) = ? ORDER BY ordinal_position");
    }
    // Precision and scale sit in columns of their own and are put together again: 8 and 2 give
    // "numeric(8,2)". A numeric declared without a precision stays "numeric".
    QString columnTypeSql() const override {
        return QStringLiteral("SELECT CASE WHEN data_type = 'numeric' AND numeric_precision IS NOT NULL THEN "
                              "'numeric(' || numeric_precision || ',' || COALESCE(numeric_scale, 0) || ')' "
                              "ELSE data_type END FROM information_schema.columns WHERE table_schema = "
                              "current_schema() AND lower(table_name) = ? AND lower(column_name) = ?");
    }
};

} // namespace

std::shared_ptr<Dialect> Dialect::sqlite() {
    static auto d = std::make_shared<SqliteDialect>();
    return d;
}
std::shared_ptr<Dialect> Dialect::postgres() {
    static auto d = std::make_shared<PostgresDialect>();
    return d;
}

} // namespace korva::platform

namespace korva::platform {

// A plain = yields NULL as soon as one side is NULL. The condition comes without outer
// parentheses, which matters when it is combined with operators that bind tighter.
QString nullSafeEqual(const Dialect& dialect, const QString& a, const QString& b) {
    return dialect.isPostgres() ? QStringLiteral("%1 IS NOT DISTINCT FROM %2").arg(a, b)
                                : QStringLiteral("%1 IS %2").arg(a, b);
}

} // namespace korva::platform
