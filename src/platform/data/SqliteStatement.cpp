/*
 * Runs SQLite statements on the Qt driver's own handle, through functions looked up in the library
 * the process already has loaded. forConnection() is the gate: it fills the function table, checks
 * that the driver answers for the same library and hands out the handle; prepare() and
 * installLockWait() give up when it returns null. A statement is bound, then stepped by next() or
 * run(), and may be bound again. Binding errors wait in m_rc until next() throws them. Preparing
 * and stepping happen under a WaitMark, which lets waitForLock() report a wait.
 */
#include "platform/data/SqliteStatement.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/SqliteApi.h"
#include "platform/data/StatementError.h"
#include "platform/data/WaitWatch.h"
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QSqlDriver>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <dlfcn.h>

namespace korva::platform {

// In Qt 6 QVariant::isNull() does not ask the value it holds, so a null QString or invalid QDate
// is looked for type by type. An empty but non-null text is not NULL.
bool bindsNull(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDate:
        return !v.toDate().isValid();
    case QMetaType::QDateTime:
        return !v.toDateTime().isValid();
    case QMetaType::QTime:
        return !v.toTime().isValid();
    default:
        return false;
    }
}

// utf8 serves a QString alone. With SQLITE_STATIC a QByteArray's bytes are read from v itself, so
// v must outlive the step too; the other texts are locals and are copied whatever keep says.
int bindVariant(const SqliteApi& api, sqlite3_stmt* st, int at, const QVariant& v, std::string& utf8,
                sqlite3_destructor_type keep) {
    if (bindsNull(v))
        return api.bindNull(st, at);
    switch (v.metaType().id()) {
    case QMetaType::QString: {
        // Handed over in UTF-8, the file's own encoding: SQLite would otherwise convert (and
        // allocate) each value itself.
        const QString& s = *static_cast<const QString*>(v.constData());
        const qsizetype n = s.size();
        utf8.resize(static_cast<size_t>(n));
        const char16_t* in = reinterpret_cast<const char16_t*>(s.utf16());
        // One pass serves plain ASCII; the first unit from 0x80 up replaces the partial copy by a
        // full conversion. For "aé", 'a' is copied, then 0xE9 ends the loop and utf8 holds three
        // bytes.
        for (qsizetype i = 0; i < n; ++i) {
            if (in[i] >= 0x80) {
                const QByteArray bytes = s.toUtf8();
                utf8.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
                break;
            }
            utf8[static_cast<size_t>(i)] = static_cast<char>(in[i]);
        }
        return api.bindText(st, at, utf8.data(), static_cast<int>(utf8.size()), keep);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return api.bindInt64(st, at, v.toLongLong());
    case QMetaType::Double:
        return api.bindDouble(st, at, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray* b = static_cast<const QByteArray*>(v.constData());
        return api.bindBlob(st, at, b->constData(), static_cast<int>(b->size()), keep);
    }
    case QMetaType::QDateTime: {
        // The fields as they are, with no zone suffix: wall-clock values are held in UTC.
        const QString s = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
        // The length is in bytes, two per UTF-16 unit: the 23 characters of such a time give 46.
        return api.bindText16(st, at, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
    }
    case QMetaType::QTime: {
        const QString s = v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
        return api.bindText16(st, at, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
    }
    default: {
        const QString s = v.toString();
        return api.bindText16(st, at, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
    }
    }
}

const SqliteApi* SqliteApi::forConnection(Connection& conn, sqlite3** db) {
    static const SqliteApi api = [] {
        SqliteApi a;
        // RTLD_NOLOAD finds the library only if it is loaded already, so no second copy comes in.
        // The table is filled once: a miss on the first call lasts as long as the process.
        void* lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            return a;
        auto sym = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        const bool all =
            sym(a.libversion, "sqlite3_libversion") && sym(a.prepare, "sqlite3_prepare_v2") &&
            sym(a.bindText16, "sqlite3_bind_text16") && sym(a.bindText, "sqlite3_bind_text") &&
            sym(a.bindInt64, "sqlite3_bind_int64") && sym(a.bindDouble, "sqlite3_bind_double") &&
            sym(a.bindNull, "sqlite3_bind_null") && sym(a.bindBlob, "sqlite3_bind_blob") &&
            sym(a.step, "sqlite3_step") && sym(a.reset, "sqlite3_reset") &&
            sym(a.finalize, "sqlite3_finalize") && sym(a.errmsg, "sqlite3_errmsg") &&
            sym(a.limit, "sqlite3_limit") && sym(a.columnType, "sqlite3_column_type") &&
            sym(a.columnInt64, "sqlite3_column_int64") && sym(a.columnDouble, "sqlite3_column_double") &&
            sym(a.columnText, "sqlite3_column_text") && sym(a.columnBytes, "sqlite3_column_bytes") &&
            sym(a.columnBlob, "sqlite3_column_blob") && sym(a.changes, "sqlite3_changes") &&
            sym(a.busyHandler, "sqlite3_busy_handler") &&
            sym(a.createFunction, "sqlite3_create_function_v2") && sym(a.valueType, "sqlite3_value_type") &&
            sym(a.valueInt64, "sqlite3_value_int64") && sym(a.valueDouble, "sqlite3_value_double") &&
            sym(a.valueText, "sqlite3_value_text") && sym(a.valueBytes, "sqlite3_value_bytes") &&
            sym(a.valueNumericType, "sqlite3_value_numeric_type") &&
            sym(a.resultValue, "sqlite3_result_value") && sym(a.resultInt64, "sqlite3_result_int64") &&
            sym(a.resultDouble, "sqlite3_result_double") && sym(a.resultBlob, "sqlite3_result_blob") &&
            sym(a.resultError, "sqlite3_result_error") && sym(a.getAuxdata, "sqlite3_get_auxdata") &&
            sym(a.setAuxdata, "sqlite3_set_auxdata");
        // libversion doubles as the table's valid flag: one missing symbol ends the && chain,
        // leaves the later pointers null and rules out the whole table.
        if (!all)
            a.libversion = nullptr;
        return a;
    }();
    if (!api.libversion || conn.isPostgres() || !conn.isOpen())
        return nullptr;
    // The driver's library answers the version query: it must be the one looked up.
    static std::atomic<int> sameLibrary{-1};
    // -1 means not asked yet, 1 the same version, 0 another; the answer stands for later
    // connections too.
    if (sameLibrary.load() < 0)
        sameLibrary = conn.scalar(QStringLiteral("SELECT sqlite_version()")).toString() ==
                      QString::fromLatin1(api.libversion());
    if (sameLibrary.load() != 1)
        return nullptr;
    const QSqlDatabase qdb = conn.db();
    const QVariant handle = qdb.driver() ? qdb.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    *db = *static_cast<sqlite3* const*>(handle.constData());
    return *db ? &api : nullptr;
}

namespace {
// SQLite's own pauses between tries (ms), then 100 ms each, up to the connection's bound.
int waitForLock(void* bound, int tries) {
    static constexpr int kPauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    thread_local QElapsedTimer t_waited;
    // The bound travels as the pointer's own value and is not dereferenced, so there is nothing to
    // own or free.
    const qint64 boundMs = static_cast<qint64>(reinterpret_cast<intptr_t>(bound));
    if (boundMs <= 0)
        return 0;
    // tries is 0 at the start of a new wait; without the restart, time spent in an earlier wait
    // would count against this one.
    if (tries == 0) {
        t_waited.start();
        waiting();
    }
    // The last pause is cut to what is left. With a bound of 100 ms the first seven pauses add up
    // to 78, the eighth is 22 instead of 25, and the next call returns 0, which makes SQLite give
    // up as busy.
    const qint64 left = boundMs - t_waited.elapsed();
    if (left <= 0)
        return 0;
    const int pause = tries < int(std::size(kPauses)) ? kPauses[tries] : 100;
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(pause, left)));
    return 1;
}
} // namespace

bool SqliteApi::installLockWait(Connection& conn, int timeoutMs) {
    sqlite3* db = nullptr;
    const SqliteApi* api = forConnection(conn, &db);
    if (!api)
        return false;
    // SQLite keeps one busy handler per connection: this one replaces the driver's timeout, and a
    // busy timeout set later would replace it in turn.
    return api->busyHandler(db, &waitForLock, reinterpret_cast<void*>(static_cast<intptr_t>(timeoutMs))) == SQLITE_OK;
}

std::unique_ptr<SqliteStatement> SqliteStatement::prepare(Connection& conn, const QString& sql) {
    sqlite3* db = nullptr;
    const SqliteApi* api = SqliteApi::forConnection(conn, &db);
    if (!api)
        return nullptr;
    sqlite3_stmt* st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const WaitMark mark; // reading the schema may wait for another session's write
    if (const int rc = api->prepare(db, utf8.constData(), static_cast<int>(utf8.size()), &st, nullptr);
        rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(api->errmsg(db));
        if (st)
            api->finalize(st);
        conn.noteFailure();
        // Noted before the throw, so that lastStatementErrorCode() has the code in the caller's
        // catch.
        noteStatementErrorCode(QString::number(rc));
        throw DbError(msg, sql.left(300), QString::number(rc));
    }
    return std::unique_ptr<SqliteStatement>(new SqliteStatement(conn, api, db, st));
}

// Takes over st, which the destructor finalizes; the connection and its handle are borrowed and
// must outlive the statement.
SqliteStatement::SqliteStatement(Connection& conn, const SqliteApi* api, sqlite3* db, sqlite3_stmt* st)
    : m_conn(conn), m_api(api), m_db(db), m_st(st) {}

SqliteStatement::~SqliteStatement() { m_api->finalize(m_st); }

// Keeps the first binding failure, so that a later successful bind does not hide it from next().
void SqliteStatement::check(int rc) {
    if (rc != SQLITE_OK && m_rc == SQLITE_OK)
        m_rc = rc;
}

void SqliteStatement::bindNull(int at) { check(m_api->bindNull(m_st, at)); }
void SqliteStatement::bindInt(int at, qint64 v) { check(m_api->bindInt64(m_st, at, v)); }
void SqliteStatement::bindDouble(int at, double v) { check(m_api->bindDouble(m_st, at, v)); }
// A view with a null pointer binds NULL; an empty one on a real pointer binds an empty text.
void SqliteStatement::bindText(int at, std::string_view utf8) {
    check(m_api->bindText(m_st, at, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
}

void SqliteStatement::bindKeptText(int at, std::string_view utf8) {
    check(m_api->bindText(m_st, at, utf8.data(), static_cast<int>(utf8.size()), SQLITE_STATIC));
}

void SqliteStatement::bindValue(int at, const QVariant& v) {
    std::string scratch;
    check(bindVariant(*m_api, m_st, at, v, scratch, SQLITE_TRANSIENT));
}

// A binding failure skips the step and ends like a failed one. After false or a throw the
// statement is reset and m_rc cleared; parameters not bound anew keep their values, and another
// call runs it from the start.
bool SqliteStatement::next() {
    int rc = m_rc;
    // The mark lives for this if alone, so the caller's work between rows is not counted as part
    // of the wait.
    if (const WaitMark mark; rc == SQLITE_OK)
        rc = m_api->step(m_st);
    if (rc == SQLITE_ROW)
        return true;
    m_rc = SQLITE_OK;
    if (rc != SQLITE_DONE) {
        const QString msg = QString::fromUtf8(m_api->errmsg(m_db));
        // Reset only after the message is read, and before the throw, so the failed statement can
        // be bound and run again.
        m_api->reset(m_st);
        m_conn.noteFailure();
        noteStatementErrorCode(QString::number(rc));
        throw DbError(msg, {}, QString::number(rc));
    }
    m_api->reset(m_st);
    return false;
}

// Needed to tell NULL from a value: integer() and real() give 0 for NULL, text() and blob() an
// empty view.
bool SqliteStatement::isNull(int column) const { return m_api->columnType(m_st, column) == SQLITE_NULL; }

qint64 SqliteStatement::integer(int column) const { return m_api->columnInt64(m_st, column); }

double SqliteStatement::real(int column) const { return m_api->columnDouble(m_st, column); }

std::string_view SqliteStatement::text(int column) const {
    const unsigned char* t = m_api->columnText(m_st, column); // before its length: it may convert
    const int n = m_api->columnBytes(m_st, column);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : std::string_view();
}

// SQLite returns a null pointer for a zero-length blob, so it gives the same empty view as NULL.
std::string_view SqliteStatement::blob(int column) const {
    const void* b = m_api->columnBlob(m_st, column); // before its length, as text()
    const int n = m_api->columnBytes(m_st, column);
    return b ? std::string_view(static_cast<const char*>(b), static_cast<size_t>(n)) : std::string_view();
}

void SqliteStatement::run() {
    while (next()) {
    }
}

// The count belongs to the connection, not to this statement: read it before another write runs
// there.
int SqliteStatement::changes() const { return m_api->changes(m_db); }

} // namespace korva::platform
