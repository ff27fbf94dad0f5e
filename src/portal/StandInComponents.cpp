/*
 * Supplies simple replacements for host components, which are created by ProgID through the
 * registry. Each report component remembers the business object it is given and, when shown, calls
 * openWindow() to build a labelled window. That window becomes a portal form if there is a
 * business object and a top-level window if not. Business and login are borrowed pointers, so they
 * must outlive their use by the component.
 */
#include "StandInComponents.h"
#include "host/HostComponents.h"
#include "host/IBusiness.h"
#include "platform/controls/IFindPos.h"
#include "platform/services/clsLogin.h"
#include <QLabel>
#include <QVBoxLayout>

using namespace korva::platform;
using korva::host::IBusiness;

namespace korva::portal {

namespace {

// Each call builds a new window, so opening the same component twice gives two. A null login
// merely drops the line about the session.
void openWindow(IBusiness* business, const QString& progId, const QString& caption, clsLogin* login) {
    auto* w = new QWidget;
    w->setObjectName(progId);
    w->setWindowTitle(caption);
    // No pointer to the window is kept here, so closing it has to free it.
    w->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(w);
    auto* title = new QLabel(caption, w);
    title->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    if (login) {
        auto* who = new QLabel(QStringLiteral("账套 %1 · %2 年度 · 操作员 %3")
                                   .arg(login->AccountId(), login->Year(), login->UserId()),
                               w);
        who->setAlignment(Qt::AlignCenter);
        layout->addWidget(who);
    }
    layout->addStretch();
    w->resize(560, 360);
    if (!business) {
        w->show();
        return;
    }
    // CreateFormEnv() takes the form by reference and may change or clear it, hence the separate
    // variable and the test before ShowForm().
    QWidget* form = w;
    QObject* env = business->CreateFormEnv(progId, form);
    if (form)
        business->ShowForm(form, QStringLiteral("TM"), progId, false, true, env);
}

class AnalysisManage : public korva::host::IAnalysisManage {
public:
    // Answers 1 only with a login and an open connection, otherwise 0. The login is kept in both
    // cases for showWindow(), which gets none of its own; the connection is not kept.
    int setInit(clsLogin* login, ConnectionPtr connection, const QString&, int) override {
        m_login = login;
        return login && connection && connection->isOpen() ? 1 : 0;
    }
    void SetBusiness(IBusiness* business) override { m_business = business; }
    void showWindow() override {
        openWindow(m_business, korva::host::kTavrennProgId, QStringLiteral("交叉分析"), m_login);
    }

private:
    clsLogin* m_login = nullptr;
    IBusiness* m_business = nullptr;
};

// One body serves both report interfaces, which differ here just in ProgID and caption. Unlike
// AnalysisManage, the login arrives with each Show() and is not stored.
template <class Interface> class ReportComponent : public Interface {
public:
    ReportComponent(QString progId, QString caption)
        : m_progId(std::move(progId)), m_caption(std::move(caption)) {}
    void SetBusiness(IBusiness* business) override { m_business = business; }
    void Show(clsLogin* login) override { openWindow(m_business, m_progId, m_caption, login); }

private:
    QString m_progId, m_caption;
    IBusiness* m_business = nullptr;
};

} // namespace

// PortalApp::start() calls this before it loads the library, so the ProgIDs are in place by then.
// The registry holds factories: each creation yields a fresh object with no business set until
// SetBusiness() is called.
void registerStandInComponents() {
    auto& r = ProgIdRegistry::instance();
    r.add(korva::host::kTavrennProgId, [] { return std::make_unique<AnalysisManage>(); });
    r.add(korva::host::kMovellaProgId, [] {
        return std::make_unique<ReportComponent<korva::host::IMovella>>(korva::host::kMovellaProgId,
                                                                        QStringLiteral("统计报表"));
    });
    r.add(korva::host::kQuennicProgId, [] {
        return std::make_unique<ReportComponent<korva::host::IQuennic>>(korva::host::kQuennicProgId,
                                                                        QStringLiteral("花名册"));
    });
    r.add(QString::fromLatin1(kFindPosProgId), [] { return std::make_unique<FindPosStandIn>(); });
}

} // namespace korva::portal
