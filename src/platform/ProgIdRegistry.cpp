/*
 * Keeps component factories in one process-wide map under lower-cased ids, so adding, removing and
 * looking up ignore case, and a second add under an id replaces the first.
 */
#include "ProgIdRegistry.h"

namespace korva::platform {

ProgIdRegistry& ProgIdRegistry::instance() {
    static ProgIdRegistry r;
    return r;
}
void ProgIdRegistry::add(const QString& progId, Factory f) { m_factories[progId.toLower()] = std::move(f); }
void ProgIdRegistry::remove(const QString& progId) { m_factories.erase(progId.toLower()); }
bool ProgIdRegistry::contains(const QString& progId) const { return m_factories.count(progId.toLower()) > 0; }
std::unique_ptr<IComponent> ProgIdRegistry::createRaw(const QString& progId) const {
    auto it = m_factories.find(progId.toLower());
    // An unknown id and an empty factory both give null.
    if (it == m_factories.end() || !it->second)
        return nullptr;
    return it->second();
}

} // namespace korva::platform
