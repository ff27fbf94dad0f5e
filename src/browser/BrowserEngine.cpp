// The web engine behind the classic browser window.
#include "classic/BrowserControl.h"
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <unistd.h>

namespace {

using korva::classic::BrowserControl;

// The longest address the engine loads; it takes a longer one and drops it unsaid.
constexpr qsizetype kLongestAddress = 2 * 1024 * 1024;

// One box of a page (its alert, question or prompt). Shown without modality, over the browser
// window alone: the rest of the program goes on taking input.
class PageBox final : public QDialog {
public:
    enum Kind { Alert, Confirm, Prompt };

    PageBox(QWidget* window, Kind kind, const QUrl& origin, const QString& text, const QString& value,
            bool offerSilence)
        : QDialog(window) {
        setObjectName(QStringLiteral("pageBox"));
        // Named after the page's site: a page cannot pass its box off as the program's.
        const QString site = origin.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                             QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
        setWindowTitle(site.isEmpty() ? QStringLiteral("网页消息") : site);
        auto* layout = new QVBoxLayout(this);
        auto* message = new QLabel(text, this);
        message->setObjectName(QStringLiteral("lblMessage"));
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        layout->addWidget(message);
        if (kind == Prompt) {
            answer = new QLineEdit(value, this);
            answer->setObjectName(QStringLiteral("txtAnswer"));
            layout->addWidget(answer);
        }
        if (offerSilence) {
            noMoreBoxes = new QCheckBox(QStringLiteral("禁止此页再弹出对话框"), this);
            noMoreBoxes->setObjectName(QStringLiteral("chkNoMoreBoxes"));
            layout->addWidget(noMoreBoxes);
        }
        auto* buttons = new QDialogButtonBox(this);
        QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
        ok->setObjectName(QStringLiteral("cmdOK"));
        ok->setDefault(true);
        if (kind != Alert)
            buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
                ->setObjectName(QStringLiteral("cmdCancel"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }

    QLineEdit* answer = nullptr;
    QCheckBox* noMoreBoxes = nullptr;
};

// The page, whose boxes belong to the browser window alone. The engine wants each answer before
// the page's script goes on, so a box waits in an event loop of its own; the window's parts wait
// with it, while every other window of the program takes input.
class BoxPage final : public QWebEnginePage {
public:
    explicit BoxPage(QWidget* view) : QWebEnginePage(view), m_view(view) {}

    // Each time the first box opens (true) and the last one closes (false).
    std::function<void(bool)> boxesShown;

    // A page the window was sent to starts with its boxes allowed again.
    void allowBoxes() {
        m_boxes = 0;
        m_silenced = false;
    }
    void endBoxes() {
        const auto open = m_open;
        for (const QPointer<PageBox>& box : open)
            if (box)
                box->reject();
    }
    bool inBox() const { return !m_open.isEmpty(); }
    // The view is going while a box waits: the box ends, and the page goes once the engine has
    // its answer (going at once would pull the page from under the engine's call).
    void orphan() {
        boxesShown = nullptr;
        m_view = nullptr;
        m_orphan = true;
        setParent(nullptr);
        endBoxes();
    }

protected:
    void javaScriptAlert(const QUrl& origin, const QString& text) override {
        ask(PageBox::Alert, origin, text, QString(), nullptr);
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& text) override {
        return ask(PageBox::Confirm, origin, text, QString(), nullptr);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& text, const QString& value,
                          QString* result) override {
        return ask(PageBox::Prompt, origin, text, value, result);
    }

private:
    // True when the box was answered with OK. A page silenced, or a window gone, gets Cancel at once.
    bool ask(PageBox::Kind kind, const QUrl& origin, const QString& text, const QString& value,
             QString* result) {
        QWidget* window = m_view ? m_view->window() : nullptr;
        if (m_orphan || m_silenced || !window)
            return false;
        ++m_boxes;
        PageBox* box = new PageBox(window, kind, origin, text, value, m_boxes > 1);
        const QPointer<PageBox> alive(box);
        m_open.append(alive);
        if (m_open.size() == 1 && boxesShown)
            boxesShown(true);
        box->show();
        box->raise();
        box->activateWindow();
        QEventLoop loop;
        connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
        connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
        bool accepted = false;
        if (alive) {
            accepted = box->result() == QDialog::Accepted;
            if (box->noMoreBoxes && box->noMoreBoxes->isChecked())
                m_silenced = true;
            if (accepted && result && box->answer)
                *result = box->answer->text();
            delete box;
        }
        m_open.removeIf([box](const QPointer<PageBox>& open) { return open.isNull() || open.data() == box; });
        if (m_open.isEmpty()) {
            if (boxesShown)
                boxesShown(false);
            if (m_orphan)
                deleteLater();
        }
        return accepted;
    }

    QPointer<QWidget> m_view;
    QList<QPointer<PageBox>> m_open;
    int m_boxes = 0;
    bool m_silenced = false;
    bool m_orphan = false;
};

class EngineControl final : public QWebEngineView, public BrowserControl {
public:
    explicit EngineControl(QWidget* parent) : QWebEngineView(parent), m_page(new BoxPage(this)) {
        setObjectName(QStringLiteral("brwWebBrowser"));
        setPage(m_page);
        m_page->boxesShown = [this](bool open) {
            setEnabled(!open);
            if (BoxesShown)
                BoxesShown(open);
        };
        m_ended = new QLabel(QStringLiteral("此页已停止运行，请刷新或输入地址重新打开。"), this);
        m_ended->setObjectName(QStringLiteral("lblPageEnded"));
        m_ended->setAlignment(Qt::AlignCenter);
        m_ended->setWordWrap(true);
        m_ended->setAutoFillBackground(true);
        m_ended->hide();
        connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            // A stopped load says nothing more: Stop has set the caption already (or a newer
            // navigation, still on its way, will).
            const auto status = info.status();
            if (status == QWebEngineLoadingInfo::LoadStartedStatus)
                m_ended->hide();
            if (status != QWebEngineLoadingInfo::LoadStoppedStatus)
                m_asked = false;
            if ((status == QWebEngineLoadingInfo::LoadSucceededStatus ||
                 status == QWebEngineLoadingInfo::LoadFailedStatus) &&
                DownloadComplete)
                DownloadComplete();
        });
        // The page's process ended (killed, crashed, out of memory): said over the page, until
        // the next load brings a new one.
        connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
            m_asked = false;
            m_ended->setGeometry(rect());
            m_ended->raise();
            m_ended->show();
        });
    }
    ~EngineControl() override {
        if (m_page->inBox())
            m_page->orphan();
        else
            delete m_page;
    }

    QWidget* widget() override { return this; }

    bool Navigate(const QString& address) override {
        const QUrl url = QUrl::fromUserInput(address);
        // A script address is never run from the address box, and the engine drops an overlong one:
        // neither would ever load.
        if (!url.isValid() || url.isEmpty() || url.scheme() == QLatin1String("javascript") ||
            url.toEncoded().size() > kLongestAddress)
            return false;
        asked();
        load(url);
        return true;
    }
    void GoBack() override {
        if (history()->canGoBack()) {
            asked();
            back();
        }
    }
    void GoForward() override {
        if (history()->canGoForward()) {
            asked();
            forward();
        }
    }
    void Refresh() override {
        if (!url().isEmpty()) {
            asked();
            reload();
        }
    }
    void Stop() override {
        m_asked = false;
        stop();
    }
    // A load asked for starts a moment later: busy from the asking on.
    bool Busy() const override { return m_asked || page()->isLoading(); }
    QString LocationName() const override { return title(); }
    void EndBoxes() override { m_page->endBoxes(); }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWebEngineView::resizeEvent(e);
        m_ended->setGeometry(rect());
    }

private:
    void asked() {
        m_asked = true;
        m_page->allowBoxes();
    }

    BoxPage* m_page;
    QLabel* m_ended = nullptr;
    bool m_asked = false;
};

// The engine ends the process when its helper program is missing; the window then does not open.
bool engineProcessPresent() {
    const QString name = QStringLiteral("QtWebEngineProcess");
    const QString set = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!set.isEmpty())
        return QFileInfo(set).isExecutable();
    for (const QString& folder : {QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath),
                                  QCoreApplication::applicationDirPath()})
        if (QFileInfo(folder + QLatin1Char('/') + name).isExecutable())
            return true;
    return false;
}

bool sandboxTurnedOff() {
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return true;
    const QString noSandbox = QStringLiteral("--no-sandbox");
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").split(QLatin1Char(' ')).contains(noSandbox) ||
           QCoreApplication::arguments().contains(noSandbox);
}

// Run as root, the engine's sandbox refuses to start and the engine ends the whole process, with
// every other window's unsaved edit: the window does not open unless the sandbox was turned off.
bool sandboxCanStart() {
    return geteuid() != 0 || sandboxTurnedOff();
}

// With its sandbox off the engine starts each page process itself, not from a zygote process: a
// zygote that ends leaves every later page of the process blank, a page process that ends only its
// own page. Read when the engine starts, at the first page.
void startPagesWithoutZygote() {
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (sandboxTurnedOff() && !flags.split(' ').contains("--no-zygote"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? "--no-zygote" : flags + " --no-zygote");
}

} // namespace

extern "C" __attribute__((visibility("default"))) BrowserControl* KorvaMakeBrowserControl(QWidget* parent) {
    if (!engineProcessPresent() || !sandboxCanStart())
        return nullptr;
    startPagesWithoutZygote();
    return new EngineControl(parent);
}
