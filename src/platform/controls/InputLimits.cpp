/*
 * Looks up a column's length in the schema and hands it to an edit box or a grid column as the
 * longest input.
 */
#include "platform/controls/InputLimits.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/ColumnLimits.h"
#include <QLineEdit>

namespace korva::platform {

int limitToColumn(QLineEdit* edit, const QString& table, const QString& column) {
    // Looked up even without an edit box, so the caller still gets the length.
    const int length = columnLength(table, column);
    if (edit && length > 0)
        edit->setMaxLength(length);
    return length;
}

int limitToColumn(DravikGrid* grid, int gridColumn, const QString& table, const QString& column) {
    const int length = columnLength(table, column);
    // Passed on whatever it is, 0 included.
    if (grid)
        grid->setColMaxLength(gridColumn, length);
    return length;
}

} // namespace korva::platform
