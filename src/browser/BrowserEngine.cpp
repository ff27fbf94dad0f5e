// The web engine behind the classic browser window.
#include "classic/BrowserControl.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <unistd.h>

namespace {

using korva::classic::BrowserControl;

class EngineControl final : public QWebEngineView, public BrowserControl {
public:
    explicit EngineControl(QWidget* parent) : QWebEngineView(parent) {
        setObjectName(QStringLiteral("brwWebBrowser"));
        connect(page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            // A stopped load says nothing more: Stop has set the caption already (or a newer
            // navigation, still on its way, will).
            const auto status = info.status();
            if (status != QWebEngineLoadingInfo::LoadStoppedStatus)
                m_asked = false;
            if ((status == QWebEngineLoadingInfo::LoadSucceededStatus ||
                 status == QWebEngineLoadingInfo::LoadFailedStatus) &&
                DownloadComplete)
                DownloadComplete();
        });
    }

    QWidget* widget() override { return this; }

    bool Navigate(const QString& address) override {
        const QUrl url = QUrl::fromUserInput(address);
        if (!url.isValid() || url.isEmpty())
            return false;
        m_asked = true;
        load(url);
        return true;
    }
    void GoBack() override {
        if (history()->canGoBack()) {
            m_asked = true;
            back();
        }
    }
    void GoForward() override {
        if (history()->canGoForward()) {
            m_asked = true;
            forward();
        }
    }
    void Refresh() override {
        if (!url().isEmpty()) {
            m_asked = true;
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

private:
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

// Run as root, the engine's sandbox refuses to start and the engine ends the whole process, with
// every other window's unsaved edit: the window does not open unless the sandbox was turned off.
bool sandboxCanStart() {
    if (geteuid() != 0)
        return true;
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return true;
    const QString noSandbox = QStringLiteral("--no-sandbox");
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").split(QLatin1Char(' ')).contains(noSandbox) ||
           QCoreApplication::arguments().contains(noSandbox);
}

} // namespace

extern "C" __attribute__((visibility("default"))) BrowserControl* KorvaMakeBrowserControl(QWidget* parent) {
    if (!engineProcessPresent() || !sandboxCanStart())
        return nullptr;
    return new EngineControl(parent);
}
