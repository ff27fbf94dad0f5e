/*
 * Looks up names of rights and coding rules, and keeps the login values handed to Init. Neither
 * lookup lets a DbError out: a name falls back to the right id, a rule to an empty string.
 */
#include "platform/services/clsPublicFunctions.h"
#include "platform/data/DbError.h"

namespace korva::platform {

void clsPublicFunctions::Init(const QString& module, const QString&, const QString& accountId, int year,
                              const QString& userId, const QDate& loginDate, const QString&) {
    m_module = module;
    m_accountId = accountId;
    m_year = year;
    m_userId = userId;
    m_loginDate = loginDate;
}

QString clsPublicFunctions::FunctionName(const QString& authId) {
    try {
        const QVariant v =
            m_conn->scalar(QStringLiteral("SELECT cAuth_Name FROM qvsystem.ua_auth WHERE cAuth_Id = ?"), {authId});
        if (!v.isNull() && !v.toString().trimmed().isEmpty())
            return v.toString().trimmed();
    } catch (const DbError&) {
    }
    // Reached when the name is NULL, blank or unreadable, so the caller still has the id to show.
    return authId;
}

QString clsPublicFunctions::CodingRule(const QString& sysId, const QString& item) {
    if (!m_conn || !m_conn->isOpen())
        return {};
    // Only the item ignores case; the system id must match the stored one exactly once trimmed.
    try {
        const QVariant v = m_conn->scalar(
            QStringLiteral("SELECT cRule FROM hr_sys_codingrule WHERE cSysId = ? AND lower(cItem) = lower(?)"),
            {sysId.trimmed(), item.trimmed()});
        return v.isNull() ? QString() : v.toString().trimmed();
    } catch (const DbError&) {
        return {};
    }
}

} // namespace korva::platform
