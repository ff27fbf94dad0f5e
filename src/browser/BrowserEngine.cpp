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
#include <QTimer>
#include <QTranslator>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <csignal>
#include <unistd.h>

namespace {

using korva::classic::BrowserControl;

// The longest address the engine loads; it takes a longer one and drops it unsaid.
constexpr qsizetype kLongestAddress = 2 * 1024 * 1024;

// How long a page the clerk goes away from may take to answer before its process is ended.
constexpr int kAnswerWaitMs = 3000;

// The engine's own question before a page that asks for it is left, and ours in its place.
constexpr const char* kEngineLeaveText =
    "Are you sure you want to leave this page? Changes that you made may not be saved.";
const QString kLeaveText = QStringLiteral("确定要离开此页吗？您所做的更改可能不会保存。");

// Set when the engine has just taken the leave question's text: the box it puts up next is that
// question, not one of the page's own.
bool s_leaveAsked = false;

// Gives the engine the leave question in the program's language; every other text stays as it is.
class EngineTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QWebEnginePage") != 0 || qstrcmp(source, kEngineLeaveText) != 0)
            return {};
        s_leaveAsked = true;
        return kLeaveText;
    }
    bool isEmpty() const override { return false; }
};

void installEngineTexts() {
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    QCoreApplication::installTranslator(new EngineTexts(QCoreApplication::instance()));
}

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
    explicit BoxPage(QWidget* view)
        : QWebEnginePage(view), m_view(view), m_documentMark(QUuid::createUuid().toString(QUuid::Id128)) {
        // Each new document of the page says so first, from a world of its own the page cannot read:
        // a page's boxes are told from those of the page before it, which may still be running.
        QWebEngineScript mark;
        mark.setName(QStringLiteral("documentMark"));
        mark.setInjectionPoint(QWebEngineScript::DocumentCreation);
        mark.setWorldId(QWebEngineScript::ApplicationWorld);
        mark.setRunsOnSubFrames(false);
        mark.setSourceCode(QStringLiteral("console.log('%1');").arg(m_documentMark));
        scripts().insert(mark);
    }

    // Each time the first box opens (true) and the last one closes (false).
    std::function<void(bool)> boxesShown;
    // The clerk chose to stay on the page rather than leave it.
    std::function<void()> stayed;

    // Another page in the place of the last (or its process gone): its boxes are allowed again.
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
        stayed = nullptr;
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
        const bool leave = std::exchange(s_leaveAsked, false) && text == kLeaveText;
        if (!leave)
            return ask(PageBox::Confirm, origin, text, QString(), nullptr);
        // A page that may put up no more boxes is left without asking.
        if (m_silenced)
            return true;
        const bool go = ask(PageBox::Confirm, origin, text, QString(), nullptr);
        if (!go && stayed)
            stayed();
        return go;
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& text, const QString& value,
                          QString* result) override {
        return ask(PageBox::Prompt, origin, text, value, result);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        if (message == m_documentMark)
            allowBoxes();
        else
            QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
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
    const QString m_documentMark;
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
            // A page that puts up a box is answering.
            if (open)
                answered();
            setEnabled(!open);
            if (BoxesShown)
                BoxesShown(open);
        };
        m_page->stayed = [this] {
            answered();
            // Busy until the page has told the engine it stays: an ask before that would be
            // dropped with the one refused. Its answer to this comes after.
            const int ask = m_asks;
            const QPointer<EngineControl> self(this);
            m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                                  [self, ask](const QVariant&) {
                                      if (self && self->m_asks == ask)
                                          self->m_asked = false;
                                  });
        };
        m_ended = new QLabel(QStringLiteral("此页已停止运行，请刷新或输入地址重新打开。"), this);
        m_ended->setObjectName(QStringLiteral("lblPageEnded"));
        m_ended->setAlignment(Qt::AlignCenter);
        m_ended->setWordWrap(true);
        m_ended->setAutoFillBackground(true);
        m_ended->hide();
        m_answerWait.setSingleShot(true);
        m_answerWait.setInterval(kAnswerWaitMs);
        connect(&m_answerWait, &QTimer::timeout, this, [this] { endSilentPage(); });
        connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            // A stopped load says nothing more: Stop has set the caption already (or a newer
            // navigation, still on its way, will).
            const auto status = info.status();
            if (status == QWebEngineLoadingInfo::LoadStartedStatus)
                m_ended->hide();
            if (status != QWebEngineLoadingInfo::LoadStoppedStatus)
                m_asked = false;
            // A page that has loaded answered; a failed load may have been the engine's alone.
            if (status == QWebEngineLoadingInfo::LoadSucceededStatus)
                answered();
            if ((status == QWebEngineLoadingInfo::LoadSucceededStatus ||
                 status == QWebEngineLoadingInfo::LoadFailedStatus) &&
                DownloadComplete)
                DownloadComplete();
        });
        // The page's process ended (killed, crashed, out of memory): said over the page, until
        // the next load brings a new one. Ended for not answering, what the clerk asked is loaded.
        connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
            m_endedProcess = m_page->renderProcessPid();
            m_page->allowBoxes();
            m_ended->setGeometry(rect());
            m_ended->raise();
            m_ended->show();
            m_answerWait.stop();
            m_asked = m_ending;
            if (m_ending) {
                m_ending = false;
                // Not from within the engine's own report of the ended process.
                QTimer::singleShot(0, this, [this] {
                    const auto redo = std::exchange(m_unanswered, nullptr);
                    m_asked = true;
                    if (!redo || !redo())
                        m_asked = false;
                });
            } else {
                m_unanswered = nullptr;
            }
        });
    }
    ~EngineControl() override {
        m_answerWait.stop();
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
        go([this, url] {
            load(url);
            return true;
        });
        return true;
    }
    void GoBack() override {
        if (history()->canGoBack())
            goToEntry(history()->currentItemIndex() - 1);
    }
    void GoForward() override {
        if (history()->canGoForward())
            goToEntry(history()->currentItemIndex() + 1);
    }
    void Refresh() override {
        if (!url().isEmpty())
            go([this] {
                reload();
                return true;
            });
    }
    void Stop() override {
        m_ending = false;
        answered();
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
    // The history's entry at the index, as Back and Forward go to it (again, should the page
    // not answer).
    void goToEntry(int index) {
        go([this, index] {
            const QWebEngineHistoryItem entry = history()->itemAt(index);
            if (!entry.isValid())
                return false;
            history()->goToItem(entry);
            return true;
        });
    }

    // Goes where the clerk asked. The page being left must answer within a moment, or its
    // process is ended and the asked load made anew; a page still running its script would
    // otherwise keep the next page of its own site from being shown.
    // The load says whether it went anywhere.
    void go(std::function<bool()> load) {
        ++m_asks;
        if (m_ending) {
            // Made once the process has ended: the latest ask.
            m_asked = true;
            m_unanswered = std::move(load);
            return;
        }
        // Busy from the asking on (the load may report at once).
        m_asked = true;
        if (!load()) {
            m_asked = false;
            return;
        }
        m_unanswered = std::move(load);
        if (!pageProcess() || m_answerWait.isActive())
            return; // no page process to answer (the load brings one), or already waiting
        const int probe = ++m_probe;
        const QPointer<EngineControl> self(this);
        m_waitedProcess = pageProcess();
        m_answerWait.start();
        m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                              [self, probe](const QVariant&) {
                                  if (self && self->m_probe == probe)
                                      self->answered();
                              });
    }
    // The page's process while it runs; 0 when there is none, or only the one that has ended.
    qint64 pageProcess() const {
        const qint64 pid = m_page->renderProcessPid();
        return pid > 0 && pid != m_endedProcess ? pid : 0;
    }
    void answered() {
        ++m_probe;
        m_answerWait.stop();
        if (!m_ending)
            m_unanswered = nullptr;
    }
    // Not when the page has gone to another process meanwhile (another site's, an error page's).
    void endSilentPage() {
        const qint64 pid = pageProcess();
        if (pid <= 0 || pid != m_waitedProcess || !m_unanswered)
            return;
        m_ending = true;
        if (::kill(pid_t(pid), SIGKILL) != 0) {
            m_ending = false;
            m_unanswered = nullptr;
        }
    }

    BoxPage* m_page;
    QLabel* m_ended = nullptr;
    bool m_asked = false;
    // The page's answer awaited: what the clerk asked, made anew once the page's process has ended.
    QTimer m_answerWait;
    std::function<bool()> m_unanswered;
    int m_probe = 0;
    int m_asks = 0;
    qint64 m_waitedProcess = 0;
    qint64 m_endedProcess = 0;
    bool m_ending = false;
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
    installEngineTexts();
    return new EngineControl(parent);
}
