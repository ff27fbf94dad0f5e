/*
 * Runs statements on a connection held by pointer; the query object lets DbError through, while
 * the data helper turns it into return values and keeps the message until its next call.
 */
#include "platform/data/clsDatabase.h"
#include "platform/data/DbError.h"

namespace korva::platform {

QVariant clsQuery::Run(int kind, int, int, const QString& sql, const QVariantList& params) {
    Recordset rs = m_conn->query(sql, params);
    if (kind == 3)
        return rs.isEmpty() ? QVariant() : rs.at(0, 0);
    // Every kind but 3 gives the row count, 0 for no rows.
    return rs.RecordCount();
}

Recordset clsDataHelper::OpenRecordset(const QString& sql, const QVariantList& params, long* errNo,
                                       QString* errText) {
    try {
        Recordset rs = m_conn->query(sql, params);
        if (errNo)
            *errNo = 0;
        if (errText)
            errText->clear();
        m_lastError.clear();
        return rs;
    } catch (const DbError& e) {
        m_lastError = e.message();
        if (errNo)
            *errNo = -1;
        if (errText)
            *errText = e.message();
        // A query without rows looks the same; errNo -1 or lastError tells a failure apart.
        return {};
    }
}

bool clsDataHelper::Execute(const QString& sql, const QVariantList& params, QString* errText) {
    try {
        m_conn->exec(sql, params);
        m_lastError.clear();
        // On success errText keeps its old content, unlike in OpenRecordset.
        return true;
    } catch (const DbError& e) {
        m_lastError = e.message();
        if (errText)
            *errText = e.message();
        return false;
    }
}

} // namespace korva::platform
