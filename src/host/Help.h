#pragma once
#include <QString>

class QWidget;

namespace korva::host {

// Opens the help topic of a context id for a window; the result of the help call.
int ShowHelpTopic(QWidget* window, const QString& helpFile, int contextId);

} // namespace korva::host
