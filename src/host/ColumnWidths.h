#pragma once
#include <optional>

namespace korva::platform {
class IGrid;
}

namespace korva::host {

// The width the shared columns of a list get: (gridWidth - 70) / (cols - first - trailing) twips,
// halves rounded to even, at least 1000. Nothing when no column shares the width or the width
// does not fit a 16-bit whole number.
std::optional<int> EqualColWidth(int gridWidth, int cols, int first, int trailing);

// Gives the columns from first to (column count - trailing - 1) of the grid that equal width,
// gridWidth being the grid's width in twips; the other columns keep theirs. A failure shows
// "调整列表宽度过程发生错误", changes nothing and answers false.
bool AdjustColWidth(korva::platform::IGrid& grid, int gridWidth, int first, int trailing);

} // namespace korva::host
