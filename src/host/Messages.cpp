/*
 * Shows message boxes and looks up language texts. A box goes through ShowMsg, which either shows
 * it at once or parks it in the thread's innermost BoxesAfterWrite, whose destructor passes it
 * outwards or shows it. The language objects are shared by the whole process, built for the first
 * text asked for and reused until ResetMultiLang.
 */
#include "Messages.h"
#include "LibraryState.h"
#include "platform/services/LangTexts.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ProgIdRegistry.h"

using namespace korva::platform;

namespace korva::host {

namespace {
struct LangState {
    bool taken = false;
    std::unique_ptr<clsStringTable> table;
    std::unique_ptr<clsResFormatter> formatter;
    std::unique_ptr<TResource> resource;
};
LangState& lang() {
    static LangState l;
    return l;
}
} // namespace

namespace {
// The innermost live scope of this thread. Each scope remembers the one before it, so scopes must
// end in the reverse order of their construction.
thread_local BoxesAfterWrite* t_keeping = nullptr;
} // namespace

BoxesAfterWrite::BoxesAfterWrite() : m_outer(t_keeping) {
    t_keeping = this;
}

BoxesAfterWrite::~BoxesAfterWrite() {
    // Restored before the loop: with this scope still current, ShowMsg would put the boxes back
    // into m_kept while the loop walks it.
    t_keeping = m_outer;
    for (Kept& k : m_kept) {
        if (m_outer)
            m_outer->m_kept.push_back(std::move(k));
        else
            ShowMsg(k.prompt, k.buttons, k.title, k.helpFile, k.helpContext);
    }
}

int ShowMsg(const QString& prompt, int buttons, const QString& title, const QString& helpFile, int helpContext) {
    // The low four bits choose the button set, 0 being OK alone: 64 from ShowInfo gives 0 and is
    // kept, while 4 (yes and no) needs a real answer.
    if (t_keeping && (buttons & 0xF) == 0) {
        t_keeping->m_kept.push_back({prompt, buttons, title, helpFile, helpContext});
        return MsgOk;
    }
    checkNothingHeld(prompt);
    // A new component for each box, as the host creates them.
    std::unique_ptr<IMessageBox> box = ProgIdRegistry::instance().create<IMessageBox>(QStringLiteral("ZNMsgBox.ZNMsgBox"));
    if (!box)
        box = std::make_unique<QtMessageBox>();
    return box->ShowMsgBox(prompt, buttons, title, helpFile, helpContext);
}

QString AppTitle() { return GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmDataImport.0017")); }

void ShowInfo(const QString& prompt) { ShowMsg(prompt, 64, AppTitle(), QString(), 0); }

void InitMultiLang() {
    LangState& l = lang();
    if (l.taken)
        return;
    // Texts follow the login's language; without a login the system's own language serves.
    const QString language = state().login ? state().login->LanguageId() : QStringLiteral("zh-CN");
    l.table = std::make_unique<clsStringTable>(language.isEmpty() ? QStringLiteral("zh-CN") : language);
    l.formatter = std::make_unique<clsResFormatter>(l.table.get());
    // Set last, so that an exception above leaves the next text to try again.
    l.taken = true;
}

void ResetMultiLang() {
    LangState& l = lang();
    l.taken = false;
    // The formatter was built on a plain pointer to the table, so it goes first.
    l.formatter.reset();
    l.table.reset();
}

QString GetResString(const QString& key) {
    if (!lang().taken)
        InitMultiLang();
    return lang().table->GetString(key);
}

QString FormatResString(const QString& key, int count, const QString& t1, const QString& t2, const QString& t3,
                        const QString& t4, const QString& t5) {
    if (!lang().taken)
        InitMultiLang();
    // A count outside 1..5 would make no argument array; keep it in range.
    count = std::clamp(count, 1, 5);
    LangState& l = lang();
    if (!l.resource)
        l.resource = std::make_unique<TResource>();
    const QString all[5] = {t1, t2, t3, t4, t5};
    QVariantList args;
    for (int k = 0; k < count; ++k)
        args << all[k];
    l.resource->resID = key;
    l.resource->Args = args;
    return l.formatter->Format(*l.resource);
}

} // namespace korva::host
