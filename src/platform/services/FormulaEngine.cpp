#include "FormulaEngine.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/ColumnLimits.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/services/Clock.h"
#include "platform/services/FormulaEvaluator.h"
#include <QDebug>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <QUuid>
#include <cmath>

namespace korva::platform {
namespace formula {

QString loadText(Connection& conn, const QString& sid, QString* context) {
    const Recordset rs = conn.query(
        QStringLiteral("SELECT vFormula, cContext FROM hr_bd_formular WHERE sid = ? ORDER BY iOrder"), {sid});
    QString text;
    for (int r = 0; r < rs.RecordCount(); ++r)
        text += rs.at(r, 0).toString();
    if (context)
        *context = rs.isEmpty() ? QString() : rs.at(0, 1).toString().trimmed();
    return text;
}

bool saveText(Connection& conn, QString& sid, const QString& context, const QString& target,
              const QString& storedText, QString* error) {
    const QString id = sid.trimmed().isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : sid;
    try {
        TransactionGuard tx(conn);
        conn.exec(QStringLiteral("DELETE FROM hr_bd_formular WHERE sid = ?"), {id});
        conn.exec(QStringLiteral("INSERT INTO hr_bd_formular (sid, iOrder, cContext, cTarget, vFormula, dModified) "
                                 "VALUES (?, 0, ?, ?, ?, ?)"),
                  {id, context, target.left(100), storedText, bindDateTime(Clock::now())});
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
    } catch (const DbError& e) {
        if (error)
            *error = e.message();
        qWarning().noquote() << "korva: formula text not saved:" << e.message();
        return false;
    }
    sid = id;
    return true;
}

void deleteText(Connection& conn, const QString& sid) {
    conn.exec(QStringLiteral("DELETE FROM hr_bd_formular WHERE sid = ?"), {sid});
}

QString overflowMessage() { return QStringLiteral("在定义公式的字段中，有数据溢出，请确认！"); }

QString ApplyResult::skippedText() const {
    QStringList lines;
    for (const Skipped& s : skipped)
        lines << QStringLiteral("%1：%2").arg(s.name, s.reason);
    return lines.join(u'\n');
}

namespace {

QString withScope(const QString& sql, const QString& scope, bool hasWhere) {
    if (scope.trimmed().isEmpty())
        return sql;
    return sql + (hasWhere ? QStringLiteral(" AND (%1)") : QStringLiteral(" WHERE (%1)")).arg(scope);
}

// A value read in place of a column is at most this long, so that long chains of formulas that
// read each other still make statements of a sensible size.
constexpr int kMaxComposedLength = 20000;

// The columns of table that store a formula's value exactly as computed (rounded to the item's
// decimals): on SQLite every column; on PostgreSQL a numeric column of at least those decimals,
// or an integer column for an item without decimals. Empty when the columns cannot be read.
// bounded: the PostgreSQL numeric columns that refuse every value past their item's length.
QSet<QString> exactColumns(Connection& conn, const QString& table, bool postgres, const Catalog& catalog,
                           QSet<QString>* bounded = nullptr) {
    QSet<QString> exact;
    if (!postgres) {
        for (const Item& it : catalog.items())
            exact.insert(it.code.toLower());
        return exact;
    }
    try {
        const Recordset rs = conn.query(
            QStringLiteral("SELECT a.attname, t.typname, a.atttypmod FROM pg_attribute a JOIN pg_type t ON t.oid = "
                           "a.atttypid WHERE a.attrelid = to_regclass(CAST(? AS text)) AND a.attnum > 0 AND NOT "
                           "a.attisdropped"),
            {table});
        QHash<QString, int> places, whole;
        for (const Item& it : catalog.items()) {
            places.insert(it.code.toLower(), std::clamp(it.decimals, 0, 10));
            if (it.length > 0)
                whole.insert(it.code.toLower(), std::max(0, it.length - it.decimals));
        }
        for (int i = 0; i < rs.RecordCount(); ++i) {
            const QString column = rs.at(i, 0).toString().toLower();
            const auto p = places.constFind(column);
            if (p == places.cend())
                continue;
            const QString type = rs.at(i, 1).toString();
            const int mod = rs.at(i, 2).toInt();
            const int scale = (mod - 4) & 0x7ff; // 0x400 and above: a negative scale
            const int precision = ((mod - 4) >> 16) & 0xffff;
            if (bounded && type == QLatin1String("numeric") && mod >= 0 && scale < 0x400 && whole.contains(column) &&
                precision - scale <= whole.value(column))
                bounded->insert(column);
            if (type == QLatin1String("numeric") ? mod < 0 || (scale < 0x400 && scale >= *p)
                                                 : (type == QLatin1String("int2") || type == QLatin1String("int4") ||
                                                    type == QLatin1String("int8")) &&
                                                       *p == 0)
                exact.insert(column);
        }
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: formula columns not read:" << e.message();
        exact.clear();
        if (bounded)
            bounded->clear();
    }
    return exact;
}

// What an item's column holds, as every cell, save and sum reads it: a whole number a 32-bit
// integer (its dictionary length is the integer's size), a decimal its length and decimals.
std::optional<ItemLimits> limitsOf(const Item& it) {
    return itemLimits(it.itemType, it.length, it.decimals);
}

// A written value that does not fit its item, or none at all; empty for an item not checked.
QString unfitSql(const Item& it, const QString& written) {
    const std::optional<ItemLimits> limits = limitsOf(it);
    return limits ? QStringLiteral("%1 OR %2 IS NULL").arg(limits->outOfRangeSql(written), written) : QString();
}

// The value as the column stores it, failing the statement where unfitSql would find it.
QString fitGuard(const Item& it, const QString& written) {
    const std::optional<ItemLimits> limits = limitsOf(it);
    if (!limits)
        return {};
    if (limits->whole)
        return QStringLiteral("%1(%2, -2147483648, 2147483647)").arg(QLatin1String(kSqlFitFunction), written);
    return QStringLiteral("%1(%2, 1%3)")
        .arg(QLatin1String(kSqlFitFunction), written,
             QString(std::max(0, limits->numeric.precision - limits->numeric.scale), u'0'));
}

// The first row in scope (in keyColumns' order) where one of values (SQL of the items' values,
// alike) does not fit its item: the index of that value and the row's keys; -1 when every value fits.
int firstUnfit(Connection& conn, const QString& table, const QString& scope, const QVariantList& params,
               const std::vector<std::pair<const Item*, QString>>& values, const QStringList& keyColumns,
               QVariantList* key) {
    QStringList which, any, keys;
    for (size_t i = 0; i < values.size(); ++i) {
        const QString unfit = unfitSql(*values[i].first, QStringLiteral("(%1)").arg(values[i].second));
        which << QStringLiteral("WHEN %1 THEN %2").arg(unfit).arg(i);
        any << QStringLiteral("(%1)").arg(unfit);
    }
    for (const QString& k : keyColumns)
        if (BatchWriter::isIdentifier(k))
            keys << QStringLiteral("%1.%2").arg(table, k);
    const QString sql = withScope(QStringLiteral("SELECT CASE %1 END%2 FROM %3 WHERE (%4)")
                                      .arg(which.join(u' '), keys.isEmpty() ? QString() : u',' + keys.join(u','),
                                           table, any.join(QStringLiteral(" OR "))),
                                  scope, true) +
                        (keys.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + keys.join(u',')) +
                        QStringLiteral(" LIMIT 1");
    const Recordset rs = conn.query(sql, params);
    if (rs.isEmpty())
        return -1;
    key->clear();
    for (int c = 1; c <= keys.size(); ++c)
        key->append(rs.at(0, c));
    return rs.at(0, 0).toInt();
}

} // namespace

namespace {

// A formula ready to run: its text and translation.
struct Ready {
    QString name;
    QString text;
    Translation t;
};

} // namespace

// What a request needs before it runs, read once for every call that shares it.
struct Prepared {
    bool done = false;
    QString error;
    Catalog catalog;
    std::vector<Ready> ready;
    std::vector<Skipped> skipped;
    QSet<QString> exact;
};

std::shared_ptr<Prepared> sharedPreparation() { return std::make_shared<Prepared>(); }

namespace {

// The catalogue of the request's context and its formulas translated; those that do not are listed
// in result. False with result.error when the catalogue or a text cannot be read.
bool prepareOnce(Connection& conn, const ApplyRequest& request, Catalog& catalog, std::vector<Ready>& ready,
                 ApplyResult& result) {
    try {
        catalog = Catalog::load(conn, request.context);
    } catch (const DbError& e) {
        result.error = e.message();
        return false;
    }
    if (!catalog.valid()) {
        result.error = QStringLiteral("unknown formula context %1").arg(request.context);
        return false;
    }
    for (const FormulaRef& f : request.formulas) {
        QString text = f.text;
        try {
            if (text.isEmpty() && !f.sid.trimmed().isEmpty())
                text = loadText(conn, f.sid);
        } catch (const DbError& e) {
            result.error = e.message();
            return false;
        }
        if (text.trimmed().isEmpty()) {
            result.skipped.push_back({f.name, QStringLiteral("公式内容为空")});
            continue;
        }
        Translation t = translate(text, catalog, f.targetCode, request.writeTable, conn.dialect());
        if (!t.ok) {
            result.skipped.push_back({f.name, t.error});
            continue;
        }
        ready.push_back({f.name, text, std::move(t)});
    }
    return true;
}

// The request's preparation: the one it shares with earlier calls, else made now (and then
// shared). Null with result.error when the catalogue or a text cannot be read.
std::shared_ptr<const Prepared> prepare(Connection& conn, const ApplyRequest& request, ApplyResult& result) {
    std::shared_ptr<Prepared> p = request.prepared ? request.prepared : std::make_shared<Prepared>();
    if (!p->done) {
        ApplyResult made;
        if (prepareOnce(conn, request, p->catalog, p->ready, made))
            p->exact = exactColumns(conn, request.writeTable, conn.dialect().isPostgres(), p->catalog);
        p->error = made.error;
        p->skipped = made.skipped;
        p->done = true;
    }
    result.skipped = p->skipped;
    if (!p->error.isEmpty()) {
        result.error = p->error;
        return nullptr;
    }
    return p;
}

// The item's new value kept from going negative where it is a user item. A NULL stays NULL (and
// is an overflow); SQLite's MAX gives NULL for it.
QString clamped(const Item& item, const QString& value, bool postgres) {
    if (item.system)
        return value;
    return postgres ? QStringLiteral("CASE WHEN %1 < 0 THEN 0 ELSE %1 END").arg(value)
                    : QStringLiteral("MAX(%1, 0)").arg(value);
}

constexpr QChar kPlaceholderOpen = u'\x01', kPlaceholderClose = u'\x02';

} // namespace

QString fusedColumn(const QString& column) {
    return kPlaceholderOpen + column.toLower() + kPlaceholderClose;
}

QString resolveFused(const QString& value, const std::function<QString(const QString& column)>& valueOf) {
    QString out;
    out.reserve(value.size() * 2);
    qsizetype at = 0;
    for (;;) {
        const qsizetype open = value.indexOf(kPlaceholderOpen, at);
        if (open < 0)
            break;
        const qsizetype close = value.indexOf(kPlaceholderClose, open + 1);
        if (close < 0)
            break;
        out += QStringView(value).mid(at, open - at);
        out += valueOf(value.mid(open + 1, close - open - 1));
        at = close + 1;
    }
    out += QStringView(value).mid(at);
    return out;
}

Fused fuse(Connection& conn, const ApplyRequest& request) {
    Fused fused;
    ApplyResult ignored;
    const std::shared_ptr<const Prepared> prepared = prepare(conn, request, ignored);
    if (!prepared)
        return fused;
    const Catalog& catalog = prepared->catalog;
    const std::vector<Ready>& ready = prepared->ready;
    const bool postgres = conn.dialect().isPostgres();
    QSet<QString> bounded;
    const QSet<QString> exact = exactColumns(conn, request.writeTable, postgres, catalog, &bounded);
    // Every column a formula may read is read through its placeholder; a fused formula's item
    // reads that formula's value instead.
    QHash<QString, QString> values;
    for (const Item& it : catalog.items())
        if (!it.person)
            values.insert(it.code.toLower(), fusedColumn(it.code));
    QSet<QString> fusedTargets;
    for (const Ready& r : ready) {
        const Item& item = *r.t.target;
        const QString target = item.code.toLower();
        if (fusedTargets.contains(target))
            break;
        bool fits = true;
        for (const QString& read : r.t.reads)
            if (fusedTargets.contains(read.toLower()) && !exact.contains(read.toLower()))
                fits = false;
        if (!fits)
            break;
        const Translation t = translate(r.text, catalog, item.code, request.writeTable, conn.dialect(), &values);
        if (!t.ok || t.expression.size() > kMaxComposedLength)
            break;
        const QString value = clamped(item, t.expression, postgres);
        fused.targets << item.code;
        fused.values << value;
        // What apply's check finds in the written value; past the length, unless the column
        // refuses such a value itself.
        const QString written = fusedColumn(item.code);
        fused.checks << (!limitsOf(item)            ? QString()
                         : bounded.contains(target) ? QStringLiteral("%1 IS NULL").arg(written)
                                                    : unfitSql(item, written));
        fused.guards << (postgres ? QString() : fitGuard(item, written));
        fusedTargets.insert(target);
        values.insert(target, value);
        ++fused.count;
    }
    return fused;
}

ApplyResult apply(Connection& conn, const ApplyRequest& request) {
    ApplyResult result;
    const std::shared_ptr<const Prepared> prepared = prepare(conn, request, result);
    if (!prepared)
        return result;
    const Catalog& catalog = prepared->catalog;
    const std::vector<Ready>& ready = prepared->ready;
    if (!result.skipped.empty())
        qWarning().noquote() << "korva: formulas skipped:" << result.skippedText();

    // Formulas run in order, each seeing what the ones before it wrote. They are put together into
    // groups, each one UPDATE with the clamp of a user item inside it and one overflow check: a row
    // is written once a group, not twice and read once more a formula. A formula that reads an item
    // an earlier one of its group wrote reads that formula's value in place of the column, where the
    // column stores exactly that value; else, or when it writes an item the group already wrote, it
    // starts a new group. The values are those of running the formulas one at a time. Formulas
    // already written elsewhere (doneFirst) make groups of their own.
    const bool postgres = conn.dialect().isPostgres();
    const QSet<QString>& exact = prepared->exact;
    struct Member {
        const Ready* r;
        QString value; // the SQL of the item's new value, clamped where it is kept from going negative
    };
    struct Group {
        std::vector<Member> members;
        bool done = false; // written elsewhere but on the pending rows
    };
    std::vector<Group> groups;
    {
        QSet<QString> written;
        QHash<QString, QString> values; // what the group has written so far, by item
        for (size_t i = 0; i < ready.size(); ++i) {
            const Ready& r = ready[i];
            const bool done = static_cast<int>(i) < request.doneFirst;
            const Item& item = *r.t.target;
            const QString target = item.code.toLower();
            bool joins = !groups.empty() && groups.back().done == done && !written.contains(target);
            bool reread = false;
            for (const QString& read : r.t.reads)
                if (written.contains(read.toLower())) {
                    reread = true;
                    joins = joins && exact.contains(read.toLower());
                }
            Translation t = r.t;
            if (joins && reread) {
                Translation composed =
                    translate(r.text, catalog, item.code, request.writeTable, conn.dialect(), &values);
                if (composed.ok && composed.expression.size() <= kMaxComposedLength)
                    t = std::move(composed);
                else
                    joins = false;
            }
            if (!joins) {
                groups.push_back({{}, done});
                written.clear();
                values.clear();
            }
            const QString value = clamped(item, t.expression, postgres);
            groups.back().members.push_back({&r, value});
            written.insert(target);
            values.insert(target, value);
        }
    }
    // The parts of the rows: below the first split (or without a value), between two, from the last.
    std::vector<std::pair<QString, QVariantList>> parts;
    const QString split = QStringLiteral("%1.%2").arg(request.writeTable, request.splitColumn);
    if (!request.splits.isEmpty() && BatchWriter::isIdentifier(request.splitColumn)) {
        parts.push_back({QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(split), {request.splits.first()}});
        for (qsizetype i = 1; i < request.splits.size(); ++i)
            parts.push_back({QStringLiteral("%1 >= ? AND %1 < ?").arg(split),
                             {request.splits.at(i - 1), request.splits.at(i)}});
        parts.push_back({QStringLiteral("%1 >= ?").arg(split), {request.splits.last()}});
    } else {
        parts.push_back({});
    }
    QString running; // the items of the group being run, named when the database refuses a value
    try {
        TransactionGuard tx(conn);
        for (size_t g = 0; g < groups.size(); ++g) {
            const Group& group = groups[g];
            QStringList sets, names;
            // The checked items' new values, and the same items as the statement leaves them.
            std::vector<std::pair<const Item*, QString>> computed, written;
            for (const Member& m : group.members) {
                const Item& target = *m.r->t.target;
                names << target.code;
                sets << QStringLiteral("%1 = %2").arg(target.code, m.value);
                if (limitsOf(target)) {
                    computed.push_back({&target, m.value});
                    written.push_back({&target, target.code});
                }
            }
            running = names.join(u',');
            const QString update = QStringLiteral("UPDATE %1 SET %2").arg(request.writeTable, sets.join(", "));
            // Formulas written elsewhere run here on the pending rows only.
            QString scope = request.scope;
            const QVariantList& scopeParams = request.scopeParams;
            const bool runs = !group.done || !request.pendingScope.trimmed().isEmpty();
            if (group.done && runs)
                scope = scope.trimmed().isEmpty() ? request.pendingScope
                                                  : QStringLiteral("(%1) AND (%2)").arg(scope, request.pendingScope);
            // Values the statement that wrote them checked already: only those of the pending rows.
            const bool checkedElsewhere = group.done && request.doneChecked;
            const bool checks = !computed.empty() && (!checkedElsewhere || !request.pendingScope.trimmed().isEmpty());
            const QString checkScope = checkedElsewhere ? scope : request.scope;
            const auto refuse = [&](const std::vector<std::pair<const Item*, QString>>& values) {
                QVariantList key;
                const int at = firstUnfit(conn, request.writeTable, checkScope, request.scopeParams, values,
                                          request.keyColumns, &key);
                if (at < 0)
                    return false;
                const Item& item = *values[size_t(at)].first;
                result.overflow = true;
                result.item = item.code;
                result.itemCaption = item.caption.trimmed().isEmpty() ? item.code : item.caption.trimmed();
                result.key = key;
                for (const Member& m : group.members)
                    if (m.r->t.target == &item)
                        result.error = QStringLiteral("%1 overflows %2").arg(m.r->name, item.code);
                return true;
            };
            // PostgreSQL refuses a value its column cannot hold inside the statement, which then
            // tells no row: the values are tested before they are written. SQLite keeps any value,
            // so the written ones are tested (and those written elsewhere).
            if (checks && postgres && runs && refuse(computed))
                return result; // the guard rolls everything back
            for (size_t p = 0; p < parts.size(); ++p) {
                const auto& [part, values] = parts[p];
                if (runs && part.isEmpty()) {
                    conn.exec(withScope(update, scope, false), scopeParams);
                } else if (runs) {
                    const QString where =
                        scope.trimmed().isEmpty() ? part : QStringLiteral("(%1) AND %2").arg(scope, part);
                    conn.exec(withScope(update, where, false), scopeParams + values);
                }
                if (request.progress)
                    request.progress((double(g) + double(p + 1) / double(parts.size())) / double(groups.size()));
            }
            if (checks && (!postgres || !runs) && refuse(written))
                return result; // the guard rolls everything back
            result.applied += static_cast<int>(group.members.size());
            if (request.ran)
                request.ran(result.applied, static_cast<int>(ready.size()));
        }
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
    } catch (const DbError& e) {
        // A value the database itself refused (numeric field overflow) or a failed statement.
        result.overflow = true;
        result.applied = 0;
        result.item = running;
        result.error = e.message();
        result.code = e.code();
        qWarning().noquote() << "korva: formulas not applied:" << e.message();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace formula

QString clsFormulaTranslator::FormulaText(const QString& sid) {
    m_error.clear();
    if (!m_conn)
        return {};
    try {
        QString context;
        const QString text = formula::loadText(*m_conn, sid.trimmed(), &context);
        if (!context.isEmpty())
            m_lastContext = context;
        return text;
    } catch (const DbError& e) {
        m_error = e.message();
        return {};
    }
}

const formula::Catalog& clsFormulaTranslator::catalog(const QString& context) {
    for (const formula::Catalog& c : m_catalogs)
        if (c.context() == context)
            return c;
    m_catalogs.push_back(formula::Catalog::load(*m_conn, context));
    return m_catalogs.back();
}

QString clsFormulaTranslator::DisplayText(const QString& text, const QString& context) {
    const QString ctx = context.isEmpty() ? m_lastContext : context;
    if (!m_conn || ctx.isEmpty())
        return text;
    try {
        return formula::toDisplay(text, catalog(ctx));
    } catch (const DbError& e) {
        m_error = e.message();
        return text;
    }
}

bool clsFormulaTranslator::Translate(const QString& target, const QString& sid, QString& statement,
                                     const QString& context, bool& ok) {
    ok = false;
    statement.clear();
    m_error.clear();
    if (!m_conn) {
        m_error = QStringLiteral("no connection");
        return false;
    }
    const QString table = target.section(u'.', 0, 0).trimmed();
    const QString code = target.section(u'.', 1).trimmed();
    try {
        const formula::Catalog& cat = catalog(context);
        if (!cat.valid() || table.compare(cat.table(), Qt::CaseInsensitive) != 0) {
            m_error = QStringLiteral("目标%1不属于公式的表").arg(target);
            return false;
        }
        const QString text = formula::loadText(*m_conn, sid.trimmed());
        if (text.trimmed().isEmpty()) {
            m_error = QStringLiteral("公式内容为空");
            return false;
        }
        const formula::Translation t = formula::translate(text, cat, code, cat.table(), m_conn->dialect());
        if (!t.ok) {
            m_error = t.error;
            return false;
        }
        statement = t.statement;
        ok = true;
        return true;
    } catch (const DbError& e) {
        m_error = e.message();
        return false;
    }
}

} // namespace korva::platform
