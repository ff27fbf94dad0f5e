#pragma once
// The system SQLite library the Qt driver runs on, reached directly (internal to the data layer).
#include <sqlite3.h>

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

    // The library and the connection's handle on it; null when the connection is not SQLite,
    // the library is not loaded or is not the one the driver answers for.
    static const SqliteApi* forConnection(Connection& conn, sqlite3** db);
};

} // namespace korva::platform
