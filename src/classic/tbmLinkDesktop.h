#pragma once
#include <QColor>
#include <QDomDocument>
#include <QPointF>
#include <QString>

class QMainWindow;
class QWidget;

namespace korva::classic {
class TreeMenu;
}

// The classic desktop's shared state: the main, flow and floating windows, the tree menu and
// the panel that carries it, the menu document, and the flow window's title appearance.
namespace korva::classic::tbmLinkDesktop {

constexpr int DockedPanelTwips = 2640;
constexpr int TwipsPerPixel = 15;
// Where the flow window's title appearance is read (the toolbar style lives under V5.600).
inline const char* const AppearanceKey = "SOFTWARE\\QvSoft\\RQ\\V5.520\\Appearance";

void SetMainWindow(QMainWindow* w);
QMainWindow* MainWindow();
void SetFlowWindow(QWidget* w);
QWidget* FlowWindow();
void SetFloatWindow(QWidget* w);
QWidget* FloatWindow();

// Builds the tree from the menu builder for the session's login (account, year, operator);
// the panel is the tree's parent. False when the builder gave no menu.
bool BuildMainMenu(TreeMenu* menu);
QDomDocument BuildMainMenu(bool flag, const QString& subSys, const QString& accountId, const QString& year,
                           const QString& userId, int reserved, TreeMenu* menu, QWidget* panel,
                           const QString& databaseName);
QDomDocument MenuDocument();
void ClearMenuDocument();
TreeMenu* MenuControl();
QWidget* MenuPanel();
int DockedPanelWidth(); // twips

// Places the menu panel: into the flow window below top (twips), or by the main window's
// state into the floating window or back to the main window's left side.
void DockMenuPanel(int topTwips, bool intoFlowWindow);
inline void DockMenuPanel(bool intoFlowWindow) {
    DockMenuPanel(0, intoFlowWindow);
}
void SetCommandWindowHidden(bool hidden);
bool IsCommandWindowHidden();

// One text value of the machine registry; "" when missing or longer than the 128-byte buffer.
QString ReadAppearanceValue(const QString& keyPath, const QString& valueName);

struct Appearance {
    bool userDefined = false;
    QString picturePath;
    long backColor = 16777215; // BGR, white
    QString text = QStringLiteral("OrvanERP-ZN V5.52");
    QString fontName = QStringLiteral("宋体");
    long fontColor = 0;
    long fontSize = 16;
    int style = 1;
};
void LoadAppearance();
const Appearance& CurrentAppearance();
// A stored colour value (0x00BBGGRR) as a colour.
QColor ColorFromLong(long value);

// The floating window's cursor polling reports here.
void MouseHookCallback(int x, int y);
QPointF LastMousePosition();

// Forgets everything (tests; a new library session).
void Reset();

} // namespace korva::classic::tbmLinkDesktop
