/*
 * Keeps the one record the classic desktop's windows share and moves the menu panel between the
 * main window, the floating window and the flow window. The setters register the windows;
 * BuildMainMenu then fills the tree and remembers it, its panel and the panel's home, which
 * DockMenuPanel needs to move the panel later. SetCommandWindowHidden chooses the place from the
 * active window and hands over to DockMenuPanel. LoadAppearance fills the same record from the
 * registry.
 */
#include "tbmLinkDesktop.h"
#include "TreeMenu.h"
#include "clsMenuBuilder.h"
#include "host/LibraryState.h"
#include "platform/services/Settings.h"
#include <QApplication>
#include <QDockWidget>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <cmath>

using namespace korva::platform;

namespace korva::classic::tbmLinkDesktop {

namespace {

// The record owns none of these widgets. A QPointer turns null when its widget is destroyed, so
// the null tests below also cover windows that are already gone.
struct Desktop {
    QPointer<QMainWindow> main;
    QPointer<QWidget> flow;
    QPointer<QWidget> floating;
    QPointer<TreeMenu> menu;
    QPointer<QWidget> panel;
    QPointer<QWidget> panelHome; // where the panel sits on the main window
    QDomDocument document;
    int dockedWidth = DockedPanelTwips;
    bool commandWindowHidden = false;
    QPointF lastMouse;
    Appearance appearance;
};

Desktop& d() {
    static Desktop desktop;
    return desktop;
}

// Rounds to the nearest pixel: the docked width of 2640 twips at 15 twips per pixel gives 176.
int pixels(double twips) {
    return static_cast<int>(std::lround(twips / TwipsPerPixel));
}

// Late-bound, as the main window's members are: a window without the member is left alone.
void setMenuState(bool enabled) {
    QMainWindow* main = d().main;
    if (main && main->metaObject()->indexOfMethod("SetMenuState(bool)") >= 0)
        QMetaObject::invokeMethod(main, "SetMenuState", Q_ARG(bool, enabled));
}

// Qt's active window is the fallback only when there is no main window or it lacks the member; a
// null answer from the member is returned as it is.
QWidget* activeTaskWindow() {
    QMainWindow* main = d().main;
    QWidget* active = nullptr;
    if (main && main->metaObject()->indexOfMethod("ActiveTaskWindow()") >= 0)
        QMetaObject::invokeMethod(main, "ActiveTaskWindow", Q_RETURN_ARG(QWidget*, active));
    else
        active = QApplication::activeWindow();
    return active;
}

// The dock is found through the panel's parent, so the panel must already sit in it; a dock's
// width is set by its main window, through resizeDocks.
void setPanelWidth(QWidget* panel, int twips) {
    const int width = pixels(twips);
    auto* dock = qobject_cast<QDockWidget*>(panel->parentWidget());
    QMainWindow* main = d().main;
    if (dock && main && dock->parentWidget() == main)
        main->resizeDocks({dock}, {width}, Qt::Horizontal);
    panel->resize(width, panel->height());
}

// Puts the panel into a window along its left side: into its layout when it has one.
void putInto(QWidget* panel, QWidget* host) {
    if (panel->parentWidget() == host)
        return;
    if (auto* dock = qobject_cast<QDockWidget*>(host)) {
        dock->setWidget(panel);
    } else if (QLayout* layout = host->layout()) {
        panel->setParent(host);
        if (auto* box = qobject_cast<QBoxLayout*>(layout))
            box->insertWidget(0, panel);
        else
            layout->addWidget(panel);
    } else {
        panel->setParent(host);
    }
    // Changing a widget's parent hides it, so it has to be shown again after the move.
    panel->show();
}

int innerHeight(QMainWindow* main) {
    QWidget* inner = main->centralWidget();
    return inner ? inner->height() : main->height();
}

} // namespace

void SetMainWindow(QMainWindow* w) {
    d().main = w;
}
QMainWindow* MainWindow() {
    return d().main;
}
void SetFlowWindow(QWidget* w) {
    d().flow = w;
}
QWidget* FlowWindow() {
    return d().flow;
}
void SetFloatWindow(QWidget* w) {
    d().floating = w;
}
QWidget* FloatWindow() {
    return d().floating;
}

bool BuildMainMenu(TreeMenu* menu) {
    clsLogin* login = host::state().login;
    if (!login || !menu)
        return false;
    const QDomDocument doc = BuildMainMenu(true, QStringLiteral("TM"), login->AccountId(), login->Year(),
                                           login->UserId(), 2, menu, menu->parentWidget(), login->Database());
    return !doc.isNull();
}

// A null document from the builder is not given to the tree, but it is stored and returned, and
// the tree, panel and width are recorded all the same.
QDomDocument BuildMainMenu(bool flag, const QString& subSys, const QString& accountId, const QString& year,
                           const QString& userId, int, TreeMenu* menu, QWidget* panel,
                           const QString& databaseName) {
    Desktop& s = d();
    menu->SetStatus(1);
    menu->SetSubSys(subSys);
    clsMenuBuilder builder(host::state().login);
    s.document = builder.GetMenu(flag, subSys, accountId, year, userId, databaseName);
    if (!s.document.isNull()) {
        menu->SetMenu(s.document);
        s.document = menu->Menu();
    }
    s.menu = menu;
    s.dockedWidth = DockedPanelTwips;
    if (panel) {
        // Only a new panel sets the home. On a rebuild the same panel may be sitting in the
        // floating window, and its parent at that moment would be the wrong place to return to.
        if (s.panel != panel)
            s.panelHome = panel->parentWidget();
        setPanelWidth(panel, DockedPanelTwips);
    }
    s.panel = panel;
    return s.document;
}

QDomDocument MenuDocument() {
    return d().document;
}
void ClearMenuDocument() {
    d().document = QDomDocument();
}
TreeMenu* MenuControl() {
    return d().menu;
}
QWidget* MenuPanel() {
    return d().panel;
}
int DockedPanelWidth() {
    return d().dockedWidth;
}

void DockMenuPanel(int topTwips, bool intoFlowWindow) {
    Desktop& s = d();
    QMainWindow* main = s.main;
    if (!main)
        return;
    QWidget* panel = s.panel;
    TreeMenu* menu = s.menu;
    QWidget* floating = s.floating;
    if (intoFlowWindow) {
        if (panel && s.flow) {
            panel->setParent(s.flow);
            // With a top of 450 twips the panel starts 30 pixels down and gets the inner height
            // less 30; when nothing would be left, it keeps its old height.
            const int top = pixels(topTwips);
            panel->move(0, top);
            if (innerHeight(main) - top > 0)
                panel->resize(panel->width(), innerHeight(main) - top);
            panel->show();
            panel->raise();
        }
        if (floating)
            floating->hide();
        if (menu)
            menu->ShowButton(2, false);
        setMenuState(false);
    } else {
        const bool maximised = main->isMaximized();
        if (menu)
            menu->ShowButton(2, maximised);
        setMenuState(maximised);
        // The panel floats only while the main window is maximised and the command window is not
        // hidden; otherwise an existing floating window is hidden and the panel goes home.
        if (maximised && !s.commandWindowHidden && floating) {
            // The top is counted from the central widget, so its screen origin is added to place
            // the floating window level with it; the horizontal position stays.
            const QPoint origin =
                (main->centralWidget() ? main->centralWidget() : main)->mapToGlobal(QPoint(0, 0));
            floating->move(floating->x(), pixels(topTwips) + origin.y());
            floating->resize(floating->width(), innerHeight(main));
            if (panel)
                putInto(panel, floating);
            floating->show();
            setMenuState(true);
        } else if (floating) {
            if (panel && s.panelHome) {
                putInto(panel, s.panelHome);
                setPanelWidth(panel, s.dockedWidth);
            }
            floating->hide();
        }
    }
    // Without a layout nothing resizes the tree along with its panel, so it is stretched here,
    // after the panel has its final size.
    if (menu && panel && !panel->layout() && menu->parentWidget() == panel)
        menu->setGeometry(0, 0, panel->width(), panel->height());
    main->setFocus();
}

void SetCommandWindowHidden(bool hidden) {
    Desktop& s = d();
    s.commandWindowHidden = hidden;
    QWidget* active = activeTaskWindow();
    if (active && s.flow && active->objectName() == QLatin1String("frmFlow")) {
        // Stays 0 when the flow window has no such method, which puts the panel at the very top.
        double title = 0;
        QMetaObject::invokeMethod(s.flow, "GetTitleHeight", Q_RETURN_ARG(double, title));
        DockMenuPanel(static_cast<int>(std::lround(title)), true);
    } else {
        DockMenuPanel(0, false);
    }
}

bool IsCommandWindowHidden() {
    return d().commandWindowHidden;
}

// The size is counted in the local encoding, where a Chinese character takes more than one byte:
// 127 bytes pass, 128 give an empty string. Text after an embedded NUL is cut off.
QString ReadAppearanceValue(const QString& keyPath, const QString& valueName) {
    QString value;
    if (!Settings::readMachineValue(keyPath, valueName, &value))
        return {};
    // The value is read into 128 bytes with its terminating NUL.
    if (value.toLocal8Bit().size() >= 128)
        return {};
    const qsizetype nul = value.indexOf(QChar(0));
    return nul >= 0 ? value.left(nul) : value;
}

void LoadAppearance() {
    const QString key = QString::fromLatin1(AppearanceKey);
    auto read = [&](const char* name) { return ReadAppearanceValue(key, QString::fromLatin1(name)); };
    // Missing or unreadable numbers fall back to the default, and fractions are rounded by the
    // callers: a style of "1.6" becomes 2.
    auto number = [](const QString& text, double def) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        return ok ? v : def;
    };
    Appearance a;
    a.userDefined = read("Other User Define").toUpper() == QLatin1String("TRUE");
    a.picturePath = read("Other Picture Path");
    a.backColor = std::lround(number(read("Other Picture Backcolor"), 16777215));
    const QString text = read("Other Text Content");
    a.text = text.isEmpty() ? QStringLiteral("OrvanERP-ZN V5.52") : text;
    const QString font = read("Other Text FontName");
    a.fontName = font.isEmpty() ? QStringLiteral("宋体") : font;
    a.fontColor = std::lround(number(read("Other Text FontColor"), 0));
    a.fontSize = std::lround(number(read("Other Text FontSize"), 16));
    a.style = static_cast<int>(std::lround(number(read("Style"), 1)));
    d().appearance = a;
}

const Appearance& CurrentAppearance() {
    return d().appearance;
}

// Red is in the lowest byte: 255 gives pure red, 16711680 (0xFF0000) pure blue. Bits above the
// lowest 24 are ignored.
QColor ColorFromLong(long value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

void MouseHookCallback(int x, int y) {
    d().lastMouse = QPointF(x, y);
}
QPointF LastMousePosition() {
    return d().lastMouse;
}

void Reset() {
    d() = Desktop();
}

} // namespace korva::classic::tbmLinkDesktop
