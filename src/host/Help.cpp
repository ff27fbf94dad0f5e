#include "Help.h"
#include "platform/services/HelpService.h"

namespace korva::host {

int ShowHelpTopic(QWidget* window, const QString& helpFile, int contextId) {
    return korva::platform::HelpService::HtmlHelp(window, helpFile, korva::platform::HelpService::HH_HELP_CONTEXT,
                                                  contextId);
}

} // namespace korva::host
