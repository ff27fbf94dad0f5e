#pragma once
#include <QString>

class QLineEdit;

namespace korva::platform {

class DravikGrid;

// Caps an edit box at its column's length from the schema, so a clerk cannot type more than the
// column keeps; a column without a length leaves the box as it is. The length in use.
int limitToColumn(QLineEdit* edit, const QString& table, const QString& column);
// The same for the cells of one grid column.
int limitToColumn(DravikGrid* grid, int gridColumn, const QString& table, const QString& column);

} // namespace korva::platform
