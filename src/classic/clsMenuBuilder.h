#pragma once
#include <QDomDocument>
#include <QList>
#include <QString>

namespace korva::platform {
class clsLogin;
}

namespace korva::classic {

struct MenuDocumentItem {
    QString menuId;
    QString caption;
    QString authId;
};
struct MenuDocumentGroup {
    QString caption;
    QList<MenuDocumentItem> items;
};

// The host's menu builder: the module's menu document, made from the suite's menu of the
// module with only the commands whose opening right the operator holds.
//   <Menu SubSys="TM"><Group Caption=".."><Item MenuId="TM0101" Caption=".." AuthId=".."/></Group></Menu>
class clsMenuBuilder {
public:
    explicit clsMenuBuilder(korva::platform::clsLogin* login) : m_login(login) {}
    // A null document when there is no login or the subsystem has no menu here.
    QDomDocument GetMenu(bool flag, const QString& subSys, const QString& accountId, const QString& year,
                         const QString& userId, const QString& databaseName);

private:
    korva::platform::clsLogin* m_login;
};

// The groups and commands of a menu document, in document order.
QList<MenuDocumentGroup> ReadMenuDocument(const QDomDocument& document);

} // namespace korva::classic
