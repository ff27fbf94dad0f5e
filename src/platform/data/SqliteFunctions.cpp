#include "platform/data/Connection.h"
#include "platform/data/SqliteApi.h"
#include "platform/data/SqliteStatement.h"
#include "platform/services/FormulaEvaluator.h"
#include <QDebug>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korva::platform {

namespace {

// The library the functions were installed from (one per process); connections of lists that
// read beside the session's are opened on threads of their own.
std::atomic<const SqliteApi*> g_api{nullptr};

// korva_formula(program, item values...): the program is the same for every row of a
// statement, so it is compiled once and kept by its text.
void formulaFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const SqliteApi* api = g_api.load(std::memory_order_acquire);
    if (argc < 1) {
        api->resultError(ctx, "korva_formula: no program", -1);
        return;
    }
    using formula::Program;
    // A statement stepped once a row (reset in between) loses what it keeps each time, so the
    // programs compiled on this thread are kept by their text, found without a copy of it.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    thread_local std::unordered_map<std::string, std::shared_ptr<const Program>, TextHash, std::equal_to<>> compiled;
    const char* text = reinterpret_cast<const char*>(api->valueText(argv[0]));
    const std::string_view key = text ? std::string_view(text, size_t(api->valueBytes(argv[0]))) : std::string_view();
    const auto known = compiled.find(key);
    const Program* program = nullptr;
    if (known != compiled.end()) {
        program = known->second.get();
    } else {
        QString error;
        std::shared_ptr<const Program> made = formula::compileProgram(key, &error);
        if (!made) {
            api->resultError(ctx, error.toUtf8().constData(), -1);
            return;
        }
        if (compiled.size() >= 256)
            compiled.clear();
        program = made.get();
        compiled.emplace(std::string(key), std::move(made));
    }
    // Called for every row: the values' holder is kept from call to call.
    thread_local std::vector<formula::Arg> args;
    args.resize(static_cast<size_t>(argc - 1));
    for (int i = 1; i < argc; ++i) {
        formula::Arg& a = args[static_cast<size_t>(i - 1)];
        a.kind = formula::Arg::Null;
        switch (api->valueType(argv[i])) {
        case SQLITE_INTEGER:
            a.kind = formula::Arg::Integer;
            a.integer = api->valueInt64(argv[i]);
            break;
        case SQLITE_FLOAT:
            a.kind = formula::Arg::Real;
            a.real = api->valueDouble(argv[i]);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            a.kind = formula::Arg::Text;
            a.text = QByteArray(reinterpret_cast<const char*>(api->valueText(argv[i])), api->valueBytes(argv[i]));
            break;
        default:
            break;
        }
    }
    const formula::EvalResult r = formula::evaluate(*program, args);
    if (!r.ok)
        api->resultError(ctx, r.error.toUtf8().constData(), -1);
    else if (r.integral)
        api->resultInt64(ctx, r.integer);
    else
        api->resultDouble(ctx, r.real);
}

// korva_fit(value, limit): the value as a numeric column stores it, failing the statement where
// the check on the stored value (ABS(value) >= limit OR value IS NULL) would find it.
// korva_fit(value, low, high): the same for an integer column, which keeps low..high.
void fitFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const SqliteApi* api = g_api.load(std::memory_order_acquire);
    if (argc != 2 && argc != 3) {
        api->resultError(ctx, "korva_fit: a value and its limit", -1);
        return;
    }
    bool fits = false;
    if (argc == 3) {
        if (api->valueNumericType(argv[0]) != SQLITE_NULL) {
            const double v = api->valueDouble(argv[0]);
            fits = v >= api->valueDouble(argv[1]) && v <= api->valueDouble(argv[2]);
        }
        if (fits)
            api->resultValue(ctx, argv[0]);
        else
            api->resultError(ctx, "a formula's value does not fit its item", -1);
        return;
    }
    switch (api->valueNumericType(argv[0])) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER: {
        const qint64 v = api->valueInt64(argv[0]);
        if (v == std::numeric_limits<qint64>::min()) // ABS refuses it
            break;
        fits = api->valueType(argv[1]) == SQLITE_INTEGER ? std::abs(v) < api->valueInt64(argv[1])
                                                         : std::fabs(double(v)) < api->valueDouble(argv[1]);
        break;
    }
    default:
        fits = std::fabs(api->valueDouble(argv[0])) < api->valueDouble(argv[1]);
        break;
    }
    if (fits)
        api->resultValue(ctx, argv[0]);
    else
        api->resultError(ctx, "a formula's value does not fit its item", -1);
}

// "YYYY-MM-DD HH:MM:SS" exactly, a real day and time of a four-digit year from 1000, as Julian
// day * 86400 + seconds; false for any other text.
bool wallClockSeconds(const unsigned char* t, int n, qint64& out) {
    if (!t || n != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return false;
    int v[6] = {0, 0, 0, 0, 0, 0};
    const int begin[6] = {0, 5, 8, 11, 14, 17}, length[6] = {4, 2, 2, 2, 2, 2};
    for (int k = 0; k < 6; ++k)
        for (int i = begin[k]; i < begin[k] + length[k]; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            v[k] = v[k] * 10 + (t[i] - '0');
        }
    const int y = v[0], m = v[1], d = v[2];
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 1000 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap) || v[3] > 23 ||
        v[4] > 59 || v[5] > 59)
        return false;
    // The Gregorian calendar's Julian day number, as QDate counts it.
    const int a = (14 - m) / 12;
    const qint64 yy = y + 4800 - a, mm = m + 12 * a - 3;
    const qint64 julian = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
    out = julian * 86400 + v[3] * 3600 + v[4] * 60 + v[5];
    return true;
}

// korva_digest(kinds, value...): see kDigestFunction.
void digestFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const SqliteApi* api = g_api.load(std::memory_order_acquire);
    const unsigned char* kinds = argc >= 1 ? api->valueText(argv[0]) : nullptr;
    if (!kinds || api->valueBytes(argv[0]) != argc - 1) {
        api->resultError(ctx, "korva_digest: a kind for each value", -1);
        return;
    }
    RowDigest digest;
    quint64 mask = 0;
    int bit = 0;
    for (int i = 1; i < argc; ++i) {
        sqlite3_value* v = argv[i];
        const unsigned char kind = kinds[i - 1];
        const bool null = api->valueType(v) == SQLITE_NULL;
        if (kind == 'n' || kind == 'f') {
            if (bit < 64 && (kind == 'n' ? null : !null && api->valueDouble(v) != 0))
                mask |= quint64(1) << bit;
            ++bit;
            continue;
        }
        if (null) {
            digest.add(PackedNull, 0);
        } else if (kind == 't') {
            const unsigned char* t = api->valueText(v); // before its length: it may convert
            qint64 seconds = 0;
            if (wallClockSeconds(t, api->valueBytes(v), seconds))
                digest.add(PackedValue, seconds);
            else
                digest.add(PackedOdd, 0);
        } else if (const int type = api->valueType(v); type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
            // A text or blob in a number column: the database holds it apart from every number.
            digest.add(PackedOdd, 0);
        } else {
            const double d = api->valueDouble(v);
            const double kept = d == 0 ? 0.0 : d;
            qint64 bits = 0;
            std::memcpy(&bits, &kept, sizeof bits);
            digest.add(PackedValue, bits);
        }
    }
    const quint64 out[3] = {digest.a(), digest.b(), mask};
    static_assert(sizeof out == kDigestBytes);
    api->resultBlob(ctx, out, kDigestBytes, SQLITE_TRANSIENT);
}

} // namespace

bool SqliteApi::installFormulaFunction(Connection& conn) {
    sqlite3* db = nullptr;
    const SqliteApi* api = forConnection(conn, &db);
    if (!api)
        return false;
    g_api.store(api, std::memory_order_release);
    int rc = api->createFunction(db, formula::kSqlFunction, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 formulaFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = api->createFunction(db, formula::kSqlFitFunction, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 fitFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = api->createFunction(db, formula::kSqlFitFunction, 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 fitFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = api->createFunction(db, kDigestFunction, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 digestFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        qWarning().noquote() << "korva: formula function not installed:" << rc;
    return rc == SQLITE_OK;
}

} // namespace korva::platform
