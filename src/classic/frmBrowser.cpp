#include "frmBrowser.h"
#include "BrowserControl.h"
#include "host/ClassicForms.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/KeyMap.h"
#include "host/Messages.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/services/Edition.h"
#include "platform/services/Settings.h"
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <dlfcn.h>

namespace korva::classic {

namespace {
const QString kBrowserCaption = QStringLiteral("网上Orvan");
// Made by name it is a window of its own; the help menu opens the shared one (OpenBrowser).
const host::FormRegistrar registrarBrowser(QStringLiteral("frmBrowser"), kBrowserCaption, [] { return new frmBrowser; });
const QString kBrowserEngineFile = QStringLiteral("libKORVABrowser.so");

QString& startAddressOverride() {
    static QString address;
    return address;
}

QString& engineFolderOverride() {
    static QString folder;
    return folder;
}

QPointer<frmBrowser>& sharedBrowser() {
    static QPointer<frmBrowser> window;
    return window;
}

void tellBrowser(const QString& text) {
    host::ShowMsg(text, 64, QStringLiteral("提示信息"));
}

// The folder of the library this code is linked into: the engine module lies beside the classic one.
QString ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return {};
}

// Loads the engine module on first use and makes a page; null when either cannot be had.
BrowserControl* makeBrowserControl(QWidget* parent) {
    // Only the classic edition has the browser window: the KORVA edition never loads the engine.
    if (!platform::isClassic())
        return nullptr;
    const QString folder = engineFolderOverride().isEmpty() ? ownFolder() : engineFolderOverride();
    // Never unloaded: the engine cannot be taken out of a running process.
    QLibrary module(folder + QLatin1Char('/') + kBrowserEngineFile);
    const auto make = reinterpret_cast<MakeBrowserControlFn>(module.resolve(kMakeBrowserControl));
    if (!make) {
        qWarning("browser: %s", qPrintable(module.errorString()));
        return nullptr;
    }
    return make(parent);
}

// The search page the user's settings name, if any.
QString searchAddress() {
    return platform::Settings::GetRegEdit(QStringLiteral("Browser"), QStringLiteral("SearchPage"), QString(),
                                          QString())
        .toString();
}
} // namespace

QString BrowserStartAddress() {
    const QString& other = startAddressOverride();
    return other.isEmpty() ? QStringLiteral("https://www.orvan.com.cn/") : other;
}

void SetBrowserStartAddress(const QString& address) { startAddressOverride() = address; }
void SetBrowserEngineFolder(const QString& folder) { engineFolderOverride() = folder; }

frmBrowser::frmBrowser(QWidget* parent)
    : QWidget(parent, parent ? Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint
                             : Qt::Window) {
    setObjectName(QStringLiteral("frmBrowser"));
    host::HandFormToolKeys(this);
    setWindowTitle(kBrowserCaption);
    // Its size when restored; it opens maximised (OpenBrowser).
    resize(host::twips(12000), host::twips(9000));

    tbToolBar = new platform::KeyedToolbar(this);
    tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
    for (const char* key : {"Back", "Forward", "Stop", "Refresh", "Home", "Search"})
        tbToolBar->AddButton(QString::fromLatin1(key))->setToolTip(QString::fromLatin1(key));
    connect(tbToolBar, &platform::KeyedToolbar::ButtonClick, this, &frmBrowser::tbToolBar_ButtonClick);

    picAddress = new QWidget(this);
    picAddress->setObjectName(QStringLiteral("picAddress"));
    lblAddress = new QLabel(QStringLiteral("地址(&A)："), picAddress);
    lblAddress->setObjectName(QStringLiteral("lblAddress"));
    cboAddress = new QComboBox(picAddress);
    cboAddress->setObjectName(QStringLiteral("cboAddress"));
    cboAddress->setEditable(true);
    cboAddress->setInsertPolicy(QComboBox::NoInsert);
    lblAddress->setBuddy(cboAddress);
    // Enter is taken here, where the keys arrive (the box hands them on to its edit line): the box
    // would otherwise also answer it as the choice of an entry of the same text.
    cboAddress->installEventFilter(this);
    connect(cboAddress, &QComboBox::activated, this, [this](int) { cboAddress_Go(); });

    timTimer = new QTimer(this);
    timTimer->setInterval(5);
    connect(timTimer, &QTimer::timeout, this, &frmBrowser::timTimer_Timer);

    brwWebBrowser = makeBrowserControl(this);
    if (brwWebBrowser) {
        brwWebBrowser->DownloadComplete = [this] { showLocation(); };
        // While a box of the page waits for its answer, the window's own controls wait too.
        brwWebBrowser->BoxesShown = [this](bool open) {
            tbToolBar->setEnabled(!open);
            picAddress->setEnabled(!open);
        };
    }
    layOut();
}

void frmBrowser::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layOut();
}

void frmBrowser::closeEvent(QCloseEvent* e) {
    // A box of the page goes with the window.
    if (brwWebBrowser)
        brwWebBrowser->EndBoxes();
    QWidget::closeEvent(e);
}

void frmBrowser::Load() {
    if (m_loaded)
        return;
    m_loaded = true;
    host::SetFormIcon(this);
    layOut();
    setWindowIcon(host::iconResource(106));
    StartingAddress = BrowserStartAddress();
    if (!StartingAddress.isEmpty()) {
        cboAddress->setEditText(StartingAddress);
        cboAddress->addItem(StartingAddress);
        timTimer->start();
        // Only this navigation says its failure: every later one ignores it.
        if (!brwWebBrowser || !brwWebBrowser->Navigate(StartingAddress)) {
            tellBrowser(QStringLiteral("浏览前需要安装IE4.0或以上版本"));
            return;
        }
    }
    cboAddress->clear();
    cboAddress->clearEditText();
}

void frmBrowser::layOut() {
    const int inner = width();
    tbToolBar->setGeometry(0, 0, inner, tbToolBar->sizeHint().height());
    picAddress->setGeometry(0, tbToolBar->height(), inner, host::twips(675));
    lblAddress->setGeometry(host::twips(50), 0, lblAddress->sizeHint().width(), lblAddress->sizeHint().height());
    cboAddress->setGeometry(host::twips(50), lblAddress->geometry().bottom() + 1 + host::twips(15),
                            std::max(0, inner - host::twips(100)), cboAddress->sizeHint().height());
    if (!brwWebBrowser)
        return;
    const int below = picAddress->geometry().bottom() + 1;
    brwWebBrowser->widget()->setGeometry(host::twips(50), below + host::twips(50),
                                         std::max(0, inner - host::twips(100)),
                                         std::max(0, height() - below - host::twips(100)));
}

void frmBrowser::tbToolBar_ButtonClick(QAction* button) {
    if (!brwWebBrowser)
        return;
    timTimer->start();
    const QString key = platform::KeyedToolbar::keyOf(button).toLower();
    // Failures (no history, no search page) change nothing.
    if (key == QLatin1String("back")) {
        brwWebBrowser->GoBack();
    } else if (key == QLatin1String("forward")) {
        brwWebBrowser->GoForward();
    } else if (key == QLatin1String("refresh")) {
        brwWebBrowser->Refresh();
    } else if (key == QLatin1String("home")) {
        brwWebBrowser->Navigate(BrowserStartAddress());
    } else if (key == QLatin1String("search")) {
        if (const QString search = searchAddress(); !search.isEmpty())
            brwWebBrowser->Navigate(search);
    } else if (key == QLatin1String("stop")) {
        timTimer->stop();
        brwWebBrowser->Stop();
        showLocation();
    }
}

void frmBrowser::cboAddress_Go() {
    timTimer->start();
    // An address that cannot be read does nothing (an empty box, a typing slip).
    if (brwWebBrowser)
        brwWebBrowser->Navigate(cboAddress->currentText());
}

bool frmBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cboAddress && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cboAddress_Go();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmBrowser::timTimer_Timer() {
    if (!brwWebBrowser || brwWebBrowser->Busy())
        return;
    timTimer->stop();
    showLocation();
}

void frmBrowser::showLocation() {
    // No page yet (the engine has not loaded one): the caption stays.
    if (const QString name = brwWebBrowser ? brwWebBrowser->LocationName() : QString(); !name.isEmpty())
        setWindowTitle(name);
}

frmBrowser* OpenBrowser(QWidget* owner) {
    const auto cannotOpen = [] {
        tellBrowser(QStringLiteral("本功能必须在Ie4或以上版本才能正常运行"));
        return nullptr;
    };
    QPointer<frmBrowser>& window = sharedBrowser();
    try {
        const bool made = !window;
        if (made) {
            auto* w = new frmBrowser(owner);
            if (!w->brwWebBrowser) {
                delete w;
                return cannotOpen();
            }
            w->setAttribute(Qt::WA_DeleteOnClose);
            window = w;
        }
        window->StartingAddress = BrowserStartAddress();
        window->Load();
        if (!window) // closed while its message was open
            return nullptr;
        // Only now: the engine's page, made at the load, has the window's native window made anew,
        // and a state given to the one before would be lost with it.
        if (made)
            window->setWindowState(window->windowState() | Qt::WindowMaximized);
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    } catch (...) {
        return cannotOpen();
    }
}

} // namespace korva::classic
