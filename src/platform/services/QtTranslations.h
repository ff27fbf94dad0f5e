#pragma once
#include <QString>
#include <QStringList>

namespace korva::platform {

// Loads Qt's own Chinese texts (message-box buttons, print, preview and file dialogs) into the
// running application, once however many callers ask (the portal and the library it loads each
// ask). Folders empty: Qt's translation folder. Missing files leave the English texts without a
// word. True when the texts are loaded.
bool installQtTranslations(const QStringList& folders = {}, const QString& locale = QStringLiteral("zh_CN"));
// Takes them out again (tests of the fallback).
void removeQtTranslations();

} // namespace korva::platform
