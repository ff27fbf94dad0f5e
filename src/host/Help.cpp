#include "Help.h"
#include "Messages.h"
#include "platform/services/HelpService.h"

namespace korva::host {

int ShowHelpTopic(QWidget* window, const QString& helpFile, int contextId) {
    using korva::platform::HelpService;
    const int shown = HelpService::HtmlHelp(window, helpFile, HelpService::HH_HELP_CONTEXT, contextId);
    // Help never does nothing: a missing help or a page that cannot be shown is told.
    if (shown == 0)
        ShowInfo(HelpService::topicPath(helpFile, contextId).isEmpty()
                     ? QStringLiteral("帮助没有安装，无法打开帮助主题！")
                     : QStringLiteral("无法打开帮助主题，请确认系统中有可以显示网页的程序！"));
    return shown;
}

} // namespace korva::host
