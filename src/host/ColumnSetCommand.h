#pragma once
#include <QString>

class QWidget;

namespace korva::host {

// The Column command of the result screens: the operator's column-set dialog for a key, with
// the login's operator and language. 1 when the operator saved a new set.
int ShowColumnSetDialog(const QString& columnKey, QWidget* parent = nullptr);

} // namespace korva::host
