#pragma once
#include <QString>

namespace korva::host {

// An editable grid column: its field name (an item code) and its index in the grid.
struct clsField {
    QString strFieldName;
    qint16 intFieldIndex = 0;
};

} // namespace korva::host
