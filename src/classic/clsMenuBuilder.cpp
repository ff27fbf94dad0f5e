#include "clsMenuBuilder.h"
#include "host/MenuCommands.h"
#include "platform/services/ModuleMenu.h"
#include "platform/services/RightsService.h"
#include "platform/services/clsLogin.h"

using namespace korva::platform;

namespace korva::classic {

namespace {
// Commands the portal alone runs; the classic dispatcher has nothing behind them.
bool portalOnly(const QString& menuId) {
    return menuId == QLatin1String("TM0112");
}
} // namespace

QDomDocument clsMenuBuilder::GetMenu(bool, const QString& subSys, const QString& accountId,
                                     const QString& year, const QString& userId,
                                     const QString& databaseName) {
    if (!m_login || subSys.compare(QLatin1String("TM"), Qt::CaseInsensitive) != 0)
        return {};
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Menu"));
    root.setAttribute(QStringLiteral("SubSys"), subSys.toUpper());
    root.setAttribute(QStringLiteral("Account"), accountId);
    root.setAttribute(QStringLiteral("Year"), year);
    root.setAttribute(QStringLiteral("User"), userId);
    root.setAttribute(QStringLiteral("Database"), databaseName);
    doc.appendChild(root);
    // Only asks whether the operator was granted a right; nothing is taken.
    RightsService rights(m_login->ConnectionString());
    for (const ModuleMenuGroup& g : ModuleMenu()) {
        QDomElement group = doc.createElement(QStringLiteral("Group"));
        group.setAttribute(QStringLiteral("Caption"), g.caption);
        for (const auto& [menuId, caption] : g.items) {
            const host::MenuCommand* c = host::FindMenuCommand(menuId);
            if (!c || portalOnly(menuId) || !rights.isGranted(accountId, userId, c->right))
                continue;
            QDomElement item = doc.createElement(QStringLiteral("Item"));
            item.setAttribute(QStringLiteral("MenuId"), menuId);
            item.setAttribute(QStringLiteral("Caption"), caption);
            item.setAttribute(QStringLiteral("AuthId"), c->right);
            group.appendChild(item);
        }
        if (group.hasChildNodes())
            root.appendChild(group);
    }
    return doc;
}

QList<MenuDocumentGroup> ReadMenuDocument(const QDomDocument& document) {
    QList<MenuDocumentGroup> groups;
    for (QDomElement g = document.documentElement().firstChildElement(QStringLiteral("Group")); !g.isNull();
         g = g.nextSiblingElement(QStringLiteral("Group"))) {
        MenuDocumentGroup group{g.attribute(QStringLiteral("Caption")), {}};
        for (QDomElement i = g.firstChildElement(QStringLiteral("Item")); !i.isNull();
             i = i.nextSiblingElement(QStringLiteral("Item")))
            group.items.append({i.attribute(QStringLiteral("MenuId")), i.attribute(QStringLiteral("Caption")),
                                i.attribute(QStringLiteral("AuthId"))});
        groups.append(group);
    }
    return groups;
}

} // namespace korva::classic
