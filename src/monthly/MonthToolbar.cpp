/*
 * Builds the month toolbar from one table and keeps each button's on/off state apart from the
 * widget. The table kButtons feeds the button definitions, the state map, the list of enabled keys
 * and the writing to the toolbar, so an entry added there reaches all four. Window events change
 * only the map; the toolbar follows when applyTo() copies the states out. The state of Check
 * doubles as the mark of browsing: enterEdit() turns it off, leaveEdit() turns it on, and other
 * events read it to decide what they may enable. Routing of the window's hook keys stands apart
 * and uses no state.
 */
#include "MonthToolbar.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/KeyedToolbar.h"

using korva::host::ButtonDef;
using korva::platform::HostKey::CtrlMask;

namespace korva::monthly {

namespace {

// Absent texts are empty strings, not null: the loops below read the first character of caption
// without a test.
struct Row {
    const char *key, *caption, *tip, *group, *portalKey;
};
// Keys with an empty caption are separators.
const Row kButtons[] = {
    {"Print", "打印", "打印 Ctrl+P", "ifile", "print"},
    {"Preview", "预览", "打印预览 Ctrl+R", "ifile", "print preview"},
    {"Output", "输出", "输出 F9", "ifile", "Output"},
    {"BtnSep1", "", "", "", ""},
    {"Add", "增加", "增加 F5", "IEDIT", "add"},
    {"Modify", "修改", "修改 F8", "IEDIT", "modify"},
    {"BtnSep2", "", "", "", ""},
    {"Save", "保存", "保存 F6", "IEDIT", "save"},
    {"Cancel", "放弃", "放弃 Ctrl+G", "IEDIT", "Cancel"},
    {"BtnSep3", "", "", "", ""},
    {"SelectAll", "全选", "全选", "iSelect", "Select all"},
    {"SelectNull", "全消", "全消", "iSelect", "Select none"},
    {"BtnSep4", "", "", "", ""},
    {"Check", "审核", "审核", "IDEAL", "Approve all"},
    {"UnCheck", "弃审", "弃审", "IDEAL", "Unapprove"},
    {"BtnSep5", "", "", "", ""},
    {"Replace", "批改", "批改", "iBatchDeal", "batch dispose"},
    {"Column", "栏目", "栏目设置 Ctrl+L", "iSetUp", "column"},
    {"BtnSep6", "", "", "", ""},
    {"First", "首页", "首页 Alt+PageUp", "ISEARCH", "first page"},
    {"Previous", "上页", "上页 PageUp", "ISEARCH", "previous page"},
    {"Next", "下页", "下页 PageDown", "ISEARCH", "next page"},
    {"Last", "末页", "末页 Alt+PageDown", "ISEARCH", "last page"},
    {"BtnSep7", "", "", "", ""},
    {"Collect", "汇总", "汇总", "IDEAL", "account"},
    {"BtnSep8", "", "", "", ""},
    {"Help", "帮助", "帮助 F1", "iAssistant", "help"},
};

// Compared with case in MonthToolbarButtons(), so the spelling must match kButtons exactly.
const QStringList kPageKeys{QStringLiteral("First"), QStringLiteral("Previous"), QStringLiteral("Next"),
                            QStringLiteral("Last")};

// On after load: what the table enables before any command.
const char* const kOnAtLoad[] = {"Print",  "Preview", "Output",  "SelectAll", "SelectNull",
                                 "Column", "Check",   "UnCheck", "Collect",   "Help"};

} // namespace

std::vector<ButtonDef> MonthToolbarButtons(bool classic) {
    std::vector<ButtonDef> out;
    for (const Row& r : kButtons) {
        const QString key = QString::fromLatin1(r.key);
        // BtnSep6 goes together with the page buttons. If it stayed, it and BtnSep7 would stand
        // side by side between Column and Collect.
        if (classic &&
            (key == QLatin1String("Output") || kPageKeys.contains(key) || key == QLatin1String("BtnSep6")))
            continue;
        if (!*r.caption) {
            out.push_back(ButtonDef::separatorKey(key));
            continue;
        }
        ButtonDef d = ButtonDef::standard(key); // the classic pictures of the shared buttons
        d.caption = QString::fromUtf8(r.caption);
        d.toolTip = QString::fromUtf8(r.tip);
        d.portalGroup = QString::fromLatin1(r.group);
        d.portalKey = QString::fromLatin1(r.portalKey);
        // The menu items use the same keys as m_on and applyTo(), which lets them be switched
        // apart from the Collect button itself.
        if (key == kCollectButton)
            d.menu = {{kCountItem, QStringLiteral("汇总")}, {kQueryItem, QStringLiteral("临时汇总")}};
        out.push_back(d);
    }
    return out;
}

// The keys have to be inserted before anything is switched on, because set() ignores a key the map
// does not hold. The closing reset() undoes nothing from kOnAtLoad: of those keys it touches only
// Check and UnCheck, and it turns both on.
MonthToolbarStates::MonthToolbarStates() {
    for (const Row& r : kButtons)
        if (*r.caption)
            m_on.insert(QString::fromLatin1(r.key).toLower(), false);
    m_on.insert(kCountItem.toLower(), false);
    m_on.insert(kQueryItem.toLower(), false);
    for (const char* k : kOnAtLoad)
        set(QString::fromLatin1(k), true);
    reset();
}

// Case does not matter, and an unknown key or a separator counts as off.
bool MonthToolbarStates::enabled(const QString& key) const {
    return m_on.value(key.toLower(), false);
}

// A key outside the map is dropped without notice, so a misspelt name has no effect and never
// shows up as a new state.
void MonthToolbarStates::set(const QString& key, bool on) {
    const QString k = key.toLower();
    if (m_on.contains(k))
        m_on[k] = on;
}

QStringList MonthToolbarStates::enabledKeys() const {
    QStringList keys;
    for (const Row& r : kButtons)
        if (*r.caption && enabled(QString::fromLatin1(r.key)))
            keys << QString::fromLatin1(r.key);
    for (const QString& item : {kCountItem, kQueryItem})
        if (enabled(item))
            keys << item;
    return keys;
}

// Print, Preview, Output, SelectAll, SelectNull, Column, Collect and Help keep their state here. A
// caller that needs one of them changed must set it itself afterwards.
void MonthToolbarStates::reset() {
    for (const char* k : {"Previous", "Next", "First", "Last", "Add", "Modify", "Cancel", "Save", "Replace"})
        set(QString::fromLatin1(k), false);
    set(kCountItem, false);
    set(kQueryItem, false);
    set(QStringLiteral("Check"), true);
    set(QStringLiteral("UnCheck"), true);
}

void MonthToolbarStates::enterEdit() {
    reset();
    set(QStringLiteral("Save"), true);
    set(QStringLiteral("Cancel"), true);
    // Must come after reset(), which turns Check on. With Check off, personsChanged() and
    // pageFilled() know that rows are being edited. Collect stays as it was, but both its menu
    // items are off.
    for (const char* k : {"Replace", "SelectNull", "SelectAll", "Column", "Count", "Query", "Print",
                          "Preview", "Check", "UnCheck"})
        set(QString::fromLatin1(k), false);
}

void MonthToolbarStates::leaveEdit(const host::PageButtonStates& pages) {
    reset();
    for (const char* k : {"Add", "Modify", "Check", "UnCheck", "Replace", "SelectNull", "SelectAll", "Column",
                          "Count", "Query", "Print", "Preview"})
        set(QString::fromLatin1(k), true);
    // Set last, since reset() has just cleared the four page buttons. Save and Cancel stay off
    // from that same reset().
    setPages(pages);
}

void MonthToolbarStates::personsChanged(bool rowClick) {
    // Check is off exactly while rows are edited.
    if (!enabled(QStringLiteral("Check")))
        return;
    for (const char* k : {"Add", "Modify", "Count", "Query"})
        set(QString::fromLatin1(k), true);
    // Without a row click Replace keeps its state; this method never turns a button off.
    if (rowClick)
        set(QStringLiteral("Replace"), true);
}

void MonthToolbarStates::departmentClicked() {
    // Read before reset(), which would turn Check on and so lose the mark of a running edit. Count
    // and Query take the same value: with Check off before the click, all three are off after it.
    const bool check = enabled(QStringLiteral("Check"));
    reset();
    set(QStringLiteral("Check"), check);
    set(QStringLiteral("UnCheck"), true);
    set(kCountItem, check);
    set(kQueryItem, check);
    set(QStringLiteral("Print"), true);
    set(QStringLiteral("Preview"), true);
}

// The page buttons follow the shown page even during an edit, while Add and Modify come on only in
// browse state, so paging does not offer a second edit.
void MonthToolbarStates::pageFilled(const host::PageButtonStates& pages) {
    setPages(pages);
    if (enabled(QStringLiteral("Check"))) {
        set(QStringLiteral("Add"), true);
        set(QStringLiteral("Modify"), true);
    }
}

void MonthToolbarStates::monthRowsSelected(bool any) {
    set(QStringLiteral("Replace"), any);
}

void MonthToolbarStates::setPages(const host::PageButtonStates& pages) {
    set(QStringLiteral("First"), pages.First);
    set(QStringLiteral("Previous"), pages.Previous);
    set(QStringLiteral("Next"), pages.Next);
    set(QStringLiteral("Last"), pages.Last);
}

// A key is enabled only if its state is on and off does not name it. The map is left alone, so a
// key dropped from off on a later call shows its own state again.
void MonthToolbarStates::applyTo(korva::platform::KeyedToolbar& toolbar, const QStringList& off) const {
    for (const Row& r : kButtons) {
        const QString key = QString::fromLatin1(r.key);
        if (*r.caption)
            toolbar.setButtonEnabled(key, enabled(key) && !off.contains(key, Qt::CaseInsensitive));
    }
    for (const QString& item : {kCountItem, kQueryItem})
        toolbar.setButtonMenuEnabled(kCollectButton, item,
                                   enabled(item) && !off.contains(item, Qt::CaseInsensitive));
}

// F9 counts whatever modifiers are held, and without a usable Output it falls through to the key
// map. F4 never reaches the key map. The Ctrl test looks at one bit, so Ctrl with Shift and F4
// closes as well.
MonthKeyRoute RouteMonthKey(int hostKey, int shift, bool outputUsable) {
    namespace K = korva::platform::HostKey;
    if (hostKey == K::F9 && outputUsable)
        return MonthKeyRoute::PressOutput;
    if (hostKey == K::F4)
        return (shift & CtrlMask) ? MonthKeyRoute::Close : MonthKeyRoute::Nothing;
    return MonthKeyRoute::KeyMap;
}

} // namespace korva::monthly
