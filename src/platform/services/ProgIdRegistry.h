#pragma once
#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace korva::platform {

// Base of every component created by identifier.
class IComponent {
public:
    virtual ~IComponent() = default;
};

// Host components created by ProgID ("ZNMsgBox.ZNMsgBox", "Tavrenn.AnalysisManage", ...).
// The portal or a test registers the factories; the library creates through them.
class ProgIdRegistry {
public:
    using Factory = std::function<std::unique_ptr<IComponent>()>;
    static ProgIdRegistry& instance();
    void add(const QString& progId, Factory f);
    void remove(const QString& progId);
    bool contains(const QString& progId) const;
    std::unique_ptr<IComponent> createRaw(const QString& progId) const;
    template <class T> std::unique_ptr<T> create(const QString& progId) const {
        std::unique_ptr<IComponent> c = createRaw(progId);
        if (auto* t = dynamic_cast<T*>(c.get())) {
            c.release();
            return std::unique_ptr<T>(t);
        }
        return nullptr;
    }

private:
    std::map<QString, Factory> m_factories;
};

} // namespace korva::platform
