#pragma once
#include "host/ListFormFrame.h"
#include "host/Paging.h"
#include <QMap>
#include <QStringList>
#include <vector>

namespace korva::platform {
class KeyedToolbar;
}

namespace korva::monthly {

// The items of the Collect drop-down: the chosen period, and a span of the clerk's choosing.
inline const QString kCollectButton = QStringLiteral("Collect");
inline const QString kCountItem = QStringLiteral("Count");
inline const QString kQueryItem = QStringLiteral("Query");

// The 27 buttons of the month results window, in order; the classic build has no Output and
// no page buttons (its Exit button the frame adds).
std::vector<host::ButtonDef> MonthToolbarButtons(bool classic);

// Which buttons of the month results window are on, without widgets: the state after load and
// the changes the window's events make. Collect's items go by their keys "Count" and "Query".
class MonthToolbarStates {
public:
    MonthToolbarStates(); // after load

    bool enabled(const QString& key) const;
    void set(const QString& key, bool on);
    QStringList enabledKeys() const; // in toolbar order, items last

    // The common base of every state change (SetToolbarState).
    void reset();
    // Adding or modifying begins.
    void enterEdit();
    // A save went through or Cancel was accepted.
    void leaveEdit(const host::PageButtonStates& pages);
    // In browse state (Check on): the person selection changed; a row click also enables Replace.
    void personsChanged(bool rowClick);
    // A department node was clicked.
    void departmentClicked();
    // A page of the month grid was shown.
    void pageFilled(const host::PageButtonStates& pages);
    // Month rows were selected (all) or the selection cleared.
    void monthRowsSelected(bool any);

    // Writes the states onto the toolbar; the keys in off stay disabled whatever the state says
    // (commands not there, Check and UnCheck of a year carried forward).
    void applyTo(korva::platform::KeyedToolbar& toolbar, const QStringList& off = {}) const;

private:
    void setPages(const host::PageButtonStates& pages);
    QMap<QString, bool> m_on; // lower-case keys
};

// Where a key of the window's hook goes.
enum class MonthKeyRoute {
    PressOutput, // F9 with Output usable
    Close,       // Ctrl+F4
    Nothing,     // F4 alone
    KeyMap,      // the shared key map; after F1 the person list takes the focus
};
MonthKeyRoute RouteMonthKey(int hostKey, int shift, bool outputUsable);

} // namespace korva::monthly
