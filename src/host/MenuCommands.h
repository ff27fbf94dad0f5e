#pragma once
#include <QString>

namespace korva::host {

// Runs a menu command by its id (case-insensitive); unknown ids do nothing.
void CallExec(const QString& menuId);

} // namespace korva::host
