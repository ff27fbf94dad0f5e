/*
 * Shares a grid's width equally among a run of its columns. EqualColWidth does the arithmetic and
 * AdjustColWidth applies it, checking first so that a failure touches no column.
 */
#include "ColumnWidths.h"
#include "Messages.h"
#include "platform/controls/IGrid.h"
#include <cmath>
#include <limits>

namespace korva::host {

std::optional<int> EqualColWidth(int gridWidth, int cols, int first, int trailing) {
    const int shared = cols - first - trailing;
    if (shared <= 0)
        return std::nullopt;
    // nearbyint rounds halves to even in the default rounding mode.
    const double w = std::nearbyint((static_cast<double>(gridWidth) - 70) / shared);
    if (w > std::numeric_limits<qint16>::max() || w < std::numeric_limits<qint16>::min())
        return std::nullopt;
    // A width of 9070 with 6 columns, first 1 and trailing 1 gives 9000 / 4 = 2250; a width of
    // 3070 gives 750, raised to 1000.
    return std::max(1000, static_cast<int>(w));
}

bool AdjustColWidth(korva::platform::IGrid& grid, int gridWidth, int first, int trailing) {
    const std::optional<int> w = EqualColWidth(gridWidth, grid.Cols(), first, trailing);
    if (!w || first < 0) {
        ShowInfo(QStringLiteral("调整列表宽度过程发生错误"));
        return false;
    }
    for (int c = first; c < grid.Cols() - trailing; ++c)
        grid.setColWidth(c, *w);
    return true;
}

} // namespace korva::host
