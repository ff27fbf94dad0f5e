/*
 * Loads and reads rows in bulk over the libpq connection that the Qt driver already holds.
 * forConnection() looks up the libpq functions and hands out an object only when the driver's
 * handle can be used. For loading, appendValue() builds text fields or PgBinaryRows builds binary
 * rows, and copy() sends the finished data; select() reads through a cursor in batches and hands
 * each row to a callback. The link is shared with the driver, so both read their results to the
 * end, and ready() and inTransaction() tell beforehand whether it is free. On failure they return
 * false with a message and note the server's error code.
 */
#include "platform/data/PgCopy.h"
#include "platform/data/Connection.h"
#include "platform/data/StatementError.h"
#include "platform/data/WaitWatch.h"
#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QTime>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <libpq-fe.h>

namespace korva::platform {

// Functions looked up in the library the driver already loaded rather than linked: the handle
// the driver hands out belongs to that library.
struct PgCopy::Api {
    decltype(&PQexec) exec = nullptr;
    decltype(&PQresultStatus) resultStatus = nullptr;
    decltype(&PQresultErrorMessage) resultErrorMessage = nullptr;
    decltype(&PQclear) clear = nullptr;
    decltype(&PQputCopyData) putCopyData = nullptr;
    decltype(&PQputCopyEnd) putCopyEnd = nullptr;
    decltype(&PQgetResult) getResult = nullptr;
    decltype(&PQtransactionStatus) transactionStatus = nullptr;
    decltype(&PQerrorMessage) errorMessage = nullptr;
    decltype(&PQisBusy) isBusy = nullptr;
    decltype(&PQexecParams) execParams = nullptr;
    decltype(&PQntuples) ntuples = nullptr;
    decltype(&PQgetvalue) getvalue = nullptr;
    decltype(&PQgetlength) getlength = nullptr;
    decltype(&PQgetisnull) getisnull = nullptr;
    decltype(&PQsendQuery) sendQuery = nullptr;
    // When the library lacks this function, failures are noted with an empty code instead of
    // blocking the whole route.
    decltype(&PQresultErrorField) resultErrorField = nullptr; // optional
    // Set only when each required function was found, so the other pointers need no check of their
    // own.
    bool loaded = false;
};

// A null return means this route is not open for the connection: another database, a closed
// connection, or a handle of an unknown kind.
std::unique_ptr<PgCopy> PgCopy::forConnection(Connection& conn) {
    static const Api api = [] {
        Api a;
        // RTLD_NOLOAD gives a handle only if the library is already in the process. A second copy
        // of libpq could not be used on a connection made by the first. The handle is not closed,
        // so the function pointers stay valid.
        void* lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            return a;
        auto sym = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        a.loaded = sym(a.exec, "PQexec") && sym(a.resultStatus, "PQresultStatus") &&
                   sym(a.resultErrorMessage, "PQresultErrorMessage") && sym(a.clear, "PQclear") &&
                   sym(a.putCopyData, "PQputCopyData") && sym(a.putCopyEnd, "PQputCopyEnd") &&
                   sym(a.getResult, "PQgetResult") && sym(a.transactionStatus, "PQtransactionStatus") &&
                   sym(a.errorMessage, "PQerrorMessage") && sym(a.isBusy, "PQisBusy") &&
                   sym(a.execParams, "PQexecParams") && sym(a.ntuples, "PQntuples") &&
                   sym(a.getvalue, "PQgetvalue") && sym(a.getlength, "PQgetlength") &&
                   sym(a.getisnull, "PQgetisnull") && sym(a.sendQuery, "PQsendQuery");
        // Outside the chain above on purpose: its absence must not clear loaded.
        sym(a.resultErrorField, "PQresultErrorField");
        return a;
    }();
    if (!api.loaded || !conn.isPostgres() || !conn.isOpen())
        return nullptr;
    const QSqlDatabase db = conn.db();
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The driver names the type by its struct.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The variant holds the pointer itself, and the type name checked above is what makes this
    // cast valid. The connection still belongs to the driver, so the object must not be used after
    // it closes.
    void* pg = *static_cast<PGconn* const*>(handle.constData());
    if (!pg)
        return nullptr;
    return std::unique_ptr<PgCopy>(new PgCopy(&api, pg));
}

PgCopy::~PgCopy() = default;

// Turns a value into the text form the server reads, for COPY fields as well as query parameters.
// An invalid date or time counts as NULL. Callers must pass a why pointer, since a refusal writes
// to it unchecked.
bool PgCopy::valueText(const QVariant& v, QString& text, bool& null, QString* why) {
    text.clear();
    null = !v.isValid() || v.isNull();
    if (null)
        return true;
    switch (v.metaType().id()) {
    case QMetaType::QString:
        text = *static_cast<const QString*>(v.constData());
        // A null string is a NULL, while an empty string stays an empty text.
        null = text.isNull();
        break;
    case QMetaType::QDate:
        null = !v.toDate().isValid();
        text = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        break;
    case QMetaType::QDateTime:
        null = !v.toDateTime().isValid();
        // Fractions of a second are dropped: 10:15:30.250 goes over as 10:15:30.
        text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        break;
    case QMetaType::QTime:
        null = !v.toTime().isValid();
        text = v.toTime().toString(QStringLiteral("HH:mm:ss"));
        break;
    case QMetaType::Bool:
        // Written as digits, a form that an integer column accepts too.
        text = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case QMetaType::QByteArray:
        *why = QStringLiteral("binary values are stored as base64 text");
        return false;
    default:
        text = v.toString();
    }
    return true;
}

namespace {

// Escapes text by COPY's rules, or refuses a NUL.
bool appendText(QByteArray& line, const QString& text, QString* why) {
    // Plain ASCII with nothing to escape (codes, dates, times, numbers) goes over as it is.
    const char16_t* in = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    bool plain = true;
    // Tab, line feed and carriage return lie below 0x20, so this one test sends them to the slow
    // path along with the backslash and non-ASCII text.
    for (qsizetype i = 0; i < n && plain; ++i)
        plain = in[i] >= 0x20 && in[i] < 0x80 && in[i] != u'\\';
    if (plain) {
        // One UTF-16 unit becomes one byte here, so growing the line by n is exact. An empty text
        // adds nothing, which COPY tells apart from the \N of a NULL.
        const qsizetype at = line.size();
        line.resize(at + n);
        char* out = line.data() + at;
        for (qsizetype i = 0; i < n; ++i)
            out[i] = static_cast<char>(in[i]);
        return true;
    }
    const QByteArray utf8 = text.toUtf8();
    // Going byte by byte is correct in UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above and cannot be taken for a tab or a backslash.
    for (const char c : utf8) {
        switch (c) {
        case '\0':
            *why = QStringLiteral("a text with a NUL character cannot be stored");
            return false;
        case '\\':
            line += "\\\\";
            break;
        // A raw tab would end the field and a raw line feed the row, so both are sent as a
        // backslash and a letter.
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
    return true;
}

} // namespace

// Appends one field only; the tabs between fields and the line end are the caller's part. After a
// refusal the line may already hold the start of the text, so the unfinished row has to be
// discarded.
bool PgCopy::appendValue(QByteArray& line, const QVariant& v, QString* why) {
    if (!v.isValid() || v.isNull()) {
        line += "\\N";
        return true;
    }
    // The common kinds straight from the value, without a text made first.
    switch (v.metaType().id()) {
    case QMetaType::QString: {
        const QString& text = *static_cast<const QString*>(v.constData());
        if (text.isNull()) {
            line += "\\N";
            return true;
        }
        return appendText(line, text, why);
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
        line += QByteArray::number(v.toLongLong());
        return true;
    default:
        break;
    }
    QString text;
    bool null = false;
    if (!valueText(v, text, null, why))
        return false;
    if (null) {
        line += "\\N";
        return true;
    }
    return appendText(line, text, why);
}

// Accepts an idle link or a transaction in good order. A failed transaction, a running command or
// a broken link all answer false.
bool PgCopy::ready() const {
    const PGconn* pg = static_cast<const PGconn*>(m_conn);
    const PGTransactionStatusType s = m_api->transactionStatus(pg);
    return (s == PQTRANS_IDLE || s == PQTRANS_INTRANS) && !m_api->isBusy(static_cast<PGconn*>(m_conn));
}

// Follows the COPY protocol: start the command, send the data, end it, then read the results. The
// data must be in the format that binary names. Empty data skips the sending loop, and the caller
// must pass an error pointer.
bool PgCopy::copy(const QString& table, const QStringList& columns, const QByteArray& data, QString* error,
                  bool binary) {
    PGconn* pg = static_cast<PGconn*>(m_conn);
    // table and columns were checked as plain identifiers by the caller.
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN%3")
                               .arg(table, columns.join(QStringLiteral(", ")),
                                    binary ? QStringLiteral(" WITH (FORMAT binary)") : QString())
                               .toUtf8();
    // A refused row is told by its code as a statement's would be (a unique key: another writer's row).
    const auto noteCode = [&](PGresult* r) {
        const char* code =
            r && m_api->resultErrorField ? m_api->resultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        noteStatementErrorCode(code ? QString::fromLatin1(code) : QString());
    };
    // Lives to the end of the function, so the start, the sending and the wait for the final
    // result all fall under one mark.
    const WaitMark mark;
    PGresult* start = m_api->exec(pg, sql.constData());
    // Only this status means that the server is waiting for data. A null result means libpq could
    // not run the command at all, and the message then comes from the connection.
    const bool copying = start && m_api->resultStatus(start) == PGRES_COPY_IN;
    if (!copying) {
        noteCode(start);
        *error = QString::fromUtf8(start ? m_api->resultErrorMessage(start) : m_api->errorMessage(pg)).trimmed();
        if (start)
            m_api->clear(start);
        return false;
    }
    m_api->clear(start);
    // Sent in pieces of a few hundred KiB: libpq buffers what it is given.
    constexpr qsizetype kPiece = 1 << 18;
    bool sent = true;
    // 600000 bytes go out as 262144, 262144 and 75712. A piece may end in the middle of a row,
    // because the server joins the stream again.
    for (qsizetype at = 0; sent && at < data.size(); at += kPiece) {
        const int n = static_cast<int>(std::min(kPiece, data.size() - at));
        sent = m_api->putCopyData(pg, data.constData() + at, n) == 1;
    }
    if (!sent)
        *error = QString::fromUtf8(m_api->errorMessage(pg)).trimmed();
    // After a failed send, the text passed here makes the server abandon the COPY instead of
    // storing the rows it did receive. The check of sent keeps the first error message from being
    // overwritten.
    if (m_api->putCopyEnd(pg, sent ? nullptr : "write failed") != 1 && sent) {
        sent = false;
        *error = QString::fromUtf8(m_api->errorMessage(pg)).trimmed();
    }
    if (!sent)
        noteStatementErrorCode(QString()); // the link failed: no server code
    // Every result is read, so the connection is idle again for the driver.
    bool ok = sent;
    // Reading until null is what ends the command for libpq. Only the first failure is reported,
    // and a failed send has already set ok to false, so the server's answer to the abandoned COPY
    // does not replace its message.
    while (PGresult* r = m_api->getResult(pg)) {
        if (m_api->resultStatus(r) != PGRES_COMMAND_OK) {
            if (ok) {
                noteCode(r);
                *error = QString::fromUtf8(m_api->resultErrorMessage(r)).trimmed();
            }
            ok = false;
        }
        m_api->clear(r);
    }
    if (ok)
        return true;
    if (error->isEmpty())
        *error = QString::fromUtf8(m_api->errorMessage(pg)).trimmed();
    return false;
}

// Starts a new stream and must run before the first row. It writes 19 bytes: the 11-byte
// signature, the flags and the length of the header extension. The buffer keeps its size from load
// to load, with m_at marking the end of the used part.
void PgBinaryRows::clear() {
    static const char header[] = "PGCOPY\n\377\r\n";
    if (m_data.size() < 4096)
        m_data.resize(4096);
    m_at = m_data.data();
    std::memcpy(m_at, header, 11); // the signature ends in a NUL
    m_at += 11;
    put32(0); // flags
    put32(0); // no header extension
}

// Growing may move the buffer, so m_at is worked out again from its offset. Doubling keeps the
// number of copies low: a full 4096 bytes become 8192, or more if one row needs it.
void PgBinaryRows::room(qsizetype bytes) {
    const qsizetype used = m_at - m_data.constData();
    if (m_data.size() - used >= bytes)
        return;
    m_data.resize(std::max(m_data.size() * 2, used + bytes));
    m_at = m_data.data() + used;
}

// Call it before the values of a row, and follow it with exactly that many of them, NULLs
// included, as the server counts fields by this number. The value methods do not ask for room
// themselves; ten fields reserve 2 + 280 + 2 = 284 bytes here.
void PgBinaryRows::row(int fields) {
    // Room for the whole row: the widest value, an amount of five digits, takes 22 bytes.
    room(2 + static_cast<qsizetype>(fields) * 28 + 2);
    put16(static_cast<quint16>(fields));
}

// A length of -1 marks a NULL, and no value bytes follow it.
void PgBinaryRows::null() { put32(0xFFFFFFFFu); }

void PgBinaryRows::int4(qint32 v) {
    put32(4);
    put32(static_cast<quint32>(v));
}

void PgBinaryRows::int8(qint64 v) {
    put32(8);
    put64(static_cast<quint64>(v));
}

// Writes a numeric from an integer that holds the amount times 10000. 12345.67 arrives as
// 123456700: the fraction is 6700 and the whole part 12345, which gives the digits 1, 2345, 6700
// with weight 1 and a field length of 8 + 6 = 14.
void PgBinaryRows::amount(qint64 scaled) {
    // Base-10000 digits, the first of weight `weight`; no leading or trailing zero digits.
    const bool negative = scaled < 0;
    // Subtracting in unsigned arithmetic also gives the right magnitude for the smallest qint64,
    // whose negation would overflow as a signed value.
    quint64 magnitude = negative ? 0 - static_cast<quint64>(scaled) : static_cast<quint64>(scaled);
    quint16 digits[8];
    int n = 0;
    const quint16 fraction = static_cast<quint16>(magnitude % 10000);
    quint64 whole = magnitude / 10000;
    quint16 wholeDigits[6];
    int w = 0;
    // Splits off the lowest group first, so the loop after it copies the groups in reverse to put
    // the highest in front.
    for (; whole > 0; whole /= 10000)
        wholeDigits[w++] = static_cast<quint16>(whole % 10000);
    for (int i = w - 1; i >= 0; --i)
        digits[n++] = wholeDigits[i];
    // The weight is the power of 10000 of the first digit. For 0.5, scaled 5000, there is no whole
    // part and the weight is -1.
    int weight = w - 1;
    if (fraction != 0)
        digits[n++] = fraction;
    if (w == 0)
        weight = -1;
    // Dropping zeros at the end leaves the weight alone: 20000 has the digits 2 and 0, keeps only
    // the 2, and its weight of 1 still says 2 times 10000.
    while (n > 0 && digits[n - 1] == 0)
        --n;
    if (n == 0)
        weight = 0;
    put32(static_cast<quint32>(8 + 2 * n));
    put16(static_cast<quint16>(n));
    put16(static_cast<quint16>(static_cast<qint16>(weight)));
    put16(n > 0 && negative ? 0x4000 : 0x0000);
    put16(4); // display scale
    for (int i = 0; i < n; ++i)
        put16(digits[i]);
}

// 946684860 is one minute past that start and gives 60000000; earlier times come out negative.
void PgBinaryRows::timestamp(qint64 secondsSince1970) {
    // Microseconds from 2000-01-01 00:00:00.
    int8((secondsSince1970 - 946684800) * 1000000);
}

// Ends the stream with a field count of -1. The returned array does not copy: it points into this
// buffer, so it must be used before the buffer is cleared, grown or destroyed.
QByteArray PgBinaryRows::finish() {
    room(2);
    put16(0xFFFF);
    return QByteArray::fromRawData(m_data.constData(), m_at - m_data.constData());
}

// Needed next to text(), which returns an empty view for a NULL and for an empty text alike.
bool PgCopy::Row::isNull(int column) const {
    return m_copy->m_api->getisnull(static_cast<const PGresult*>(m_result), m_row, column) != 0;
}

// The view points into the current batch, which is freed once its rows are handed out, so the
// callback copies what it wants to keep. The length is asked for because binary values may contain
// zero bytes.
std::string_view PgCopy::Row::text(int column) const {
    const PGresult* r = static_cast<const PGresult*>(m_result);
    return {m_copy->m_api->getvalue(r, m_row, column),
            static_cast<size_t>(m_copy->m_api->getlength(r, m_row, column))};
}

// Stricter than ready(): an idle link will not do, since a cursor declared without HOLD exists
// only inside a transaction.
bool PgCopy::inTransaction() const {
    return m_api->transactionStatus(static_cast<const PGconn*>(m_conn)) == PQTRANS_INTRANS &&
           !m_api->isBusy(static_cast<PGconn*>(m_conn));
}

bool PgCopy::select(const QString& sql, const QVariantList& params, const std::function<void(const Row&)>& fn,
                    QString* error, bool binary) {
    PGconn* pg = static_cast<PGconn*>(m_conn);
    int marks = 0;
    const QString text = Connection::numberedPlaceholders(sql, &marks);
    // Counted before anything is sent, because the parameter arrays below are sized by the marks
    // and filled from the values.
    if (marks != params.size()) {
        *error = QStringLiteral("%1 values for %2 marks").arg(params.size()).arg(marks);
        noteStatementErrorCode(QString());
        return false;
    }
    // The byte arrays own the texts and the pointers refer to them, so both must live until the
    // declaration has run. A pointer left null is sent as NULL.
    std::vector<QByteArray> values(static_cast<size_t>(marks));
    std::vector<const char*> pointers(static_cast<size_t>(marks), nullptr);
    for (int i = 0; i < marks; ++i) {
        QString value;
        bool null = false;
        if (!valueText(params.at(i), value, null, error)) {
            noteStatementErrorCode(QString());
            return false;
        }
        values[static_cast<size_t>(i)] = value.toUtf8();
        if (!null)
            pointers[static_cast<size_t>(i)] = values[static_cast<size_t>(i)].constData();
    }
    // Counting across all threads gives each call its own cursor name, so two cursors open in one
    // transaction do not clash.
    static std::atomic<int> counter{0};
    const QByteArray cursor = "korva_rows_" + QByteArray::number(++counter);
    // Takes over the result it is given: it reads message and code first, then frees it. The
    // caller must not touch that result again.
    auto failed = [&](PGresult* r) {
        *error = QString::fromUtf8(r ? m_api->resultErrorMessage(r) : m_api->errorMessage(pg)).trimmed();
        // As the driver's failures tell it: a screen names a statement time-out by its code.
        const char* code = r && m_api->resultErrorField ? m_api->resultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        noteStatementErrorCode(code ? QString::fromLatin1(code) : QString());
        if (r)
            m_api->clear(r);
        return false;
    };
    // With binary set, the callback gets the values in the server's binary format instead of as
    // text.
    const QByteArray declare =
        "DECLARE " + cursor + (binary ? " BINARY" : "") + " NO SCROLL CURSOR FOR " + text.toUtf8();
    PGresult* r = [&] {
        // The mark ends with this lambda, as the one in take() does, so the time spent in the
        // callback is not under it.
        const WaitMark mark;
        return m_api->execParams(pg, declare.constData(), marks, nullptr, pointers.data(), nullptr, nullptr,
                                 0);
    }();
    if (!r || m_api->resultStatus(r) != PGRES_COMMAND_OK)
        return failed(r);
    m_api->clear(r);
    // The batch in hand is freed, a batch asked for is taken in, and the cursor closed, whatever
    // fn does.
    struct Held {
        const Api* api;
        PGconn* pg;
        const QByteArray& cursor;
        PGresult* r = nullptr;
        // True between sending a FETCH and collecting its result; no other command can be sent in
        // that time.
        bool asked = false;
        bool open = true;
        // The asked batch's result (null when the link failed); the link is free again after.
        PGresult* take() {
            // Reads on until null, as libpq accepts the next command only when the previous one
            // has been read to its end.
            asked = false;
            const WaitMark mark;
            PGresult* first = api->getResult(pg);
            while (PGresult* more = api->getResult(pg))
                api->clear(more);
            return first;
        }
        // The order counts: an outstanding FETCH has to be collected before CLOSE can be sent. In
        // a failed transaction the CLOSE is refused as well, and its result is simply freed.
        ~Held() {
            if (r)
                api->clear(r);
            if (asked)
                api->clear(take());
            if (open)
                api->clear(api->exec(pg, ("CLOSE " + cursor).constData()));
        }
    } held{m_api, pg, cursor};
    // The next batch is asked for before this one is handed out: the server reads it while the
    // caller takes in this one.
    constexpr int kBatch = 10000;
    const QByteArray fetch = "FETCH FORWARD " + QByteArray::number(kBatch) + " FROM " + cursor;
    auto ask = [&] {
        held.asked = m_api->sendQuery(pg, fetch.constData()) == 1;
        return held.asked;
    };
    if (!ask())
        return failed(nullptr);
    Row row;
    row.m_copy = this;
    // 25000 rows arrive as 10000, 10000 and 5000, and the short batch asks for no more. With
    // exactly 20000, a third and empty batch ends the loop.
    while (held.asked) {
        held.r = held.take();
        if (!held.r || m_api->resultStatus(held.r) != PGRES_TUPLES_OK) {
            PGresult* bad = held.r;
            // failed() frees the result, so it is taken out of held first, or the destructor would
            // free it a second time.
            held.r = nullptr;
            return failed(bad);
        }
        const int n = m_api->ntuples(held.r);
        // A short batch is the last one.
        if (n == kBatch && !ask()) {
            m_api->clear(held.r);
            held.r = nullptr;
            return failed(nullptr);
        }
        row.m_result = held.r;
        // The next FETCH may already be under way here, so the callback must not run statements on
        // this connection.
        for (row.m_row = 0; row.m_row < n; ++row.m_row)
            fn(row);
        m_api->clear(held.r);
        held.r = nullptr;
    }
    // Closed by hand on the normal path so that a failing CLOSE is reported; clearing the flag
    // first keeps the destructor from closing the cursor again.
    held.open = false;
    r = m_api->exec(pg, ("CLOSE " + cursor).constData());
    if (!r || m_api->resultStatus(r) != PGRES_COMMAND_OK)
        return failed(r);
    m_api->clear(r);
    return true;
}

} // namespace korva::platform
