/*
 * Builds and runs the common window of list screens: a toolbar with its portal counterpart, a
 * title band and two panes parted by a splitter. LoadFrame fills it from a screen's setup. Clicks
 * on either toolbar and hot keys meet in TbrMain_ButtonClick, drop-down items in ButtonMenuClick;
 * both lead to DoToolbarCommand, which dispatches by key through the command table, while Exit
 * goes to ExitForm. Closing passes through closeEvent and Form_Unload, which may ask about saving,
 * gives the rights back and marks the frame unloaded, so that the destructor does not give them
 * back again.
 */
#include "ListFormFrame.h"
#include "FormControls.h"
#include "IBusiness.h"
#include "LibraryState.h"
#include "Messages.h"
#include "Rights.h"
#include "ToolbarStyle.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/KeyHook.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/PortalToolbar.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QSplitter>
#include <QVBoxLayout>
#include <functional>

using namespace korva::platform;

namespace korva::host {

namespace {

// Calls back whenever the watched widget's layout is redone (controls added, fonts changed).
class LayoutWatch : public QObject {
public:
    // Parented to the watched widget, so the two end together and the callback cannot outlast the
    // widget.
    LayoutWatch(QWidget* watched, std::function<void()> onLayout)
        : QObject(watched), m_onLayout(std::move(onLayout)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest)
            m_onLayout();
        // The request is only observed; the base filter answers false, so the widget still handles
        // it.
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> m_onLayout;
};
struct StandardButton {
    const char* key;
    const char* caption;
    const char* toolTip;
    const char* group;
    // Empty for Exit, which therefore gets no portal tag in InitToolbar.
    const char* portalKey;
    int icon;
};
// The shared buttons: hot keys of the key map in the tooltips, portal groups and keys.
const StandardButton kStandard[] = {
    {"Print", "打印", "打印 Ctrl+P", "ifile", "print", 101},
    {"Preview", "预览", "打印预览 Ctrl+R", "ifile", "print preview", 103},
    {"Add", "增加", "增加 F5", "IEDIT", "add", 105},
    {"Modify", "修改", "修改 F8", "IEDIT", "modify", 106},
    {"Delete", "删除", "删除 Del", "IEDIT", "Delete", 107},
    {"Save", "保存", "保存 F6", "IEDIT", "save", 114},
    {"Cancel", "放弃", "放弃 Ctrl+G", "IEDIT", "Cancel", 116},
    {"Seal", "封存", "封存 Ctrl+S", "IDEAL", "lockedstate", 119},
    {"UnSeal", "解封", "解封 Ctrl+U", "IDEAL", "unlock", 118},
    {"Refresh", "刷新", "刷新 Ctrl+H", "iAssistant", "refresh", 139},
    {"Help", "帮助", "帮助 F1", "iAssistant", "help", 145},
    {"Exit", "退出", "退出 Ctrl+F4", "", "", 146},
};
} // namespace

// Fills a definition from the shared table, matching the key without regard to case but keeping
// the caller's spelling. An unknown key gives a definition with nothing but that key set.
ButtonDef ButtonDef::standard(const QString& key) {
    ButtonDef d;
    d.key = key;
    for (const StandardButton& b : kStandard)
        if (key.compare(QLatin1String(b.key), Qt::CaseInsensitive) == 0) {
            d.caption = QString::fromUtf8(b.caption);
            d.toolTip = QString::fromUtf8(b.toolTip);
            d.portalGroup = QString::fromUtf8(b.group);
            d.portalKey = QString::fromUtf8(b.portalKey);
            d.icon = b.icon;
        }
    return d;
}

// For a screen's own button. Caption and tooltip are read as UTF-8, since they may be Chinese; the
// keys and the group are read as Latin-1 and should stay plain ASCII.
ButtonDef ButtonDef::of(const char* key, const char* caption, const char* toolTip, const char* portalGroup,
                        const char* portalKey) {
    ButtonDef d;
    d.key = QString::fromLatin1(key);
    d.caption = QString::fromUtf8(caption);
    d.toolTip = QString::fromUtf8(toolTip);
    d.portalGroup = QString::fromLatin1(portalGroup);
    d.portalKey = QString::fromLatin1(portalKey);
    return d;
}

ButtonDef ButtonDef::separatorKey(const QString& key) {
    ButtonDef d;
    d.key = key;
    d.separator = true;
    return d;
}

ListFormFrame::ListFormFrame(QWidget* parent)
    : QWidget(parent), m_tbr(new KeyedToolbar(this)), m_ctb(new PortalToolbar(this)), m_separator(new QFrame(this)),
      m_title(new QFrame(this)), m_titleLabel(new QLabel(m_title)), m_splitter(new QSplitter(Qt::Horizontal, this)),
      m_left(new QFrame(m_splitter)), m_container(new QFrame(m_splitter)), m_hook(new KeyHook(this)) {
    m_separator->setObjectName(QStringLiteral("fraSeperator"));
    m_separator->setFrameShape(QFrame::HLine);
    m_separator->setFrameShadow(QFrame::Sunken);
    m_separator->hide();
    m_ctb->hide();

    m_title->setObjectName(QStringLiteral("PicTitle"));
    m_title->setAutoFillBackground(true);
    QPalette white = m_title->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_title->setPalette(white);
    m_title->setFixedHeight(twips(TitleBandTwips));
    m_titleLabel->setObjectName(QStringLiteral("LblTitle"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    QFont f = m_titleLabel->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.5);
    m_titleLabel->setFont(f);
    auto* titleLayout = new QHBoxLayout(m_title);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addWidget(m_titleLabel);

    m_left->setObjectName(QStringLiteral("FraLeft"));
    m_container->setObjectName(QStringLiteral("FraContainer"));
    for (QFrame* pane : {m_left, m_container}) {
        auto* l = new QVBoxLayout(pane);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    m_splitter->setObjectName(QStringLiteral("splitter"));
    // Without this a pane could be dragged shut in spite of its least width.
    m_splitter->setChildrenCollapsible(false);
    // The panes follow the splitter when it is released, as the drag only moves the bar.
    m_splitter->setOpaqueResize(false);
    m_splitter->setHandleWidth(std::max(3, twips(45)));
    // A wider window gives its extra width to the right pane, while the left one keeps its size.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: white; }"
                                             "QSplitter::handle:pressed { background: palette(highlight); }"));
    if (QSplitterHandle* h = PicSeperator()) {
        h->setObjectName(QStringLiteral("PicSeperator"));
        h->setCursor(Qt::SplitHCursor);
    }
    // With opaque resizing off, Qt emits this signal when the bar is let go, not during the drag.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this]() { OnSplitterReleased(); });

    auto* body = new QHBoxLayout();
    body->setContentsMargins(twips(100), twips(30), twips(50), twips(100));
    body->addWidget(m_splitter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tbr);
    layout->addWidget(m_ctb);
    layout->addWidget(m_separator);
    layout->addWidget(m_title);
    layout->addLayout(body, 1);

    // Both toolbars end in the same handlers. The portal strip knows keys only, so its clicks are
    // first looked up in m_tbr, which stays the authority on what exists and is enabled.
    connect(m_tbr, &KeyedToolbar::ButtonClick, this, [this](QAction* b) { TbrMain_ButtonClick(b); });
    connect(m_ctb, &PortalToolbar::PortalButtonClick, this, [this](const QString& key) {
        // A stale mirror must not run a command the screen has switched off.
        QAction* b = m_tbr->Button(key);
        if (b && KeyedToolbar::buttonEnabled(b))
            TbrMain_ButtonClick(b);
    });
    connect(m_tbr, &KeyedToolbar::ButtonMenuClick, this,
            [this](QAction* b, QAction* item) { TbrMain_ButtonMenuClick(b, item); });
    connect(m_ctb, &PortalToolbar::PortalButtonMenuClick, this,
            [this](const QString& key, const QString& itemKey) {
                QAction* b = m_tbr->Button(key);
                // An item can be switched off while its button stays enabled, so both are tested.
                if (b && KeyedToolbar::buttonEnabled(b) && m_tbr->isButtonMenuEnabled(key, itemKey))
                    TbrMain_ButtonMenuClick(b, m_tbr->ButtonMenu(key, itemKey));
            });
    connect(m_hook, &KeyHook::HookKeyDown, this, [this](int& keyCode, int shift) { HookKeyDown(keyCode, shift); });
    // Release of any key ends the Shift state, not just release of Shift itself.
    connect(m_hook, &KeyHook::HookKeyUp, this, [this](int, int) { m_shiftFlag = false; });
    // Default limits, so the panes are usable before LoadFrame brings the screen's own rules.
    applyPaneRules(PaneRules());
    // Controls enter the left pane after construction, so its least width is worked out again at
    // each layout request.
    new LayoutWatch(m_left, [this] { applyLeftLimits(); });
}

ListFormFrame::~ListFormFrame() {
    // LoadFrame put the filter on the application object; qApp is null when that object went
    // first.
    if (m_setup.refuseSpecialCharacters && qApp)
        qApp->removeEventFilter(this);
    // Destroyed without a completed unload (the portal quitting): nothing may stay held. No
    // box at this point; a right that cannot be given back dies with the session.
    if (m_unloaded || !state().login)
        return;
    for (const QString& right : m_setup.unloadRights) {
        state().login->TaskCheck(right, 0, 0);
        state().login->ClearError();
    }
}

QSplitterHandle* ListFormFrame::PicSeperator() const { return m_splitter->handle(1); }

// The order matters: the setup is stored first, as later steps and event handlers read it, and the
// business object is set before InitToolbar, which asks the portal strip for it. In the classic
// edition that object is null, so no portal tags are made.
void ListFormFrame::LoadFrame(const FrameSetup& setup) {
    m_setup = setup;
    m_ctb->setBusinessObject(isClassic() ? nullptr : state().business);
    IntOpt = 0;
    InitImageList();
    InitToolbar(setup.buttons, setup.disabledButtons);
    InitFormCaption(setup.caption);
    applyPaneRules(setup.panes);
    ApplyToolbarStyle(this);
    // Every key of the application passes here first, so the grids' cell editors are covered too.
    if (setup.refuseSpecialCharacters)
        qApp->installEventFilter(this);
}

bool ListFormFrame::isRefusedCharacter(QChar c) {
    static const QString refused = QStringLiteral("\"%&'*,;<>?_|");
    return refused.contains(c);
}

// Swallows refused characters typed into this screen. It is installed on the application, so it
// sees the events of every object and must let all others through: non-widgets, other windows, and
// keys whose text is not exactly one character.
bool ListFormFrame::eventFilter(QObject* watched, QEvent* event) {
    if (!m_setup.refuseSpecialCharacters || event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto* w = static_cast<QWidget*>(watched);
    // Only the screen's own controls: a dialog it opens (the typed codes' input box) is its own window.
    if (w != this && (!isAncestorOf(w) || w->window() != window()))
        return false;
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // A number cell takes every key: its check refuses "1,5", which dropping the comma would
    // have turned into 15.
    if (text.size() == 1 && isRefusedCharacter(text.at(0)) && !platform::DravikGrid::isNumberCellInput(w)) {
        // Returning true ends delivery here, so the character reaches neither the control nor the
        // key press handling of its parents.
        event->accept();
        return true;
    }
    return false;
}

void ListFormFrame::InitImageList() {
    m_images.clear();
    // Button images are needed in the classic edition alone; the tree images below serve both.
    if (isClassic())
        for (const StandardButton& b : kStandard)
            m_images.insert(QLatin1String(b.key), iconResource(b.icon));
    m_images.insert(QStringLiteral("RootC"), iconResource(164));
    m_images.insert(QStringLiteral("RootO"), iconResource(165));
    m_images.insert(QStringLiteral("Leaf"), iconResource(163));
    m_images.insert(QStringLiteral("BranchC"), iconResource(162));
    m_images.insert(QStringLiteral("BranchO"), iconResource(161));
}

// Fills the toolbar in two passes: first all buttons with their menus, then texts, tooltips and
// icons. Buttons can be disabled only after they exist, so that step follows. The portal edition
// then tags the buttons and hands the toolbar to the portal strip.
void ListFormFrame::InitToolbar(const std::vector<ButtonDef>& buttons, const QStringList& disabled) {
    const bool classic = isClassic();
    std::vector<ButtonDef> all = buttons;
    const bool hasExit = std::any_of(all.begin(), all.end(), [](const ButtonDef& d) {
        return d.key.compare(QStringLiteral("Exit"), Qt::CaseInsensitive) == 0;
    });
    // A classic screen can always be left by its toolbar, even when its setup names no Exit
    // button.
    if (classic && !hasExit)
        all.push_back(ButtonDef::standard(QStringLiteral("Exit")));

    m_tbr->ClearButtons();
    for (size_t i = 0; i < all.size(); ++i) {
        const int style = all[i].separator       ? KeyedToolbar::tbrSeparator
                          : !all[i].menu.empty() ? KeyedToolbar::tbrDropdown
                                                 : KeyedToolbar::tbrDefault;
        // Positions count from 1, so the first definition goes to position 1.
        m_tbr->AddButton(all[i].key, style, QString(), static_cast<int>(i) + 1);
        for (const auto& [itemKey, text] : all[i].menu)
            m_tbr->AddButtonMenu(all[i].key, itemKey, text);
    }
    for (const ButtonDef& d : all) {
        if (d.separator)
            continue;
        QAction* b = m_tbr->Button(d.key);
        b->setToolTip(d.toolTip);
        b->setText(d.caption);
        if (classic && d.icon)
            b->setIcon(iconResource(d.icon));
    }
    m_tbr->setToolButtonStyle(classic ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextOnly);
    m_tbr->setButtonsEnabled(disabled, false);

    IBusiness* business = m_ctb->BusinessObject();
    if (classic || !business)
        return;
    // The tag is made by the host from the portal key, not the toolbar key: the standard Add
    // button asks for "add" in group "IEDIT". Tags are in place before the strip takes the toolbar
    // over.
    for (const ButtonDef& d : all)
        if (!d.separator && !d.portalKey.isEmpty())
            m_tbr->setTag(d.key, business->CreatePortalToolbarTag(d.portalKey, d.portalGroup,
                                                                   QStringLiteral("PortalToolbar")));
    m_ctb->SetToolbar(m_tbr);
    m_ctb->SetDisplayStyle(0);
}

void ListFormFrame::InitFormCaption(const QString& caption) {
    setWindowIcon(iconResource(167));
    setWindowTitle(caption);
    m_titleLabel->setText(caption);
}

void ListFormFrame::applyPaneRules(const PaneRules& rules) {
    // Kept because resizeEvent and applyLeftLimits read the rules again long after this call.
    m_setup.panes = rules;
    setMinimumSize(twips(rules.minWidth), twips(rules.minHeight));
    applyLeftLimits();
    m_container->setMinimumWidth(twips(rules.rightMin));
    if (QSplitterHandle* h = PicSeperator())
        h->setEnabled(rules.splitterMovable);
    // Before the first layout the splitter may be narrower than its panes. With a left width of
    // 200 pixels, a right minimum of 400 and a splitter of 100, the total becomes 601 and the
    // sizes 200 and 401 instead of a negative right one.
    const int total = std::max(m_splitter->width(), twips(rules.leftWidth) + twips(rules.rightMin) + 1);
    m_splitter->setSizes({twips(rules.leftWidth), total - twips(rules.leftWidth)});
}

void ListFormFrame::applyLeftLimits() {
    // Never narrower than what the left pane's controls need whole (a query row of two date
    // boxes), whatever the screen's least width says.
    const PaneRules& rules = m_setup.panes;
    const int least =
        std::max(twips(rules.leftMin), m_left->layout() ? m_left->layout()->minimumSize().width() : 0);
    // The maximum is never below the minimum: with a need of 220 pixels and a leftMax of 200, both
    // limits become 220. A leftMax of 0 means no upper limit.
    const int most = rules.leftMax > 0 ? std::max(least, twips(rules.leftMax)) : QWIDGETSIZE_MAX;
    // Layout requests come often, so the limits are touched only when they changed.
    if (m_left->minimumWidth() != least)
        m_left->setMinimumWidth(least);
    if (m_left->maximumWidth() != most)
        m_left->setMaximumWidth(most);
}

void ListFormFrame::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const PaneRules& r = m_setup.panes;
    // A share makes the left pane follow the window, so each resize also replaces a position the
    // user dragged to. With twips(200) at 13 pixels, a width of 1013 and a share of 0.25 give 250.
    // The splitter still holds the panes to their limits.
    if (r.leftShare > 0) {
        const int inner = m_splitter->width();
        const int left = std::max(twips(200), static_cast<int>((width() - twips(200)) * r.leftShare));
        m_splitter->setSizes({left, std::max(0, inner - left)});
    }
    OnFormResize();
}

void ListFormFrame::DoToolbarCommand(const QString& key) {
    // After a command that did not stop, buttons may have changed state, and the portal strip has
    // to be told.
    if (m_commands.dispatch(key, this) != CommandTable::Outcome::Stopped)
        RefreshEnable();
}

void ListFormFrame::setCommandState(const QString& state) {
    m_commands.applyState(*m_tbr, state);
    RefreshEnable();
}

void ListFormFrame::TbrMain_ButtonClick(QAction* button) {
    const QString key = KeyedToolbar::keyOf(button);
    // Handled before the command table, so a screen needs no Exit command of its own. Whether the
    // close was refused does not matter here, so both results are dropped.
    if (key.compare(QStringLiteral("Exit"), Qt::CaseInsensitive) == 0) {
        int cancel = 0, mode = 1;
        ExitForm(cancel, mode);
        return;
    }
    DoToolbarCommand(key);
}

void ListFormFrame::TbrMain_ButtonMenuClick(QAction* button, QAction* item) {
    // The portal path may pass a null item when the lookup by key finds none.
    if (button && item)
        ButtonMenuClick(KeyedToolbar::keyOf(button), item->objectName());
}

void ListFormFrame::ButtonMenuClick(const QString& buttonKey, const QString& menuKey) {
    Q_UNUSED(buttonKey);
    // The item's key is itself the command name, so it must be unique among all commands of the
    // screen, not just within its button.
    DoToolbarCommand(menuKey);
}

void ListFormFrame::RefreshEnable() { m_ctb->RefreshEnable(); }

void ListFormFrame::setPrintControl(QWidget* prn) {
    // Setting the same control again would connect its signal twice, and each change would then be
    // handled twice.
    if (m_prn == prn)
        return;
    m_prn = prn;
    if (!prn)
        return;
    prn->setParent(this);
    prn->setObjectName(QStringLiteral("Prn"));
    prn->hide();
    // The control is known only as a QWidget, so the signal is looked up by name; the signature
    // must be in Qt's normalized form, without blanks. A control lacking it is simply not
    // connected.
    if (prn->metaObject()->indexOfSignal("SettingsChanged(QString,QString)") >= 0)
        connect(prn, SIGNAL(SettingsChanged(QString, QString)), this, SLOT(onPrnSettingsChanged(QString, QString)));
}

void ListFormFrame::HookKeyDown(int& keyCode, int shift) {
    // Shift alone counts; Ctrl+Shift does not set the flag.
    if (shift == HostKey::ShiftMask)
        m_shiftFlag = true;
    // F4 never reaches the maps below: with Ctrl it closes the window and is used up, otherwise it
    // stays with the focused control.
    if (keyCode == HostKey::F4) {
        if (shift & HostKey::CtrlMask) {
            int cancel = 0, mode = 1;
            ExitForm(cancel, mode);
            keyCode = 0;
        }
        return;
    }
    // Own keys replace the shared map entirely: a key without a match goes on to the control and
    // is not offered to HandleFormKeyDown.
    if (!m_setup.ownKeys.empty()) {
        const FormHotKey* match = nullptr;
        // The first match wins, so narrower combinations belong before wider ones. With Ctrl
        // required and Alt excluded, Ctrl+Shift matches and Ctrl+Alt does not; notCtrlAlone
        // refuses exactly Ctrl without other modifiers.
        for (const FormHotKey& k : m_setup.ownKeys)
            if (k.keyCode == keyCode && (shift & k.required) == k.required && (shift & k.excluded) == 0 &&
                !(k.notCtrlAlone && shift == HostKey::CtrlMask)) {
                match = &k;
                break;
            }
        if (!match)
            return;
        // Used up even if the button turns out to be disabled, so the key cannot act on the
        // control instead.
        if (match->consume)
            keyCode = 0;
        QAction* b = m_tbr->Button(match->button);
        if (b && (match->always || (b->isVisible() && KeyedToolbar::buttonEnabled(b))))
            TbrMain_ButtonClick(b);
        return;
    }
    // Left to the focused control; through the shared map Enter would also send a Tab.
    if (keyCode == HostKey::Enter && !m_setup.enterToKeyMap)
        return;
    HandleFormKeyDown(*this, keyCode, shift);
}

// Closes by program and reports through the references: cancel is 1 when the window stayed open
// and 0 when it closed. The flag is up only during close(), where closeEvent reads it. Members can
// be read afterwards because Qt merely queues the deletion of a widget that deletes itself on
// close.
void ListFormFrame::ExitForm(int& cancel, int& unloadMode) {
    m_closingByProgram = true;
    close();
    m_closingByProgram = false;
    cancel = m_unloadResult;
    unloadMode = m_unloadMode;
}

int ListFormFrame::AskSaveOnUnload() {
    // Nothing is being edited, so nothing is asked. Form_Unload takes 100 as neither Cancel nor
    // Yes and goes on closing.
    if (IntOpt != 1 && IntOpt != 2)
        return 100;
    const QString prompt = isClassic() ? QStringLiteral("是否保存对当前档案的编辑？")
                                       : QStringLiteral("是否保存对当前单据的编辑？");
    return ShowMsg(prompt, 35, AppTitle());
}

void ListFormFrame::closeEvent(QCloseEvent* e) {
    if (!isClassic())
        m_unloadMode = m_closingByProgram ? 1 : 0;
    bool cancel = false;
    Form_Unload(cancel);
    if (cancel)
        e->ignore();
    else
        e->accept();
}

void ListFormFrame::Form_Unload(bool& cancel) {
    // Stays 1 on the early return below, which is how ExitForm learns that the window remained
    // open.
    m_unloadResult = 1;
    if (m_setup.askSaveOnUnload) {
        const int answer = AskSaveOnUnload();
        // Cancel keeps the window, and so does Yes when saving failed, as the edit would otherwise
        // be lost. No closes without saving.
        if (answer == MsgCancel || (answer == MsgYes && !SaveOnUnload())) {
            cancel = true;
            return;
        }
    }
    cancel = false;
    releaseRights();
    // Set after the rights went back, so the destructor skips its own release.
    m_unloaded = true;
    m_unloadResult = 0;
    m_ctb->setBusinessObject(nullptr);
}

// Runs once nothing can keep the window open any more. It names this window to CheckRight, whereas
// the destructor goes straight to the login.
void ListFormFrame::releaseRights() {
    // Given back for this window: what another window of the session still holds stays taken.
    for (const QString& right : m_setup.unloadRights)
        CheckRight(right, 0, this);
}

} // namespace korva::host
