/*
 * Shows a title band above a flow chart and routes the commands that start there. Text from
 * LinkExecute is split by ParseLinkCommand and joins the chart's own Command signal in
 * ChartCommand, which saves or reloads the chart or passes a menu id to the main window. LoadChart
 * has to come first, since saving and reloading reuse the ids it stores. Each resize reads the
 * appearance settings again and lays out band, chart and caption; each activation change docks or
 * releases the menu panel and then fits the window to the main window.
 */
#include "frmFlow.h"
#include "FlowChart.h"
#include "host/FormRegistry.h"
#include "host/KeyMap.h"
#include "tbmLinkDesktop.h"
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace korva::classic {

namespace {
const host::FormRegistrar registrarFlow(QStringLiteral("frmFlow"), QStringLiteral("流程窗口"),
                                    [] { return new frmFlow; });
constexpr int TwFlow = tbmLinkDesktop::TwipsPerPixel;
constexpr int TitlePixels = 64;

// The built-in title pictures: a band in the colours of the style, wide or narrow.
QPixmap builtInPicture(const QString& key) {
    // One row for each style: the colour at the left end of the band, then the one at the right.
    static const QColor styles[4][2] = {{QColor(0x1F, 0x3A, 0x68), QColor(0x6C, 0x8E, 0xBF)},
                                        {QColor(0x2B, 0x57, 0x9A), QColor(0xC9, 0xD9, 0xF0)},
                                        {QColor(0x3B, 0x6E, 0x3B), QColor(0xCF, 0xE6, 0xC4)},
                                        {QColor(0x80, 0x4A, 0x1E), QColor(0xF0, 0xDC, 0xC2)}};
    // Takes back apart what TitlePictureKey put together: the last digit is the style and the
    // prefix gives the width. The remainder by 4 keeps the row inside the table, so "Large5" is
    // drawn 1280 wide in the colours of row 1.
    const int style = key.right(1).toInt();
    const int width = key.startsWith(QLatin1String("Large")) ? 1280 : 800;
    QPixmap p(width, TitlePixels);
    QPainter painter(&p);
    QLinearGradient g(0, 0, width, 0);
    g.setColorAt(0, styles[style % 4][0]);
    g.setColorAt(1, styles[style % 4][1]);
    painter.fillRect(p.rect(), g);
    return p;
}
} // namespace

// Cuts at the first comma, then splits the part before it at tabs. "A", tab, "B", tab, "C,D,E"
// gives verb A, arg1 B, arg2 C and extra D; what follows the second comma is dropped. Pieces that
// are absent come out empty, so a bare verb is valid.
LinkCommand ParseLinkCommand(const QString& text) {
    LinkCommand c;
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    const QString head = comma < 0 ? text : text.left(comma);
    if (comma >= 0)
        c.extra = text.mid(comma + 1).section(QLatin1Char(','), 0, 0);
    const QStringList parts = head.split(QLatin1Char('\t'));
    c.verb = parts.value(0);
    c.arg1 = parts.value(1);
    c.arg2 = parts.value(2);
    return c;
}

frmFlow::frmFlow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmFlow"));
    host::HandFormToolKeys(this);
    setWindowTitle(QStringLiteral("流程窗口"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    imgTitle = new QLabel(this);
    imgTitle->setObjectName(QStringLiteral("imgTitle"));
    imgTitle->setScaledContents(true);
    // A QLabel has no click signal, so presses on the band are caught in eventFilter.
    imgTitle->installEventFilter(this);
    lblCaption = new QLabel(this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->hide();
    oFlowChart = new FlowChart(this);
    ReturnValue = new QLabel(QStringLiteral("False"), this);
    ReturnValue->setObjectName(QStringLiteral("ReturnValue"));
    ReturnValue->hide();
    connect(oFlowChart, &FlowChart::Command, this, &frmFlow::ChartCommand);
}

// The band's geometry is set in resizeEvent, at y 0 and 64 pixels high, so the result is 64 *
// TwFlow once the window has been laid out.
double frmFlow::GetTitleHeight() const {
    return (imgTitle->y() + imgTitle->height()) * TwFlow;
}

void frmFlow::SaveChart(const QString& cSubId, const QString& cUserId, const QString& cSysConnString) {
    oFlowChart->SaveToDatabase(cSubId, cUserId, cSysConnString);
}

void frmFlow::LoadChart(const QString& cSubId, const QString& cUserId, const QString& cSysConnString,
                        const QDomDocument& oDomMenu, const QString& cAccId) {
    // Kept for ChartCommand, whose SaveMe and CancelMe carry no ids of their own.
    m_subId = cSubId;
    m_userId = cUserId;
    m_connString = cSysConnString;
    m_accId = cAccId;
    oFlowChart->SetAccount(cAccId);
    oFlowChart->LoadFromDatabase(cSubId, cUserId, cSysConnString);
    update();
    m_menu = oDomMenu;
    oFlowChart->SetMenuDocument(m_menu);
}

bool frmFlow::LinkExecute(const QString& text) {
    const LinkCommand c = ParseLinkCommand(text);
    // QueryState only asks whether the window answers; without this test it would travel on to the
    // main window as a menu id.
    if (c.verb != QLatin1String("QueryState"))
        ChartCommand(c.verb, c.arg1, c.arg2, c.extra);
    return true;
}

// SaveMe and CancelMe act on the chart; any other verb goes to the main window as a menu id, and
// does nothing when there is none. The second argument and the extra piece are not passed on. The
// target is looked up by name at run time, so renaming it or changing its four QString parameters
// still compiles, but the call then fails with just a Qt warning.
void frmFlow::ChartCommand(const QString& verb, const QString& arg1, const QString&, const QString&) {
    if (verb == QLatin1String("SaveMe")) {
        SaveChart(m_subId, m_userId, m_connString);
    } else if (verb == QLatin1String("CancelMe")) {
        oFlowChart->LoadFromDatabase(m_subId, m_userId, m_connString);
    } else if (QMainWindow* main = tbmLinkDesktop::MainWindow()) {
        // Late-bound, as the main window's command entry is reached from outside.
        QMetaObject::invokeMethod(main, "m_oMenu_OnCommand", Q_ARG(QString, verb), Q_ARG(QString, arg1),
                                  Q_ARG(QString, QString()), Q_ARG(QString, QString()));
    }
}

QString frmFlow::TitlePictureKey(int screenWidthPixels, int style) {
    return (screenWidthPixels >= 1024 ? QStringLiteral("Large") : QStringLiteral("Small")) +
           QString::number(style);
}

// A user picture that cannot be loaded falls through to the built-in band. The user's background
// colour is applied only together with a picture that did load.
void frmFlow::ApplyTitlePicture() {
    const tbmLinkDesktop::Appearance& a = tbmLinkDesktop::CurrentAppearance();
    if (a.userDefined) {
        const QPixmap picture(a.picturePath);
        if (!picture.isNull()) {
            QPalette pal = palette();
            pal.setColor(QPalette::Window, tbmLinkDesktop::ColorFromLong(a.backColor));
            setPalette(pal);
            imgTitle->setPixmap(picture);
            return;
        }
    }
    // Without any screen the width counts as 1024, which is the smallest that selects the Large
    // picture.
    const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    imgTitle->setPixmap(builtInPicture(TitlePictureKey(screen ? screen->geometry().width() : 1024, a.style)));
}

void frmFlow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Read before anything below, because both the picture and the caption take their values from
    // CurrentAppearance.
    tbmLinkDesktop::LoadAppearance();
    ApplyTitlePicture();
    const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    imgTitle->setGeometry(0, 0, screen ? screen->geometry().width() : width(), TitlePixels);
    imgTitle->show();
    const int chartHeight = height() - imgTitle->height();
    // A window lower than the band would give a negative height: 50 - 64 is -14, so the chart gets
    // 0.
    oFlowChart->setGeometry(0, imgTitle->height(), width(), chartHeight > 0 ? chartHeight : 0);
    const tbmLinkDesktop::Appearance& a = tbmLinkDesktop::CurrentAppearance();
    if (a.userDefined) {
        QFont font(a.fontName);
        font.setBold(true);
        font.setPointSize(static_cast<int>(a.fontSize));
        lblCaption->setFont(font);
        lblCaption->setText(a.text);
        lblCaption->setAttribute(Qt::WA_TranslucentBackground);
        QPalette pal = lblCaption->palette();
        pal.setColor(QPalette::WindowText, tbmLinkDesktop::ColorFromLong(a.fontColor));
        lblCaption->setPalette(pal);
        // The label needs its final size before it is centred: a caption 24 pixels high in the 64
        // pixel band lands at y 20.
        lblCaption->adjustSize();
        lblCaption->move(0, (imgTitle->height() - lblCaption->height()) / 2);
        lblCaption->show();
        lblCaption->raise();
    }
}

void frmFlow::fitToMainWindow() {
    QMainWindow* main = tbmLinkDesktop::MainWindow();
    if (!main)
        return;
    const QWidget* inner = main->centralWidget() ? main->centralWidget() : main;
    resize(inner->size());
}

void frmFlow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange)
        return;
    // The panel's offset is handed over in twips, rounded to a whole number. The window is fitted
    // only after the docking call, so it takes the size the central widget has by then.
    if (isActiveWindow())
        tbmLinkDesktop::DockMenuPanel(static_cast<int>(std::lround(GetTitleHeight())), true);
    else
        tbmLinkDesktop::DockMenuPanel(0, false);
    fitToMainWindow();
}

bool frmFlow::eventFilter(QObject* watched, QEvent* event) {
    // The answer is written to the window registered with tbmLinkDesktop, which need not be this
    // one. The press is not swallowed and still reaches the label.
    if (watched == imgTitle && event->type() == QEvent::MouseButtonPress) {
        // Linked programs read this to reload their menus.
        if (auto* flow = qobject_cast<frmFlow*>(tbmLinkDesktop::FlowWindow()))
            flow->ReturnValue->setText(QStringLiteral("ReloadMenu GL"));
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korva::classic
