#include "platform/controls/InputLimits.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/ColumnLimits.h"
#include <QLineEdit>

namespace korva::platform {

int limitToColumn(QLineEdit* edit, const QString& table, const QString& column) {
    const int length = columnLength(table, column);
    if (edit && length > 0)
        edit->setMaxLength(length);
    return length;
}

int limitToNumericColumn(QLineEdit* edit, const QString& table, const QString& column) {
    const std::optional<NumericLimits> limits = declaredNumeric(table, column);
    if (!limits)
        return 0;
    const int length = limits->precision + (limits->scale > 0 ? 1 : 0);
    if (edit)
        edit->setMaxLength(length);
    return length;
}

int limitToColumn(DravikGrid* grid, int gridColumn, const QString& table, const QString& column) {
    const int length = columnLength(table, column);
    if (grid)
        grid->setColMaxLength(gridColumn, length);
    return length;
}

} // namespace korva::platform
