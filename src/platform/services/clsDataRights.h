#pragma once
#include "platform/data/Connection.h"
#include <QString>
#include <QStringList>

namespace korva::platform {

// The host's data-rights component: which departments an operator may see.
// Administrators and operators granted '*' see every department; anyone else sees the
// departments granted to them in hr_sys_deptright, and none when nothing is granted.
class clsDataRights {
public:
    struct RightList {
        bool all = false;  // no restriction
        QStringList codes; // the allowed codes when restricted (empty: none)
    };

    explicit clsDataRights(ConnectionPtr conn) : m_conn(std::move(conn)) {}
    void Init(const QString& connectionString, const QString& userId, int reserved1 = 0, int reserved2 = 0);
    // Rights of the operator on an object; only "Department" is known, any other object grants nothing.
    // Throws DbError when the rights cannot be read.
    RightList GetRightList(const QString& object, int reserved1 = 0, int reserved2 = 0) const;

private:
    ConnectionPtr m_conn;
    QString m_connectionString;
    QString m_userId;
};

} // namespace korva::platform
