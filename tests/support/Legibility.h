#pragma once
#include <QStringList>

class QTableView;
class QWidget;

namespace korva::test {

// A date ("2026-12-05", "2026/12/05") or a code (letters, digits, '_', '-', '.', no blank).
bool isDateOrCode(const QString& text);

// Cells of the shown rows and columns whose text is wider than the room the view's item
// delegate leaves it (so it is painted cut, "2027-0…"), as "row,col 'text' needs N px of M".
// Only dates and codes unless every text is asked for.
QStringList cutCells(const QTableView& view, bool datesAndCodesOnly = true);

// Shown date boxes under root whose date does not fit their edit field (so it scrolls,
// "2026-12-(").
QStringList cutDateBoxes(const QWidget& root);

} // namespace korva::test
