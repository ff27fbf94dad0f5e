#pragma once
#include "platform/controls/IGrid.h"
#include "platform/services/ProgIdRegistry.h"

class QWidget;

namespace korva::platform {

// The host public component's locate dialog: finds a row of a grid and makes it the current row.
inline constexpr char kFindPosProgId[] = "ZNPub.IPub";
class IFindPos : public IComponent {
public:
    virtual void FindPos(QWidget* form, IGrid& grid) = 0;
};

// Stand-in: asks for a text and moves to the next row (after the current one, wrapping) that
// holds it in any cell. A portal registers it under kFindPosProgId.
class FindPosStandIn : public IFindPos {
public:
    void FindPos(QWidget* form, IGrid& grid) override;
    // The search itself: the row found, 0 when none holds the text.
    static int findRow(const IGrid& grid, const QString& text, int fromRow);
};

} // namespace korva::platform
