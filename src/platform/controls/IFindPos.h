#pragma once
#include "platform/controls/IGrid.h"
#include "platform/services/ProgIdRegistry.h"
#include <functional>

class QWidget;

namespace korva::platform {

// A paged list behind a grid, for the locate dialog: the pages other than the one shown are read
// to be looked through, and the list shows the row found.
struct GridPages {
    int pageCount = 1;
    int currentPage = 1;
    // A page's rows into a grid of the list's columns (its fixed rows included), with the texts
    // the list's grid would show; false when the page could not be read (the search then ends
    // as Unread and the list tells why, once no wait cursor is shown).
    std::function<bool(int page, IGrid& into)> readPage;
    // Shows the page (when it is not the page shown) with the row as the current, selected row.
    std::function<void(int page, int row)> showFound;
};

enum class FindOutcome { Cancelled, Found, NotFound, Unread };

// The host public component's locate dialog: finds a row of a grid and makes it the current row.
inline constexpr char kFindPosProgId[] = "ZNPub.IPub";
class IFindPos : public IComponent {
public:
    virtual void FindPos(QWidget* form, IGrid& grid) = 0;
    // The same over a paged list: looks from the row after the current one to the end of the
    // list, then from its start, and hands the row found to the list.
    virtual FindOutcome FindPosInPages(QWidget* form, IGrid& grid, const GridPages& pages) = 0;
};

// Stand-in: asks for a text and moves to the next row (after the current one, wrapping) that
// holds it in any cell. A portal registers it under kFindPosProgId.
class FindPosStandIn : public IFindPos {
public:
    void FindPos(QWidget* form, IGrid& grid) override;
    FindOutcome FindPosInPages(QWidget* form, IGrid& grid, const GridPages& pages) override;
    // The search itself: the row found, 0 when none holds the text.
    static int findRow(const IGrid& grid, const QString& text, int fromRow);
};

} // namespace korva::platform
