/*
 * Turns a help file name and a topic number into an HTML page on disk and opens it with the
 * desktop's handler, unless an installed opener takes over that last step.
 */
#include "platform/services/HelpService.h"
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace korva::platform {

namespace {
HelpService::Opener& opener() {
    static HelpService::Opener o;
    return o;
}
} // namespace

void HelpService::setOpener(Opener o) { opener() = std::move(o); }

QString HelpService::topicPath(const QString& helpFile, int contextId) {
    QString file = helpFile;
    // Backslashes are no separators to QFileInfo outside Windows, so the folder would be lost.
    file.replace('\\', '/');
    if (file.trimmed().isEmpty())
        return {};
    const QFileInfo info(file);
    // With contextId 12, /a/HR.chm tries /a/HR/12.html, then 12.htm, then index.html.
    const QString folder = info.absolutePath() + '/' + info.completeBaseName() + '/';
    for (const QString& name : {QString::number(contextId) + QStringLiteral(".html"),
                                QString::number(contextId) + QStringLiteral(".htm"), QStringLiteral("index.html")}) {
        if (contextId == 0 && !name.startsWith(QStringLiteral("index")))
            continue;
        if (QFileInfo::exists(folder + name))
            return folder + name;
    }
    return {};
}

int HelpService::HtmlHelp(QWidget*, const QString& helpFile, int command, int contextId) {
    if (command != HH_HELP_CONTEXT)
        return 0;
    const QString page = topicPath(helpFile, contextId);
    // The opener runs even when page is empty, and its result is returned unchanged.
    if (opener())
        return opener()(helpFile, contextId, page);
    if (page.isEmpty())
        return 0;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(page)) ? 1 : 0;
}

} // namespace korva::platform
