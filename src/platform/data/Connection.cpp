#include "platform/data/Connection.h"
#include <atomic>
#include "platform/data/ColumnLimits.h"
#include "platform/data/DbError.h"
#include "platform/data/OpenTransactions.h"
#include "platform/data/RowReader.h"
#include "platform/data/SideConnection.h"
#include "platform/data/SqliteApi.h"
#include "platform/data/StatementError.h"
#include "platform/data/WaitWatch.h"
#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <unistd.h>

namespace korva::platform {

namespace {
thread_local QString t_lastErrorCode;
thread_local std::function<void()> t_busyObserver;
}

QString lastStatementErrorCode() {
    return t_lastErrorCode;
}
bool lastStatementTimedOut() {
    return t_lastErrorCode == QLatin1String("57014");
}
bool isUniqueViolation(const QString& code) {
    return code == QLatin1String("23505") || code == QLatin1String("2067") || code == QLatin1String("1555");
}
bool isOverflowCode(const QString& code) {
    return code == QLatin1String("22003");
}
bool isRepeatableCode(const QString& code) {
    return code == QLatin1String("40P01") || code == QLatin1String("40001");
}
bool isBusyCode(const QString& code) {
    if (code == QLatin1String("55P03") || isRepeatableCode(code))
        return true;
    // SQLite's primary codes 5 (busy) and 6 (locked), and their extended forms.
    bool ok = false;
    const int n = code.toInt(&ok);
    return ok && n > 0 && ((n & 0xff) == 5 || (n & 0xff) == 6);
}
QString busyText() {
    return QStringLiteral("数据正被其他用户修改，请稍后重试。");
}
QString failureText(const DbError& e, const QString& otherwise) {
    return isBusyCode(e.code()) ? busyText() : otherwise;
}
void noteStatementErrorCode(const QString& code) {
    t_lastErrorCode = code;
    if (t_busyObserver && isBusyCode(code))
        t_busyObserver();
}
void setBusyObserver(std::function<void()> observer) {
    t_busyObserver = std::move(observer);
}

namespace {
QAtomicInteger<qint64> s_connectionSerial = 0;

// How long a statement waits for another session's lock (milliseconds): the connection string's
// BusyTimeout, or 15 s.
int busyTimeout(const ConnectionString& cs) {
    constexpr int kDefaultBusyTimeoutMs = 15000;
    bool ok = false;
    const int busy = cs.value("busytimeout").toInt(&ok);
    return ok && busy >= 0 ? busy : kDefaultBusyTimeoutMs;
}

QString describeParams(const QVariantList& params) {
    QStringList out;
    for (const QVariant& v : params)
        out << (v.isNull() ? QStringLiteral("NULL") : v.toString());
    return out.join(QStringLiteral(", "));
}

// Digits written by hand: the format's parser costs microseconds a value, and lists read
// tens of thousands of dates. Years outside 1-9999 go through the format.
void putDigits(QChar*& at, int value, int count) {
    for (int i = count - 1; i >= 0; --i, value /= 10)
        at[i] = QChar(u'0' + value % 10);
    at += count;
}
// Null for a year it does not write.
QString isoText(const QDate& d, const QTime* t) {
    const int y = d.year();
    if (!d.isValid() || y < 1 || y > 9999 || (t && !t->isValid()))
        return {};
    QString out(t ? 19 : 10, Qt::Uninitialized);
    QChar* at = out.data();
    putDigits(at, y, 4);
    *at++ = u'-';
    putDigits(at, d.month(), 2);
    *at++ = u'-';
    putDigits(at, d.day(), 2);
    if (t) {
        *at++ = u' ';
        putDigits(at, t->hour(), 2);
        *at++ = u':';
        putDigits(at, t->minute(), 2);
        *at++ = u':';
        putDigits(at, t->second(), 2);
    }
    return out;
}

// PostgreSQL hands back typed dates, times and booleans; SQLite gives ISO text and 0/1. Readers
// see the SQLite forms on both, so code behaves the same whichever database it runs on.
QVariant sameAsSqlite(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::QDate: {
        if (v.isNull())
            return QVariant(QMetaType::fromType<QString>());
        const QDate d = v.toDate();
        const QString text = isoText(d, nullptr);
        return QVariant(text.isNull() ? d.toString(QStringLiteral("yyyy-MM-dd")) : text);
    }
    case QMetaType::QDateTime: {
        if (v.isNull())
            return QVariant(QMetaType::fromType<QString>());
        // The fields as stored (wall clock): no shift to or from UTC. A time in the local zone's
        // daylight-saving gap makes the driver's value invalid, but its fields stay as stored.
        const QDateTime dt = v.toDateTime();
        const QTime t = dt.time();
        const QString text = isoText(dt.date(), &t);
        return QVariant(text.isNull() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : text);
    }
    case QMetaType::QTime:
        return v.isNull() ? QVariant(QMetaType::fromType<QString>())
                          : QVariant(v.toTime().toString(QStringLiteral("HH:mm:ss")));
    case QMetaType::Bool:
        return v.isNull() ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(qlonglong(v.toBool() ? 1 : 0));
    default:
        return v;
    }
}

QString pgPassword(const ConnectionString& cs) {
    // Only the name of where the password lives travels in the connection string.
    const QString env = cs.value("passwordenv");
    if (!env.isEmpty())
        return qEnvironmentVariable(env.toLocal8Bit().constData());
    const QString key = cs.value("passwordsetting");
    if (!key.isEmpty()) {
        QSettings s;
        return s.value(key).toString();
    }
    return qEnvironmentVariable("KORVA_PG_PASSWORD");
}
} // namespace

Connection::Connection()
    : m_name(QStringLiteral("korva_%1_%2").arg(++s_connectionSerial).arg(QUuid::createUuid().toString(QUuid::Id128))),
      m_dialect(Dialect::sqlite()) {}

Connection::~Connection() {
    close();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

bool Connection::open(const QString& connectionString, QString* error, bool allowCreate) {
    close();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    m_connectionString = connectionString;
    m_depth = 0;
    m_rollbackOnly = false;
    m_aborted = false;
    const ConnectionString cs = ConnectionString::parse(connectionString);
    m_busyTimeoutMs = busyTimeout(cs);
    m_openFailure = OpenFailure::None;
    auto fail = [&](const QString& why, OpenFailure kind = OpenFailure::Other) {
        m_openFailure = kind;
        if (error)
            *error = why;
        qWarning().noquote() << "korva: cannot open" << cs.redacted() << ":" << why;
        close();
        return false;
    };
    if (cs.kind() == ConnectionString::Kind::SQLite) {
        m_dialect = Dialect::sqlite();
        const QString file = cs.value("database");
        if (file.isEmpty())
            return fail(QStringLiteral("no database file"));
        if (!allowCreate && file != ":memory:" && !QFileInfo::exists(file))
            return fail(QStringLiteral("database file not found"), OpenFailure::FileMissing);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
        if (!db.open())
            return fail(db.lastError().text());
        try {
            // A corrupt or foreign file opens lazily; read its catalogue to find out now.
            scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            // Formulas compute as exact decimals through a function of ours.
            if (!SqliteApi::installFormulaFunction(*this))
                return fail(QStringLiteral("the formula function cannot be installed"));
            // A wait for another session's write shows the wait cursor from its start; where
            // the driver's library cannot be reached its own busy timeout stays.
            SqliteApi::installLockWait(*this, m_busyTimeoutMs);
            const QString sys = cs.value("system");
            if (!sys.isEmpty()) {
                if (!allowCreate && !QFileInfo::exists(sys))
                    return fail(QStringLiteral("system database file not found"), OpenFailure::FileMissing);
                exec(QStringLiteral("ATTACH DATABASE ? AS qvsystem"), {sys});
                scalar(QStringLiteral("SELECT count(*) FROM qvsystem.sqlite_master"));
            }
        } catch (const DbError& e) {
            return fail(e.message(), OpenFailure::NotADatabase);
        }
        return true;
    }
    if (cs.kind() == ConnectionString::Kind::PostgreSQL) {
        m_dialect = Dialect::postgres();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(cs.value("host").isEmpty() ? QStringLiteral("127.0.0.1") : cs.value("host"));
        if (!cs.value("port").isEmpty())
            db.setPort(cs.value("port").toInt());
        db.setDatabaseName(cs.value("database"));
        db.setUserName(cs.value("user"));
        db.setPassword(pgPassword(cs));
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        if (!db.open()) {
            const QString why = db.lastError().text();
            const bool refused = why.contains(QStringLiteral("password"), Qt::CaseInsensitive) ||
                                 why.contains(QStringLiteral("authentication"), Qt::CaseInsensitive);
            const bool noDatabase = why.contains(QStringLiteral("does not exist"), Qt::CaseInsensitive);
            return fail(why, refused      ? OpenFailure::PasswordRefused
                             : noDatabase ? OpenFailure::FileMissing
                                          : OpenFailure::ServerUnreachable);
        }
        try {
            const QString schema = cs.value("schema");
            if (!schema.isEmpty()) {
                // The schema name comes from our own configuration; quote it as an identifier.
                QString quoted = schema;
                quoted.replace('"', QStringLiteral("\"\""));
                exec(QStringLiteral("SET search_path TO \"%1\", public").arg(quoted));
            }
            exec(QStringLiteral("SET client_min_messages TO warning"));
            // A clerk waits for another session's lock as long as on SQLite, then hears of it.
            exec(QStringLiteral("SET lock_timeout = %1").arg(m_busyTimeoutMs));
        } catch (const DbError& e) {
            return fail(e.message());
        }
        return true;
    }
    return fail(QStringLiteral("unknown database driver"));
}

void Connection::close() {
    m_side.reset();
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    if (m_depth > 0)
        detail::transactionClosed();
    m_depth = 0;
    m_rollbackOnly = false;
    m_aborted = false;
    m_writerLocks.clear();
}

std::future<bool> Connection::onSideConnection(std::function<void(Connection&)> fn) {
    if (!m_side)
        m_side = std::make_unique<SideConnection>(m_connectionString);
    return m_side->run(std::move(fn));
}

bool Connection::isOpen() const {
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Connection::db() const { return QSqlDatabase::database(m_name, false); }

bool Connection::beginTransaction() {
    if (m_depth == 0) {
        m_beginError.clear();
        m_beginErrorCode.clear();
        m_writerLocks.clear();
        if (!isOpen()) {
            m_beginError = QStringLiteral("connection is not open");
            return false;
        }
        bool ok = false;
        const WaitMark mark;
        if (isPostgres()) {
            ok = db().transaction();
            if (!ok) {
                m_beginError = db().lastError().text();
                m_beginErrorCode = db().lastError().nativeErrorCode();
            }
        } else {
            // The write lock is taken at the start, so a check read in the transaction still
            // holds when its write runs (no other session writes in between).
            QSqlQuery q(db());
            ok = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
            if (!ok) {
                m_beginError = q.lastError().text();
                m_beginErrorCode = q.lastError().nativeErrorCode();
            }
        }
        if (!ok) {
            qWarning().noquote() << "korva: BEGIN failed:" << m_beginError;
            // A writer that reads the code after its failure hears of a BEGIN that waited too.
            noteStatementErrorCode(m_beginErrorCode);
            return false;
        }
        m_rollbackOnly = false;
        m_aborted = false;
        static std::atomic<quint64> serials{0};
        m_transactionSerial = ++serials;
        detail::transactionOpened();
    }
    ++m_depth;
    return true;
}

bool Connection::commit() {
    static const QString rolledBack = QStringLiteral("the transaction was rolled back after a failed step");
    if (m_depth <= 0)
        return false;
    if (--m_depth > 0) {
        if (m_rollbackOnly)
            m_commitError = rolledBack;
        return !m_rollbackOnly;
    }
    m_writerLocks.clear();
    m_commitError.clear();
    detail::transactionClosed();
    if (m_rollbackOnly) {
        m_commitError = rolledBack;
        db().rollback();
        m_rollbackOnly = false;
        m_aborted = false;
        return false;
    }
    if (const WaitMark mark; !db().commit()) {
        m_commitError = db().lastError().text();
        qWarning().noquote() << "korva: COMMIT failed:" << m_commitError;
        noteStatementErrorCode(db().lastError().nativeErrorCode());
        db().rollback();
        return false;
    }
    return true;
}

bool Connection::rollback() {
    if (m_depth <= 0)
        return false;
    if (--m_depth > 0) {
        m_rollbackOnly = true;
        return true;
    }
    detail::transactionClosed();
    m_rollbackOnly = false;
    m_aborted = false;
    m_writerLocks.clear();
    return db().rollback();
}

QStringList Connection::splitStatements(const QString& sql) {
    QStringList out;
    QString cur;
    QChar quote;
    bool lineComment = false;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (lineComment) {
            cur += c;
            if (c == '\n')
                lineComment = false;
            continue;
        }
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            lineComment = true;
        } else if (c == ';') {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    // Drop statements that are only comments.
    QStringList real;
    for (const QString& s : out) {
        const QStringList lines = s.split('\n');
        bool onlyComments = true;
        for (const QString& l : lines)
            if (!l.trimmed().isEmpty() && !l.trimmed().startsWith(QStringLiteral("--")))
                onlyComments = false;
        if (!onlyComments)
            real << s;
    }
    return real;
}

namespace {
// Calls mark(i) for each '?' at i outside quoted texts and names.
template <class Mark> void eachPlaceholder(const QString& sql, Mark mark) {
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            mark(i);
        }
    }
}
} // namespace

int Connection::countPlaceholders(const QString& sql) {
    int n = 0;
    eachPlaceholder(sql, [&](qsizetype) { ++n; });
    return n;
}

QString Connection::numberedPlaceholders(const QString& sql, int* count) {
    QString out;
    out.reserve(sql.size() + 16);
    qsizetype from = 0;
    int n = 0;
    eachPlaceholder(sql, [&](qsizetype at) {
        out += QStringView(sql).mid(from, at - from);
        out += QStringLiteral("$%1").arg(++n);
        from = at + 1;
    });
    out += QStringView(sql).mid(from);
    if (count)
        *count = n;
    return out;
}

bool Connection::run(QSqlQuery& q, const QString& sql, const QVariantList& params) {
    // The same on both databases, before either sees it.
    if (const qsizetype bad = firstUnstorableText(params.constData(), params.size()); bad >= 0)
        throw DbError(QStringLiteral("value %1 is a text that cannot be stored exactly").arg(bad + 1), sql);
    const WaitMark mark;
    // A statement without values runs as it is: PostgreSQL cannot prepare SET, and a
    // prepared statement there costs two more round trips.
    if (params.isEmpty() && countPlaceholders(sql) == 0)
        return q.exec(sql);
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : params)
        q.addBindValue(v);
    return q.exec();
}

void Connection::noteFailure() {
    // PostgreSQL aborts the whole transaction on an error. SQLite is made to behave the same,
    // so code that would carry on after a failed statement fails on both databases alike.
    if (m_depth > 0) {
        m_rollbackOnly = true;
        m_aborted = true;
    }
}

void Connection::refuseIfAborted(const QString& sql) const {
    if (m_depth > 0 && m_aborted)
        throw DbError(QStringLiteral("current transaction is aborted, commands ignored until end of transaction block"),
                      sql);
}

DbError statementFailure(Connection& conn, const QSqlError& error, const QString& sql, const QVariantList& params) {
    const QString msg = error.text();
    qWarning().noquote() << "korva: SQL failed:" << msg << "|" << sql << "| values:" << describeParams(params);
    conn.noteFailure();
    noteStatementErrorCode(error.nativeErrorCode());
    return DbError(msg, sql, t_lastErrorCode);
}

void finishRows(Connection& conn, QSqlQuery& q, const QString& sql) {
    if (q.isSelect())
        while (q.next()) {
        }
    if (q.lastError().isValid())
        throw statementFailure(conn, q.lastError(), sql);
}

int Connection::execOne(const QString& sql, const QVariantList& params) {
    refuseIfAborted(sql);
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!run(q, sql, params))
        throw statementFailure(*this, q.lastError(), sql, params);
    // A statement's rows (SELECT ... FOR UPDATE, a function's result) are read to their end: the
    // server may fail on a later one.
    finishRows(*this, q, sql);
    return q.numRowsAffected();
}

int Connection::exec(const QString& sql, const QVariantList& params) {
    if (!isOpen())
        throw DbError(QStringLiteral("connection is not open"), sql);
    const QStringList statements = splitStatements(sql);
    if (statements.size() <= 1)
        return execOne(statements.isEmpty() ? sql : statements.first(), params);
    // Several statements are all or nothing, inside the caller's transaction or one of their own.
    TransactionGuard guard(*this);
    int used = 0;
    int affected = 0;
    for (const QString& s : statements) {
        const int n = countPlaceholders(s);
        affected = execOne(s, params.mid(used, n));
        used += n;
    }
    if (!guard.commit())
        throw DbError(QStringLiteral("commit failed"), sql);
    return affected;
}

void forEachRow(Connection& conn, const QString& sql, const QVariantList& params,
                const std::function<void(const QStringList& fields)>& begin,
                const std::function<bool(const QVariantList& row)>& visit) {
    if (!conn.isOpen())
        throw DbError(QStringLiteral("connection is not open"), sql);
    // As for writes: the PostgreSQL driver would end the statement at a NUL and report a syntax
    // error, SQLite compare a cut text.
    if (const qsizetype bad = firstUnstorableText(params.constData(), params.size()); bad >= 0)
        throw DbError(QStringLiteral("value %1 is a text that cannot be stored exactly").arg(bad + 1), sql);
    QSqlQuery q(conn.db());
    q.setForwardOnly(true);
    auto failed = [&]() { return statementFailure(conn, q.lastError(), sql, params); };
    bool ran = false;
    if (const WaitMark mark; params.isEmpty() && Connection::countPlaceholders(sql) == 0) {
        ran = q.exec(sql); // see Connection::run
    } else if (q.prepare(sql)) {
        for (const QVariant& v : params)
            q.addBindValue(v);
        ran = q.exec();
    }
    if (!ran)
        throw failed();
    const QSqlRecord rec = q.record();
    if (begin) {
        QStringList fields;
        for (int i = 0; i < rec.count(); ++i)
            fields << rec.fieldName(i);
        begin(fields);
    }
    const bool normalise = conn.isPostgres();
    QVariantList row;
    while (q.next()) {
        row.clear();
        row.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            row << (normalise ? sameAsSqlite(q.value(i)) : q.value(i));
        if (!visit(row))
            break;
    }
    // The row loop also ends when a fetch fails partway; the rows so far are not the answer. Rows
    // the caller no longer wants are read all the same: the server may fail on one of them.
    finishRows(conn, q, sql);
}

Recordset Connection::query(const QString& sql, const QVariantList& params) {
    if (!isOpen())
        throw DbError(QStringLiteral("connection is not open"), sql);
    refuseIfAborted(sql);
    QStringList fields;
    std::vector<QVariantList> rows;
    forEachRow(
        *this, sql, params, [&](const QStringList& f) { fields = f; },
        [&](const QVariantList& row) {
            rows.push_back(row);
            return true;
        });
    return Recordset(fields, std::move(rows));
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params) {
    Recordset rs = query(sql, params);
    if (rs.isEmpty())
        return {};
    return rs.at(0, 0);
}

QString Connection::uniqueTempName(const QString& prefix) {
    // Temp tables are private to the connection; the counter keeps names apart within it,
    // the pid part keeps log lines of different sessions apart.
    return QStringLiteral("%1%2_%3").arg(prefix).arg(::getpid()).arg(++m_tempCounter);
}

TransactionGuard::TransactionGuard(Connection& c) : m_conn(c) {
    // Writing on without a transaction would commit statement by statement.
    m_active = m_conn.beginTransaction();
    if (!m_active)
        throw DbError(QStringLiteral("cannot begin a transaction: %1").arg(m_conn.lastBeginError()), {},
                      m_conn.lastBeginErrorCode());
}

TransactionGuard::~TransactionGuard() {
    if (m_active)
        m_conn.rollback();
}

bool TransactionGuard::commit() {
    if (!m_active)
        return false;
    m_active = false;
    return m_conn.commit();
}

} // namespace korva::platform
