#pragma once
// The system SQLite library the Qt driver runs on, reached directly (internal to the data layer).
#include <QVariant>
#include <sqlite3.h>
#include <string>

namespace korva::platform {

class Connection;

// Functions looked up in the driver's own library rather than linked, so a driver with a copy
// of its own is never handed our functions' idea of its handle.
struct SqliteApi {
    decltype(&sqlite3_libversion) libversion = nullptr;
    decltype(&sqlite3_prepare_v2) prepare = nullptr;
    decltype(&sqlite3_bind_text16) bindText16 = nullptr;
    decltype(&sqlite3_bind_text) bindText = nullptr;
    decltype(&sqlite3_bind_int64) bindInt64 = nullptr;
    decltype(&sqlite3_bind_double) bindDouble = nullptr;
    decltype(&sqlite3_bind_null) bindNull = nullptr;
    decltype(&sqlite3_bind_blob) bindBlob = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    decltype(&sqlite3_reset) reset = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_limit) limit = nullptr;
    decltype(&sqlite3_column_type) columnType = nullptr;
    decltype(&sqlite3_column_int64) columnInt64 = nullptr;
    decltype(&sqlite3_column_double) columnDouble = nullptr;
    decltype(&sqlite3_column_text) columnText = nullptr;
    decltype(&sqlite3_column_bytes) columnBytes = nullptr;
    decltype(&sqlite3_column_blob) columnBlob = nullptr;
    decltype(&sqlite3_changes) changes = nullptr;
    decltype(&sqlite3_busy_handler) busyHandler = nullptr;
    // Functions of our own in SQL.
    decltype(&sqlite3_create_function_v2) createFunction = nullptr;
    decltype(&sqlite3_value_type) valueType = nullptr;
    decltype(&sqlite3_value_int64) valueInt64 = nullptr;
    decltype(&sqlite3_value_double) valueDouble = nullptr;
    decltype(&sqlite3_value_text) valueText = nullptr;
    decltype(&sqlite3_value_bytes) valueBytes = nullptr;
    decltype(&sqlite3_value_numeric_type) valueNumericType = nullptr;
    decltype(&sqlite3_result_value) resultValue = nullptr;
    decltype(&sqlite3_result_int64) resultInt64 = nullptr;
    decltype(&sqlite3_result_double) resultDouble = nullptr;
    decltype(&sqlite3_result_blob) resultBlob = nullptr;
    decltype(&sqlite3_result_error) resultError = nullptr;
    decltype(&sqlite3_get_auxdata) getAuxdata = nullptr;
    decltype(&sqlite3_set_auxdata) setAuxdata = nullptr;

    // The library and the connection's handle on it; null when the connection is not SQLite,
    // the library is not loaded or is not the one the driver answers for.
    static const SqliteApi* forConnection(Connection& conn, sqlite3** db);
    // Makes the formula evaluator's SQL functions known to the connection; false when it cannot.
    static bool installFormulaFunction(Connection& conn);
    // Waits for another session's lock up to timeoutMs, as the driver's busy timeout would, and
    // says so (waiting()) as the wait begins; false when it cannot be put in the driver's place.
    static bool installLockWait(Connection& conn, int timeoutMs);
};

// NULL where the Qt driver binds NULL: no value, a null text or bytes, an invalid date or time.
bool bindsNull(const QVariant& v);
// Binds v at `at` as the Qt driver would, type by type; a text goes over in UTF-8 through utf8,
// which must outlive the statement's step when keep is SQLITE_STATIC. SQLite's result code.
int bindVariant(const SqliteApi& api, sqlite3_stmt* st, int at, const QVariant& v, std::string& utf8,
                sqlite3_destructor_type keep);

} // namespace korva::platform
