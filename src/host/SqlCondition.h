#pragma once
#include <QString>
#include <QVariantList>

namespace korva::host {

// A piece of a WHERE clause with its '?' placeholders and the values they take, in order.
// Callers splice the text and append the values to their own parameter list.
struct SqlCondition {
    QString text;
    QVariantList params;
};

} // namespace korva::host
