#include "PortalWindow.h"
#include "host/IProductFacade.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ModuleMenu.h"
#include "platform/services/ProgIdRegistry.h"
#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <exception>

using namespace korva::platform;

namespace korva::portal {

const QList<PortalMenuGroup>& portalMenu() {
    return ModuleMenu();
}

// The host business object: forms come in as tabs of this window.
class PortalWindow::Business : public korva::host::IBusiness {
public:
    explicit Business(PortalWindow* w) : m_w(w) {}
    QObject* CreateFormEnv(const QString& key, QWidget*& form) override { return m_w->formEnv(key); }
    void ShowForm(QWidget*& form, const QString&, const QString&, bool, bool, QObject*&) override {
        if (form)
            m_w->showForm(form);
    }
    QString CreatePortalToolbarTag(const QString& buttonKey, const QString& group,
                                   const QString& kind) override {
        return m_w->toolbarTag(buttonKey, group, kind);
    }

private:
    PortalWindow* m_w;
};

PortalWindow::PortalWindow(QWidget* parent)
    : QMainWindow(parent), m_business(std::make_unique<Business>(this)) {
    setObjectName(QStringLiteral("korvaPortal"));
    setWindowTitle(QStringLiteral("考勤休假管理"));
    resize(1280, 800);

    m_toolbar = addToolBar(QStringLiteral("portalToolbar"));
    m_toolbar->setObjectName(QStringLiteral("portalToolbar"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The toolbar keeps the height of a row of buttons when a screen brings none, so the menu
    // tree below it never moves between two clicks of a double-click.
    {
        QAction sample(style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("帮助"));
        m_toolbar->addAction(&sample);
        m_toolbar->setMinimumHeight(m_toolbar->sizeHint().height());
        m_toolbar->removeAction(&sample);
    }

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("portalMenu"));
    m_tree->setHeaderHidden(true);
    for (const PortalMenuGroup& g : portalMenu()) {
        auto* group = new QTreeWidgetItem(m_tree, {g.caption});
        for (const auto& [id, name] : g.items) {
            auto* item = new QTreeWidgetItem(group, {name});
            item->setData(0, Qt::UserRole, id);
            item->setToolTip(0, id);
        }
    }
    m_tree->expandAll();
    connect(m_tree, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item, int) { onItemActivated(item); });

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("portalTabs"));
    m_tabs->setTabsClosable(true);
    m_tabs->setDocumentMode(true);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, [this](int i) { closeTab(i); });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int) { refreshToolbar(); });

    auto* split = new QSplitter;
    split->addWidget(m_tree);
    split->addWidget(m_tabs);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 1060});
    setCentralWidget(split);

    m_session = new QLabel;
    statusBar()->addWidget(m_session);
}

PortalWindow::~PortalWindow() {
    // Forms go while the session they give their rights back through still exists.
    while (m_tabs->count() > 0) {
        QWidget* w = m_tabs->widget(0);
        m_tabs->removeTab(0);
        delete w;
    }
}

korva::host::IBusiness* PortalWindow::business() {
    return m_business.get();
}

void PortalWindow::setSessionText(const QString& text) {
    m_session->setText(text);
}

void PortalWindow::onItemActivated(QTreeWidgetItem* item) {
    const QString id = item ? item->data(0, Qt::UserRole).toString() : QString();
    if (!id.isEmpty())
        runCommand(id);
}

bool PortalWindow::runCommand(const QString& menuId) {
    if (!m_facade)
        return false;
    // Nothing may escape into the event loop: a failed command is told in our words (the
    // failure's own text, a driver's say, goes to the log) and the portal goes on.
    try {
        m_facade->CallExec(menuId);
        return true;
    } catch (const host::CommandFailure& e) {
        showError(QString::fromStdString(e.what()));
        return false;
    } catch (const std::exception& e) {
        qWarning().noquote() << "korva-portal: menu command" << menuId << "failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "korva-portal: menu command" << menuId << "failed";
    }
    showError(QStringLiteral("菜单命令[%1]执行失败").arg(menuId));
    return false;
}

void PortalWindow::showError(const QString& text) {
    std::unique_ptr<IMessageBox> box =
        ProgIdRegistry::instance().create<IMessageBox>(QStringLiteral("ZNMsgBox.ZNMsgBox"));
    if (!box)
        box = std::make_unique<QtMessageBox>();
    box->ShowMsgBox(text, 16, QStringLiteral("考勤休假管理"), QString(), 0);
}

QObject* PortalWindow::formEnv(const QString& key) {
    QPointer<QObject>& env = m_envs[key];
    if (!env) {
        env = new QObject(this);
        env->setObjectName(key);
    }
    return env;
}

void PortalWindow::showForm(QWidget* form) {
    int index = m_tabs->indexOf(form);
    if (index < 0) {
        index = m_tabs->addTab(form, form->windowTitle());
        connect(form, &QWidget::windowTitleChanged, m_tabs, [this, form](const QString& title) {
            const int i = m_tabs->indexOf(form);
            if (i >= 0)
                m_tabs->setTabText(i, title);
        });
        form->installEventFilter(this);
        if (QToolBar* bridge = portalBridgeOf(form))
            bridge->installEventFilter(this);
    }
    m_tabs->setCurrentIndex(index);
    form->show();
    refreshToolbar();
}

QString PortalWindow::toolbarTag(const QString& buttonKey, const QString& group, const QString& kind) {
    const QString tag = kind + QLatin1Char('|') + group + QLatin1Char('|') + buttonKey;
    m_tags << tag;
    return tag;
}

bool PortalWindow::closeTab(int index) {
    QPointer<QWidget> form = m_tabs->widget(index);
    if (!form)
        return true;
    // The form may refuse (unsaved edits it asks about).
    if (!form->close())
        return false;
    if (form) {
        m_tabs->removeTab(m_tabs->indexOf(form));
        delete form.data();
    }
    return true;
}

bool PortalWindow::closeAllForms() {
    while (m_tabs->count() > 0)
        if (!closeTab(m_tabs->count() - 1))
            return false;
    return true;
}

QToolBar* PortalWindow::portalBridgeOf(QWidget* form) {
    // A list form hands the portal its buttons through its portal toolbar control.
    return form ? form->findChild<QToolBar*>(QStringLiteral("CTBCtrl1")) : nullptr;
}

void PortalWindow::refreshToolbar() {
    m_toolbar->clear();
    QWidget* form = m_tabs->currentWidget();
    if (!form)
        return;
    // In toolbar style 1 the form shows its portal toolbar control; here, inside the portal, its
    // buttons stand in the portal's own toolbar instead. In style 2 the control stays hidden and
    // the form keeps its own toolbar.
    QToolBar* bridge = portalBridgeOf(form);
    if (bridge && !bridge->actions().isEmpty() &&
        (bridge->property("portalHosted").toBool() || bridge->isVisibleTo(form))) {
        bridge->setProperty("portalHosted", true);
        bridge->hide();
        m_toolbar->addActions(bridge->actions());
    } else {
        m_toolbar->addActions(form->actions());
    }
}

bool PortalWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
        if (watched == m_tabs->currentWidget() || watched == portalBridgeOf(m_tabs->currentWidget()))
            refreshToolbar();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void PortalWindow::closeEvent(QCloseEvent* event) {
    if (closeAllForms())
        event->accept();
    else
        event->ignore();
}

} // namespace korva::portal
