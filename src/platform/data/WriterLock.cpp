#include "platform/data/WriterLock.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"

namespace korva::platform {

void lockForWriter(Connection& conn, const QString& key) {
    if (conn.transactionDepth() <= 0)
        throw DbError(QStringLiteral("a writer lock is taken inside a transaction"));
    if (!conn.isPostgres())
        return;
    // Advisory locks are per database; the schema keeps accounts sharing one apart.
    conn.exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended(current_schema() || ':' || "
                             "CAST(? AS text), 0))"),
              {key});
}

} // namespace korva::platform
