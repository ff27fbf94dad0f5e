// The classic browser window on the web engine, against pages served by the test itself.
#include "classic/BrowserControl.h"
#include "classic/frmBrowser.h"
#include "host/FormControls.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ProgIdRegistry.h"
#include "platform/services/Settings.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace korva;
using namespace korva::classic;

namespace {

// The engine, before the application object exists. As root (CI) the engine's sandbox will not
// start, so the tests turn it off; the product leaves it as the engine sets it.
const bool s_engineSetUp = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Two pages with titles, each one link filling the page to the other, and a page that starts
// (its title arrives) and never ends; pages whose script, once loaded, never yields, puts up boxes
// without end, or asks before being left. Counts the requests of each path.
class PageServer : public QTcpServer {
public:
    PageServer() {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
    int requests(const QString& path) const { return m_requests.value(path); }

private:
    void serve(QTcpSocket* s) {
        QByteArray request = s->property("request").toByteArray() + s->readAll();
        s->setProperty("request", request);
        if (!request.contains("\r\n\r\n"))
            return;
        const QString path = QString::fromLatin1(request.split(' ').value(1)).section(QLatin1Char('?'), 0, 0);
        ++m_requests[path];
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                "Cache-Control: no-store\r\nConnection: close\r\n";
        if (path == QLatin1String("/slow")) {
            // Answered in part: the page shows its title and goes on loading.
            s->write(head + "\r\n<html><head><title>Slow</title></head><body>" + QByteArray(2048, ' '));
            return;
        }
        QByteArray body;
        // Once loaded: its title says so, then the script runs on.
        const auto looping = [](const QByteArray& title, const QByteArray& loop) {
            return "<html><head><title>Loading</title></head><body><script>"
                   "onload = function () { setTimeout(function () {"
                   "  document.title = '" + title + "'; for (;;) { " + loop + " }"
                   "}, 0); };</script></body></html>";
        };
        if (path == QLatin1String("/spin") || path == QLatin1String("/alerts")) {
            body = path == QLatin1String("/spin") ? looping("Spinning", "") : looping("Alerting", "alert('again');");
            s->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        } else if (path == QLatin1String("/leave")) {
            body = "<html><head><title>Leave</title></head><body style=\"margin:0\">"
                   "<div style=\"width:100vw;height:100vh;background:#ff0000\"></div><script>"
                   "onbeforeunload = function (e) { e.preventDefault(); e.returnValue = 'stay'; };"
                   "onmousedown = function () { document.title = 'Touched'; };"
                   "</script></body></html>";
            s->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        } else if (path == QLatin1String("/boxes")) {
            // Puts up its boxes in a loop once loaded; says in its title what the first ones answered.
            body = "<html><head><title>Boxes</title></head><body><script>"
                   "setTimeout(function () {"
                   "  var said = [];"
                   "  for (var i = 0; i < 200; ++i) {"
                   "    alert('a' + i);"
                   "    said.push(confirm('c' + i) ? 'yes' : 'no');"
                   "    said.push(String(prompt('p' + i, 'v' + i)));"
                   "  }"
                   "  document.title = 'Done ' + said.slice(0, 4).join(',');"
                   "}, 0);"
                   "</script></body></html>";
            s->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        } else if (path == QLatin1String("/one") || path == QLatin1String("/two")) {
            const bool one = path == QLatin1String("/one");
            const QByteArray title = one ? "Page One" : "Page Two";
            const QByteArray other = one ? "/two" : "/one";
            body = "<html><head><title>" + title + "</title></head><body style=\"margin:0\"><a href=\"" + other +
                   "\" style=\"display:block;width:100vw;height:100vh;background:" + (one ? "#00ff00" : "#0000ff") +
                   "\">" + title + "</a></body></html>";
            s->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        } else {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
        s->disconnectFromHost();
    }
    QHash<QString, int> m_requests;
};

// The box a page has up, if any.
QDialog* pageBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Waits in a running event loop, up to 30 s: the engine's many hops through this thread would
// each wait out the sleeps of QTest::qWaitFor. A page's box waits in a loop of its own, which this
// wait cannot leave before the box is answered: at the limit the boxes are cancelled.
bool waitFor(const std::function<bool()>& done) {
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        } else if (clock.hasExpired(30000)) {
            loop.quit();
            while (QDialog* box = pageBox())
                box->reject();
        }
    });
    poll.start(5);
    if (!done())
        loop.exec();
    return done();
}

// A click in the middle of the window's page, once the engine has painted it in the colour given
// (the engine takes a click only then).
void clickPage(frmBrowser* w, const QColor& colour) {
    QWidget* view = w->brwWebBrowser->widget();
    ASSERT_TRUE(waitFor([view, colour] {
        const QImage shot = view->grab().toImage();
        return !shot.isNull() && shot.pixelColor(shot.rect().center()) == colour;
    }));
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
}

// The process that renders the window's page.
qint64 renderProcess(frmBrowser* w) {
    for (QObject* child : w->brwWebBrowser->widget()->children())
        if (child->inherits("QWebEnginePage"))
            return child->property("renderProcessPid").toLongLong();
    return 0;
}

// Every helper process the engine started for this process, and theirs.
QList<qint64> engineHelpers() {
    QHash<qint64, qint64> parentOf;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!entry.toLongLong() || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // pid (name) state ppid ...
        if (text.contains("(QtWebEngineProc)"))
            parentOf[entry.toLongLong()] =
                text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
    }
    QList<qint64> helpers;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it)
        if (it.value() == getpid() || parentOf.value(it.value()) == getpid())
            helpers << it.key();
    return helpers;
}

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Settings::setBaseDir(m_dir.path());
        platform::setEdition(platform::Edition::Classic);
        platform::ProgIdRegistry::instance().add(QStringLiteral("ZNMsgBox.ZNMsgBox"), [this] {
            return std::make_unique<platform::ForwardingMessageBox>(&m_msg);
        });
        SetBrowserEngineFolder(QStringLiteral(KORVA_BROWSER_ENGINE_DIR));
        SetBrowserStartAddress(m_server.url("/one"));
        m_owner = new QWidget;
    }
    void TearDown() override {
        delete m_owner; // and the browser window it owns
        SetBrowserStartAddress({});
        SetBrowserEngineFolder({});
        platform::ProgIdRegistry::instance().remove(QStringLiteral("ZNMsgBox.ZNMsgBox"));
        platform::setEdition(platform::Edition::Korva);
        platform::Settings::setBaseDir({});
    }

    // The window opened from the menu, its start page loaded.
    frmBrowser* openLoaded() {
        frmBrowser* w = OpenBrowser(m_owner);
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_TRUE(waitFor([w] { return w->windowTitle() == QLatin1String("Page One"); }));
        }
        return w;
    }
    // Typed as a clerk types: the keys go to the box, which hands them to its edit line.
    static void enter(frmBrowser* w, const QString& address) {
        w->cboAddress->setEditText(QString());
        QTest::keyClicks(w->cboAddress, address);
        QTest::keyClick(w->cboAddress, Qt::Key_Return);
    }
    static bool shows(frmBrowser* w, const char* caption) {
        return waitFor([w, caption] { return !w->brwWebBrowser->Busy() && w->windowTitle() == QLatin1String(caption); });
    }

    QTemporaryDir m_dir;
    PageServer m_server;
    platform::ScriptedMessageBox m_msg;
    QWidget* m_owner = nullptr;
};

} // namespace

TEST_F(BrowserTest, OneMaximisedWindowOpensOnTheStartAddressAndTakesThePagesTitle) {
    frmBrowser* w = OpenBrowser(m_owner);
    ASSERT_NE(w, nullptr);
    // Owned by the main window: not in the taskbar.
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->parentWidget(), m_owner);
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w->tbToolBar->ButtonKeys(), QStringList({"Back", "Forward", "Stop", "Refresh", "Home", "Search"}));
    EXPECT_EQ(w->lblAddress->text(), "地址(&A)：");
    EXPECT_TRUE(w->cboAddress->isEditable());
    EXPECT_EQ(w->StartingAddress, m_server.url("/one"));
    // The start address went to the page and the box is empty again.
    EXPECT_EQ(w->cboAddress->currentText(), "");
    EXPECT_EQ(w->cboAddress->count(), 0);
    // While the page loads the caption stays; then it is the page's title.
    EXPECT_TRUE(w->brwWebBrowser->Busy());
    EXPECT_EQ(w->windowTitle(), "网上Orvan");
    ASSERT_TRUE(shows(w, "Page One"));
    EXPECT_EQ(m_server.requests("/one"), 1);
    EXPECT_TRUE(m_msg.shown().empty());
    // The page fills the rest of the window.
    const QRect page = w->brwWebBrowser->widget()->geometry();
    EXPECT_EQ(page.width(), w->width() - host::twips(100));
    EXPECT_EQ(page.height(), w->height() - (w->picAddress->geometry().bottom() + 1) - host::twips(100));
    EXPECT_EQ(w->cboAddress->width(), w->width() - host::twips(100));

    // Opened again while open: the same window, shown without a new load.
    EXPECT_EQ(OpenBrowser(m_owner), w);
    EXPECT_FALSE(w->brwWebBrowser->Busy());
    EXPECT_EQ(w->windowTitle(), "Page One");

    // Closed, the next opening loads afresh and goes to the start address again.
    enter(w, m_server.url("/two"));
    ASSERT_TRUE(shows(w, "Page Two"));
    QPointer<frmBrowser> closed(w);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(closed.isNull());
    w = OpenBrowser(m_owner);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "网上Orvan");
    ASSERT_TRUE(shows(w, "Page One"));
    EXPECT_EQ(m_server.requests("/one"), 2);
}

TEST_F(BrowserTest, TheBoxTheLinkAndTheToolbarNavigate) {
    frmBrowser* w = openLoaded();
    ASSERT_NE(w, nullptr);
    auto click = [w](const char* key) { ASSERT_TRUE(w->tbToolBar->ClickButton(QString::fromLatin1(key))); };
    // Nothing to go back to: nothing happens.
    click("Back");
    EXPECT_FALSE(w->brwWebBrowser->Busy());
    const QString search = m_server.url("/two?q=1");
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* caption;
    } steps[] = {
        {"Enter in the box, its list empty", [&] { enter(w, m_server.url("/two")); }, "Page Two"},
        {"the page's link", [w] { clickPage(w, QColor(0, 0, 255)); }, "Page One"},
        {"Back", [&] { click("Back"); }, "Page Two"},
        {"Forward", [&] { click("Forward"); }, "Page One"},
        {"Back again", [&] { click("Back"); }, "Page Two"},
        {"Home: the start address", [&] { click("Home"); }, "Page One"},
        {"Search: the page the settings name",
         [&] {
             platform::Settings::SaveRegEdit("Browser", "SearchPage", search, QString());
             click("Search");
         },
         "Page Two"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(w->cboAddress->count(), 0);
        step.act();
        ASSERT_TRUE(shows(w, step.caption)) << w->windowTitle().toStdString();
    }
    // Refresh loads the page again.
    const int before = m_server.requests("/two");
    click("Refresh");
    EXPECT_TRUE(waitFor([&] { return !w->brwWebBrowser->Busy() && m_server.requests("/two") == before + 1; }));
    // No search page named: nothing happens.
    platform::Settings::SaveRegEdit("Browser", "SearchPage", QString(), QString());
    click("Search");
    EXPECT_FALSE(w->brwWebBrowser->Busy());
    EXPECT_EQ(w->windowTitle(), "Page Two");
    EXPECT_TRUE(m_msg.shown().empty());
}

TEST_F(BrowserTest, StopSetsTheCaptionAtOnceAndTheStoppedLoadLeavesItAlone) {
    frmBrowser* w = openLoaded();
    ASSERT_NE(w, nullptr);
    enter(w, m_server.url("/slow"));
    ASSERT_TRUE(waitFor([w] { return w->brwWebBrowser->LocationName() == QLatin1String("Slow"); }));
    // Still loading: the caption is the last page's.
    EXPECT_TRUE(w->brwWebBrowser->Busy());
    EXPECT_EQ(w->windowTitle(), "Page One");
    QSignalSpy finished(w->brwWebBrowser->widget(), SIGNAL(loadFinished(bool)));
    ASSERT_TRUE(w->tbToolBar->ClickButton("Stop"));
    EXPECT_EQ(w->windowTitle(), "Slow");
    EXPECT_FALSE(w->timTimer->isActive());
    // What the stopped load says afterwards leaves the caption as it is.
    w->setWindowTitle("after Stop");
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0 && !w->brwWebBrowser->Busy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(w->windowTitle(), "after Stop");
    // The window goes on.
    enter(w, m_server.url("/two"));
    EXPECT_TRUE(shows(w, "Page Two"));
}

TEST_F(BrowserTest, WhatCannotBeBrowsedIsTold) {
    const QString navigationFailed = "浏览前需要安装IE4.0或以上版本";
    // An address that is no address, at the opening: told, the window stays without a page.
    SetBrowserStartAddress("abc def");
    frmBrowser* w = OpenBrowser(m_owner);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].prompt, navigationFailed);
    EXPECT_EQ(m_msg.shown()[0].title, "提示信息");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->cboAddress->currentText(), "abc def");
    // Typed later, one that cannot be read does nothing; nor does Enter in the empty box.
    for (const char* typed : {"abc def", ""}) {
        SCOPED_TRACE(typed);
        enter(w, typed);
        EXPECT_TRUE(waitFor([w] { return !w->timTimer->isActive(); }));
        EXPECT_FALSE(w->brwWebBrowser->Busy());
        EXPECT_EQ(m_msg.shown().size(), 1u);
    }

    // An address nobody answers shows the engine's own page; the window goes on.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    enter(w, QStringLiteral("http://127.0.0.1:%1/").arg(port));
    EXPECT_TRUE(waitFor([w] { return !w->brwWebBrowser->Busy(); }));
    EXPECT_EQ(m_msg.shown().size(), 1u);
    enter(w, m_server.url("/one"));
    EXPECT_TRUE(shows(w, "Page One"));
    delete w;

    // No engine to be had (the KORVA edition never loads it): the window does not open.
    QTemporaryDir empty;
    for (bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic, no engine beside the library" : "KORVA edition");
        m_msg.clear();
        platform::setEdition(classic ? platform::Edition::Classic : platform::Edition::Korva);
        SetBrowserEngineFolder(classic ? empty.path() : QStringLiteral(KORVA_BROWSER_ENGINE_DIR));
        EXPECT_EQ(OpenBrowser(m_owner), nullptr);
        ASSERT_EQ(m_msg.shown().size(), 1u);
        EXPECT_EQ(m_msg.shown()[0].prompt, "本功能必须在Ie4或以上版本才能正常运行");
        EXPECT_EQ(m_msg.shown()[0].title, "提示信息");
    }

    // Run as root with the engine's sandbox on, the engine would end the process: told instead.
    if (geteuid() == 0) {
        m_msg.clear();
        platform::setEdition(platform::Edition::Classic);
        SetBrowserEngineFolder(QStringLiteral(KORVA_BROWSER_ENGINE_DIR));
        const QByteArray disabled = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        frmBrowser* refused = OpenBrowser(m_owner);
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", disabled);
        EXPECT_EQ(refused, nullptr);
        ASSERT_EQ(m_msg.shown().size(), 1u);
        EXPECT_EQ(m_msg.shown()[0].prompt, "本功能必须在Ie4或以上版本才能正常运行");
    }
}

TEST_F(BrowserTest, AnAddressTheEngineWillNotLoadLeavesTheWindowIdle) {
    frmBrowser* w = openLoaded();
    ASSERT_NE(w, nullptr);
    const QString script = "javascript:document.title='ran'";
    auto search = [w](const QString& address) {
        platform::Settings::SaveRegEdit("Browser", "SearchPage", address, QString());
        ASSERT_TRUE(w->tbToolBar->ClickButton("Search"));
    };
    struct Case {
        const char* name;
        std::function<void()> go;
    } cases[] = {
        {"a script typed", [&] { enter(w, script); }},
        {"a script as the search page", [&] { search(script); }},
        {"a search address over 2 MB",
         [&] { search(m_server.url("/two?q=") + QString(2 * 1024 * 1024, 'a')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.go();
        EXPECT_TRUE(waitFor([w] { return !w->brwWebBrowser->Busy() && !w->timTimer->isActive(); }));
        EXPECT_EQ(w->brwWebBrowser->LocationName(), "Page One");
        EXPECT_EQ(w->windowTitle(), "Page One");
    }
    EXPECT_EQ(m_server.requests("/two"), 0);
    EXPECT_TRUE(m_msg.shown().empty());
    enter(w, m_server.url("/two"));
    EXPECT_TRUE(shows(w, "Page Two"));
}

// A box holds the code that put it up until it is answered (the page's script, and whatever wait
// was running here): the boxes are answered from a timer that runs inside their own loops.
TEST_F(BrowserTest, APagesBoxesHoldOnlyTheBrowserWindowAndCanBeStopped) {
    // The main window, which must go on taking input.
    auto* edit = new QLineEdit(m_owner);
    m_owner->show();
    edit->setFocus();
    frmBrowser* w = openLoaded();
    ASSERT_NE(w, nullptr);
    struct Answer {
        const char* message;
        bool offersStop;
        const char* typed;
        bool stop;
    } answers[] = {
        {"a0", false, nullptr, false}, // the page's first box offers no choice
        {"c0", true, nullptr, false},
        {"p0", true, "hi", true}, // from here on the page opens no more boxes
    };
    struct Seen {
        QString message;
        bool offersStop, ownedByWindow, modal, windowWaits, othersTakeInput;
    };
    std::vector<Seen> seen;
    std::function<void(QDialog*)> beyond = [](QDialog* box) { box->reject(); };
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QDialog* box = pageBox();
        if (!box || box->property("seen").toBool())
            return;
        box->setProperty("seen", true);
        // A key typed into the main window (through its native window, as a clerk types).
        const qsizetype typedBefore = edit->text().size();
        QTest::keyClick(m_owner->windowHandle(), Qt::Key_X);
        const auto* message = box->findChild<QLabel*>("lblMessage");
        auto* stop = box->findChild<QCheckBox*>("chkNoMoreBoxes");
        seen.push_back({message ? message->text() : QString(), stop != nullptr, box->parentWidget() == w,
                        QApplication::activeModalWidget() != nullptr,
                        !w->tbToolBar->isEnabled() && !w->cboAddress->isEnabled(),
                        edit->text().size() > typedBefore});
        if (seen.size() > std::size(answers))
            return beyond(box);
        const Answer& a = answers[seen.size() - 1];
        if (auto* answer = box->findChild<QLineEdit*>("txtAnswer"); answer && a.typed)
            answer->setText(a.typed);
        if (stop)
            stop->setChecked(a.stop);
        if (auto* ok = box->findChild<QPushButton*>("cmdOK"))
            ok->click();
        else
            box->reject();
    });
    answerer.start(5);
    enter(w, m_server.url("/boxes"));
    // Stopped, the rest of the loop ran at once, each box answered as cancelled.
    ASSERT_TRUE(waitFor([w] { return w->brwWebBrowser->LocationName().startsWith("Done"); }));
    EXPECT_EQ(w->brwWebBrowser->LocationName(), "Done yes,hi,no,null");
    ASSERT_EQ(seen.size(), std::size(answers));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(answers[i].message);
        EXPECT_EQ(seen[i].message, answers[i].message);
        EXPECT_EQ(seen[i].offersStop, answers[i].offersStop);
        EXPECT_TRUE(seen[i].ownedByWindow);
        EXPECT_FALSE(seen[i].modal);
        EXPECT_TRUE(seen[i].windowWaits);
        EXPECT_TRUE(seen[i].othersTakeInput);
    }
    EXPECT_EQ(pageBox(), nullptr);
    EXPECT_TRUE(w->tbToolBar->isEnabled());
    EXPECT_TRUE(w->cboAddress->isEnabled());

    // Sent to the page again, its boxes are allowed again; the window's close button ends the one up.
    QPointer<frmBrowser> closed(w);
    beyond = [w](QDialog*) { w->windowHandle()->close(); };
    enter(w, m_server.url("/boxes"));
    EXPECT_TRUE(waitFor([&] { return closed.isNull(); }));
    EXPECT_EQ(seen.size(), std::size(answers) + 1);
    EXPECT_TRUE(waitFor([] { return pageBox() == nullptr; }));
    // The next window works; the main window going (with the browser it owns) ends its box too.
    w = openLoaded();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->tbToolBar->isEnabled());
    beyond = [this](QDialog*) {
        delete m_owner;
        m_owner = nullptr;
    };
    enter(w, m_server.url("/boxes"));
    EXPECT_TRUE(waitFor([this] { return m_owner == nullptr; }));
    EXPECT_TRUE(waitFor([] { return pageBox() == nullptr; }));
    EXPECT_EQ(seen.size(), std::size(answers) + 2);
    answerer.stop();
}

TEST_F(BrowserTest, APageProcessThatEndsIsToldAndTheNextLoadWorks) {
    frmBrowser* w = openLoaded();
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* name;
        std::function<void()> load;
        const char *path, *caption;
        bool allHelpers = false; // not only the page's process: every helper of the engine
    } cases[] = {
        {"Refresh", [&] { ASSERT_TRUE(w->tbToolBar->ClickButton("Refresh")); }, "/one", "Page One"},
        {"the next address", [&] { enter(w, m_server.url("/two")); }, "/two", "Page Two"},
        {"the window reopened",
         [&] {
             QPointer<frmBrowser> closed(w);
             w->close();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             ASSERT_TRUE(closed.isNull());
             w = OpenBrowser(m_owner);
             ASSERT_NE(w, nullptr);
         },
         "/one", "Page One", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 pid = renderProcess(w);
        ASSERT_GT(pid, 0);
        QList<qint64> killed = {pid};
        if (c.allHelpers)
            killed = engineHelpers();
        ASSERT_TRUE(killed.contains(pid));
        for (qint64 helper : killed)
            ASSERT_EQ(::kill(pid_t(helper), SIGKILL), 0);
        QLabel* told = nullptr;
        ASSERT_TRUE(waitFor([&] {
            told = w->brwWebBrowser->widget()->findChild<QLabel*>("lblPageEnded");
            return told && told->isVisible();
        }));
        EXPECT_EQ(told->text(), "此页已停止运行，请刷新或输入地址重新打开。");
        EXPECT_FALSE(w->brwWebBrowser->Busy());
        const int before = m_server.requests(c.path);
        c.load();
        ASSERT_TRUE(waitFor([&] {
            return !w->brwWebBrowser->Busy() &&
                   w->brwWebBrowser->LocationName() == QLatin1String(c.caption) && renderProcess(w) > 0 &&
                   renderProcess(w) != pid;
        }));
        EXPECT_EQ(m_server.requests(c.path), before + 1);
        told = w->brwWebBrowser->widget()->findChild<QLabel*>("lblPageEnded");
        EXPECT_FALSE(told && told->isVisible());
    }
    EXPECT_TRUE(m_msg.shown().empty());
}

// A page whose script never yields is left all the same: the asked load follows the ended process.
TEST_F(BrowserTest, APageThatStopsAnsweringIsEndedWhenTheClerkGoesElsewhere) {
    frmBrowser* w = openLoaded();
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* caption;
    } cases[] = {
        {"an address of the same site", [&] { enter(w, m_server.url("/one")); }, "Page One"},
        {"Back", [&] { ASSERT_TRUE(w->tbToolBar->ClickButton("Back")); }, "Page Two"},
        {"Refresh", [&] { ASSERT_TRUE(w->tbToolBar->ClickButton("Refresh")); }, "Spinning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enter(w, m_server.url("/two"));
        ASSERT_TRUE(shows(w, "Page Two"));
        // Its script may run on before the engine has heard the page has loaded.
        enter(w, m_server.url("/spin"));
        ASSERT_TRUE(waitFor([w] { return w->brwWebBrowser->LocationName() == QLatin1String("Spinning"); }));
        const qint64 spinning = renderProcess(w);
        c.act();
        ASSERT_TRUE(waitFor([&] {
            return w->brwWebBrowser->LocationName() == QLatin1String(c.caption) && renderProcess(w) > 0 &&
                   renderProcess(w) != spinning;
        })) << w->brwWebBrowser->LocationName().toStdString();
        if (c.caption != std::string("Spinning")) {
            EXPECT_TRUE(shows(w, c.caption)) << w->windowTitle().toStdString();
        }
        const auto* told = w->brwWebBrowser->widget()->findChild<QLabel*>("lblPageEnded");
        EXPECT_FALSE(told && told->isVisible());
    }
    EXPECT_TRUE(m_msg.shown().empty());
}

// The boxes are answered from a timer that runs inside their own loops.
TEST_F(BrowserTest, NoMoreBoxesHoldsForThePageUntilAnotherHasLoadedInItsPlace) {
    frmBrowser* w = openLoaded();
    ASSERT_NE(w, nullptr);
    int boxes = 0;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QDialog* box = pageBox();
        if (!box || box->property("seen").toBool())
            return;
        box->setProperty("seen", true);
        ++boxes;
        // The second box is the first that offers the tick.
        if (auto* stop = box->findChild<QCheckBox*>("chkNoMoreBoxes"))
            stop->setChecked(true);
        box->accept();
    });
    answerer.start(5);
    enter(w, m_server.url("/alerts"));
    ASSERT_TRUE(waitFor([&] { return boxes == 2 && !pageBox(); }));
    // The page goes on calling; a typed address of its own site does not let its boxes up again.
    enter(w, m_server.url("/one"));
    ASSERT_TRUE(shows(w, "Page One"));
    EXPECT_EQ(boxes, 2);
    // Sent there again, the page is another and its boxes come again.
    enter(w, m_server.url("/alerts"));
    EXPECT_TRUE(waitFor([&] { return boxes == 4 && !pageBox(); }));
    answerer.stop();
    EXPECT_TRUE(m_msg.shown().empty());
}

TEST_F(BrowserTest, TheQuestionBeforeAPageIsLeftIsInTheProgramsWords) {
    frmBrowser* w = openLoaded();
    ASSERT_NE(w, nullptr);
    struct Seen {
        std::string title, message, ok, cancel;
    };
    std::vector<Seen> seen;
    bool leave = false;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QDialog* box = pageBox();
        if (!box || box->property("seen").toBool())
            return;
        box->setProperty("seen", true);
        const auto text = [box](const char* name) {
            const QObject* child = box->findChild<QObject*>(name);
            return child ? child->property("text").toString().toStdString() : std::string();
        };
        seen.push_back({box->windowTitle().toStdString(), text("lblMessage"), text("cmdOK"), text("cmdCancel")});
        box->findChild<QPushButton*>(leave ? "cmdOK" : "cmdCancel")->click();
    });
    answerer.start(5);
    enter(w, m_server.url("/leave"));
    ASSERT_TRUE(shows(w, "Leave"));
    // The engine asks only once the clerk has acted on the page: clicked until the page says so.
    clickPage(w, QColor(255, 0, 0));
    int polls = 0;
    ASSERT_TRUE(waitFor([&] {
        if (++polls % 100 == 0)
            clickPage(w, QColor(255, 0, 0));
        return w->brwWebBrowser->LocationName() == QLatin1String("Touched");
    }));
    struct Case {
        const char* name;
        bool leave;
        const char* caption;
    } cases[] = {{"Cancel stays on the page", false, "Touched"}, {"OK leaves it", true, "Page One"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        leave = c.leave;
        const size_t before = seen.size();
        enter(w, m_server.url("/one"));
        ASSERT_TRUE(waitFor([&] { return seen.size() > before && !pageBox(); }))
            << w->brwWebBrowser->LocationName().toStdString();
        EXPECT_TRUE(shows(w, c.caption)) << w->windowTitle().toStdString();
        const Seen& box = seen.back();
        EXPECT_EQ(box.message, "确定要离开此页吗？您所做的更改可能不会保存。");
        EXPECT_EQ(box.title, m_server.url("").toStdString());
        EXPECT_EQ(box.ok, "确定");
        EXPECT_EQ(box.cancel, "取消");
    }
    EXPECT_EQ(seen.size(), 2u);
    answerer.stop();
}
