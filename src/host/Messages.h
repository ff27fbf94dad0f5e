#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace korva::host {

// Message boxes and language texts of the whole system.
int ShowMsg(const QString& prompt, int buttons, const QString& title, const QString& helpFile = QString(),
            int helpContext = 0);
void ShowInfo(const QString& prompt);

// A writer's messages wait here until its transaction has ended: a box open inside it would hold
// its locks while the clerk reads. While one lives on this thread, ShowMsg of an OK box keeps the
// box and answers OK; questions are not kept (a writer asks after its rollback). The kept boxes
// are shown in order at the end of the scope, or handed to an enclosing one. Declared before the
// writer's TransactionGuard, it outlives it.
class BoxesAfterWrite {
public:
    BoxesAfterWrite();
    ~BoxesAfterWrite();
    BoxesAfterWrite(const BoxesAfterWrite&) = delete;
    BoxesAfterWrite& operator=(const BoxesAfterWrite&) = delete;

private:
    friend int ShowMsg(const QString&, int, const QString&, const QString&, int);
    struct Kept {
        QString prompt;
        int buttons;
        QString title;
        QString helpFile;
        int helpContext;
    };
    std::vector<Kept> m_kept;
    BoxesAfterWrite* m_outer;
};
void InitMultiLang();
QString GetResString(const QString& key);
QString FormatResString(const QString& key, int count, const QString& t1 = QString(), const QString& t2 = QString(),
                        const QString& t3 = QString(), const QString& t4 = QString(), const QString& t5 = QString());
// Title of the system's boxes: "考勤休假管理".
QString AppTitle();
// Forgets the language objects, so the next text takes them from the current login.
void ResetMultiLang();

} // namespace korva::host
