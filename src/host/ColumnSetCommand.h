#pragma once
#include <QString>

class QWidget;

namespace korva::host {

// The Column command of the result screens: the operator's column-set dialog for a key, with
// the login's operator and language. 1 when the operator saved a new set, -1 when the window
// could not open (its failure told): the screen then has nothing new to show.
int ShowColumnSetDialog(const QString& columnKey, QWidget* parent = nullptr);

} // namespace korva::host
