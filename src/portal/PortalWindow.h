#pragma once
#include "host/IBusiness.h"
#include "platform/services/ModuleMenu.h"
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <map>
#include <memory>

class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QLabel;

namespace korva::host {
class IProductFacade;
}

namespace korva::portal {

// The portal's menu: the module's commands in three groups.
using PortalMenuGroup = korva::platform::ModuleMenuGroup;
const QList<PortalMenuGroup>& portalMenu();

// The stand-in host portal's main window: the menu tree on the left, the forms the library
// hands in as tabs, and the portal toolbar, which shows the current form's buttons (the
// actions the form puts on itself) for the toolbar style in which forms hand their buttons over.
class PortalWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PortalWindow(QWidget* parent = nullptr);
    ~PortalWindow() override;

    void setFacade(korva::host::IProductFacade* facade) { m_facade = facade; }
    // The host business object this window offers the library.
    korva::host::IBusiness* business();
    void setSessionText(const QString& text);

    // Runs a menu command through the library; a failure is shown, and answers false.
    bool runCommand(const QString& menuId);
    // Closes every form in the portal; false when one refused.
    bool closeAllForms();

    QTabWidget* tabs() const { return m_tabs; }
    QTreeWidget* menuTree() const { return m_tree; }
    QToolBar* portalToolbar() const { return m_toolbar; }
    // Tags handed out through CreatePortalToolbarTag, in order.
    QStringList toolbarTags() const { return m_tags; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Business;
    friend class Business;
    QObject* formEnv(const QString& key);
    void showForm(QWidget* form);
    QString toolbarTag(const QString& buttonKey, const QString& group, const QString& kind);
    bool closeTab(int index);
    void refreshToolbar();
    static QToolBar* portalBridgeOf(QWidget* form);
    void showError(const QString& text);
    void onItemActivated(QTreeWidgetItem* item);

    std::unique_ptr<Business> m_business;
    korva::host::IProductFacade* m_facade = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTabWidget* m_tabs = nullptr;
    QToolBar* m_toolbar = nullptr;
    QLabel* m_session = nullptr;
    std::map<QString, QPointer<QObject>> m_envs;
    QStringList m_tags;
};

} // namespace korva::portal
