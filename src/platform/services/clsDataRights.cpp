/*
 * Works out an operator's departments in up to two queries, the administrator flag first and the
 * granted codes after it. Init has to run before GetRightList, since both queries are bound to the
 * user id it stores.
 */
#include "platform/services/clsDataRights.h"
#include "platform/data/DbError.h"

namespace korva::platform {

void clsDataRights::Init(const QString& connectionString, const QString& userId, int, int) {
    m_connectionString = connectionString;
    m_userId = userId.trimmed();
}

clsDataRights::RightList clsDataRights::GetRightList(const QString& object, int, int) const {
    RightList out;
    if (object.compare(QStringLiteral("Department"), Qt::CaseInsensitive) != 0)
        return out;
    if (!m_conn || !m_conn->isOpen())
        throw DbError(QStringLiteral("data rights: no open connection"));
    // A NULL flag converts to 0, so such a user goes on to the grants.
    const QVariant admin =
        m_conn->scalar(QStringLiteral("SELECT bAdmin FROM qvsystem.UA_User WHERE cUser_Id = ?"), {m_userId});
    if (admin.toInt() == 1) {
        out.all = true;
        return out;
    }
    const Recordset rs = m_conn->query(
        QStringLiteral("SELECT cDepCode FROM hr_sys_deptright WHERE cUser_Id = ? ORDER BY cDepCode"),
        {m_userId});
    for (int r = 0; r < rs.RecordCount(); ++r) {
        const QString code = rs.at(r, 0).toString().trimmed();
        if (code == QLatin1String("*")) {
            out.all = true;
            // Codes may sort before the star; rows "01", "*" end as all = true with no codes.
            out.codes.clear();
            return out;
        }
        if (!code.isEmpty())
            out.codes << code;
    }
    return out;
}

} // namespace korva::platform
