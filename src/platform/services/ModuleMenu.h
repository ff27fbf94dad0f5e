#pragma once
#include <QList>
#include <QPair>
#include <QString>

namespace korva::platform {

// The module's menu as the suite registers it: the commands in three groups. The portal
// shows it as it stands; the menu builder of the classic desktop filters it by rights.
struct ModuleMenuGroup {
    QString caption;
    QList<QPair<QString, QString>> items; // menu id, name
};
const QList<ModuleMenuGroup>& ModuleMenu();

} // namespace korva::platform
