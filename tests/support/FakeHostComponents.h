/*
 * Records what calling code does with three host components. registerFakeComponents puts a factory
 * for each into the ProgID registry, so code that creates a component by its ProgID gets a fake.
 * The fakes append the call's name to one shared log and keep the pointers passed in, a later call
 * replacing those of an earlier one. Factories and fakes only borrow the log, so it must outlive
 * both.
 */
#pragma once
#include "host/HostComponents.h"
#include "platform/services/ProgIdRegistry.h"
#include <QStringList>

namespace korva::test {

// What the fake host components (cross analysis, statistics report, roster) saw.
struct ComponentLog {
    int created = 0;
    // What FakeAnalysis::setInit returns; a test sets it beforehand to get another answer.
    int initResult = 1;
    QStringList calls;
    korva::platform::clsLogin* login = nullptr;
    korva::platform::ConnectionPtr connection;
    korva::host::IBusiness* business = nullptr;
};

class FakeAnalysis : public korva::host::IAnalysisManage {
public:
    explicit FakeAnalysis(ComponentLog* log) : m_log(log) {}
    int setInit(korva::platform::clsLogin* login, korva::platform::ConnectionPtr connection, const QString& module,
                int kind) override {
        m_log->calls << QStringLiteral("setInit(%1,%2)").arg(module).arg(kind);
        m_log->login = login;
        m_log->connection = connection;
        return m_log->initResult;
    }
    void SetBusiness(korva::host::IBusiness* b) override {
        m_log->calls << "SetBusiness";
        m_log->business = b;
    }
    void showWindow() override { m_log->calls << "showWindow"; }

private:
    ComponentLog* m_log;
};

// Serves both IMovella and IQuennic, so the log does not tell which of the two was called.
template <class Interface> class FakeReport : public Interface {
public:
    explicit FakeReport(ComponentLog* log) : m_log(log) {}
    void SetBusiness(korva::host::IBusiness* b) override {
        m_log->calls << "SetBusiness";
        m_log->business = b;
    }
    void Show(korva::platform::clsLogin* login) override {
        m_log->calls << "Show";
        m_log->login = login;
    }

private:
    ComponentLog* m_log;
};

// Registers the three fakes by their ProgIDs, each creation counted in the log.
inline void registerFakeComponents(ComponentLog* log) {
    auto& r = korva::platform::ProgIdRegistry::instance();
    r.add(korva::host::kTavrennProgId, [log] {
        ++log->created;
        return std::make_unique<FakeAnalysis>(log);
    });
    r.add(korva::host::kMovellaProgId, [log] {
        ++log->created;
        return std::make_unique<FakeReport<korva::host::IMovella>>(log);
    });
    r.add(korva::host::kQuennicProgId, [log] {
        ++log->created;
        return std::make_unique<FakeReport<korva::host::IQuennic>>(log);
    });
}

// Must run before the log is destroyed: the registered factories hold its bare pointer and would
// write through it at the next creation.
inline void unregisterFakeComponents() {
    for (const QString& id : {korva::host::kTavrennProgId, korva::host::kMovellaProgId, korva::host::kQuennicProgId})
        korva::platform::ProgIdRegistry::instance().remove(id);
}

} // namespace korva::test
