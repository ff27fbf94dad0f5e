#pragma once
#include <QString>

namespace korva::host {

// Message boxes and language texts of the whole system.
int ShowMsg(const QString& prompt, int buttons, const QString& title, const QString& helpFile = QString(),
            int helpContext = 0);
void ShowInfo(const QString& prompt);
void InitMultiLang();
QString GetResString(const QString& key);
QString FormatResString(const QString& key, int count, const QString& t1 = QString(), const QString& t2 = QString(),
                        const QString& t3 = QString(), const QString& t4 = QString(), const QString& t5 = QString());
// Title of the system's boxes: "考勤休假管理".
QString AppTitle();
// Forgets the language objects, so the next text takes them from the current login.
void ResetMultiLang();

} // namespace korva::host
