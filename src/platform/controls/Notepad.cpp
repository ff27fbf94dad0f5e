#include "platform/controls/Notepad.h"
#include "platform/controls/WindowPlacement.h"
#include "platform/services/Edition.h"
#include "platform/services/Settings.h"
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace korva::platform {

namespace {
// Escape closes it as it closes every dialog; every change is kept as it is typed, so nothing is lost.
class NotepadWindow : public QWidget {
public:
    NotepadWindow() : QWidget(nullptr, Qt::Window) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(e);
    }
};
} // namespace

std::unique_ptr<INotepad> createNotepad() {
    if (auto n = ProgIdRegistry::instance().create<INotepad>(QStringLiteral("clsNotepad")))
        return n;
    return std::make_unique<BuiltinNotepad>();
}

BuiltinNotepad::~BuiltinNotepad() {
    if (m_window)
        m_window->deleteLater();
}

void BuiltinNotepad::Open(const QString& userId, const QString& dateText) {
    if (!m_window) {
        auto* w = new NotepadWindow();
        w->setObjectName(QStringLiteral("Notepad"));
        w->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(w);
        auto* edit = new QPlainTextEdit(w);
        edit->setObjectName(QStringLiteral("NotepadText"));
        layout->addWidget(edit);
        w->resize(420, 320);
        // Over the window it was opened from, not over that window's menus in a corner.
        placeOver(w, askingWindow());
        m_window = w;
    }
    auto* edit = m_window->findChild<QPlainTextEdit*>(QStringLiteral("NotepadText"));
    const QString key = QStringLiteral("Notepad");
    QObject::disconnect(m_save);
    edit->setPlainText(Settings::GetRegEdit(key, QStringLiteral("Text"), QString(), userId).toString());
    m_save = QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, key, userId]() {
        Settings::SaveRegEdit(key, QStringLiteral("Text"), edit->toPlainText(), userId);
    });
    // Named as the classic edition's menu names it.
    m_window->setWindowTitle((isClassic() ? QStringLiteral("记事簿 ") : QStringLiteral("记事本 ")) + dateText);
    m_window->show();
    m_window->raise();
}

} // namespace korva::platform
