#include "platform/services/ProgIdRegistry.h"
#include <QCoreApplication>
#include <QVariant>

namespace korva::platform {

namespace {
const char* kSharedProperty = "korva.ProgIdRegistry";
}

ProgIdRegistry& ProgIdRegistry::instance() {
    static ProgIdRegistry local;
    // The portal and the library it loads each carry a copy of this code; like the host's
    // system-wide registration, one registry must serve the whole process. The application
    // object is the one thing both sides share, so the first to ask leaves its registry there.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return local;
    const QVariant shared = app->property(kSharedProperty);
    if (!shared.isValid()) {
        app->setProperty(kSharedProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&local)));
        return local;
    }
    auto* registry = reinterpret_cast<ProgIdRegistry*>(shared.value<quintptr>());
    if (registry != &local && !local.m_factories.empty()) {
        // Registered here before the application object existed: hand them on.
        registry->m_factories.merge(local.m_factories);
        local.m_factories.clear();
    }
    return *registry;
}
void ProgIdRegistry::add(const QString& progId, Factory f) { m_factories[progId.toLower()] = std::move(f); }
void ProgIdRegistry::remove(const QString& progId) { m_factories.erase(progId.toLower()); }
bool ProgIdRegistry::contains(const QString& progId) const { return m_factories.count(progId.toLower()) > 0; }
std::unique_ptr<IComponent> ProgIdRegistry::createRaw(const QString& progId) const {
    auto it = m_factories.find(progId.toLower());
    if (it == m_factories.end() || !it->second)
        return nullptr;
    return it->second();
}

} // namespace korva::platform
