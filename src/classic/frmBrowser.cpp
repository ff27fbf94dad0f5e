#include "frmBrowser.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/KeyMap.h"
#include "host/Messages.h"
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>

namespace korva::classic {

namespace {
const QString kCaption = QStringLiteral("网上Orvan");
const host::FormRegistrar registrarBrowser(QStringLiteral("frmBrowser"), kCaption, [] { return new frmBrowser; });

void tell(const QString& text) {
    host::ShowMsg(text, 64, QStringLiteral("提示信息"));
}

QPointer<frmBrowser>& openBrowser() {
    static QPointer<frmBrowser> window;
    return window;
}
} // namespace

QString BrowserStartAddress() {
    return QStringLiteral("https://www.orvan.com.cn/");
}

frmBrowser::frmBrowser(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmBrowser"));
    host::HandFormToolKeys(this);
    setWindowTitle(kCaption);
    setWindowIcon(host::iconResource(106));
    auto* h = new QHBoxLayout(this);
    lblAddress = new QLabel(QStringLiteral("地址(&A)："), this);
    lblAddress->setObjectName(QStringLiteral("lblAddress"));
    cboAddress = new QComboBox(this);
    cboAddress->setObjectName(QStringLiteral("cboAddress"));
    cboAddress->setEditable(true);
    cboAddress->setInsertPolicy(QComboBox::NoInsert);
    lblAddress->setBuddy(cboAddress);
    h->addWidget(lblAddress);
    h->addWidget(cboAddress, 1);
    // Enter is taken here: the box would otherwise pass it on twice.
    cboAddress->lineEdit()->installEventFilter(this);
    connect(cboAddress, &QComboBox::activated, this, [this](int i) { Navigate(cboAddress->itemText(i)); });
    resize(host::twips(9000), sizeHint().height());
}

void frmBrowser::showEvent(QShowEvent* e) {
    if (!m_loaded)
        load();
    QWidget::showEvent(e);
}

void frmBrowser::load() {
    m_loaded = true;
    StartingAddress = BrowserStartAddress();
    if (!StartingAddress.isEmpty()) {
        cboAddress->setEditText(StartingAddress);
        cboAddress->addItem(StartingAddress);
        if (!Navigate(StartingAddress))
            return;
    }
    cboAddress->clear();
    cboAddress->clearEditText();
}

bool frmBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cboAddress->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Navigate(cboAddress->currentText());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool frmBrowser::Navigate(const QString& address) {
    const QUrl url = QUrl::fromUserInput(address.trimmed());
    if (url.isValid() && !url.isEmpty() && QDesktopServices::openUrl(url)) {
        return true;
    }
    tell(QStringLiteral("无法打开网页：网址不正确，或桌面没有设置默认浏览器。"));
    return false;
}

void OpenBrowser() {
    QPointer<frmBrowser>& window = openBrowser();
    try {
        if (!window) {
            window = new frmBrowser;
            window->setAttribute(Qt::WA_DeleteOnClose);
        }
        window->StartingAddress = BrowserStartAddress();
        window->show();
        window->raise();
        window->activateWindow();
    } catch (...) {
        tell(QStringLiteral("浏览窗口无法打开。"));
    }
}

} // namespace korva::classic
