/*
 * Makes a form from its name without the caller knowing its class. Factories are kept under the
 * lower-case name, and create runs the matching one or builds a placeholder. The opening right is
 * handed only to a placeholder, which gives it back when destroyed; a registered form has to do
 * that itself. The caller takes charge of the returned widget, which gets no parent here.
 */
#include "FormRegistry.h"
#include "Rights.h"
#include "platform/controls/WaitCursor.h"
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace korva::host {

namespace {

void fillPlaceholder(QWidget* w, const QString& formName, const QString& caption) {
    w->setObjectName(formName);
    w->setWindowTitle(caption);
    w->setProperty("korvaPlaceholder", true);
    auto* layout = new QVBoxLayout(w);
    auto* title = new QLabel(caption, w);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel(formName, w);
    name->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(name);
    layout->addStretch();
    w->resize(640, 420);
}

// Stands in for a form whose subsystem is not built yet; like the form, it gives its
// opening right back when it goes.
class PlaceholderForm : public QWidget {
public:
    PlaceholderForm(const QString& formName, const QString& caption, const QString& right) : m_right(right) {
        fillPlaceholder(this, formName, caption);
    }
    ~PlaceholderForm() override {
        // An empty right means there is nothing to give back.
        if (!m_right.isEmpty())
            CheckRight(m_right, 0);
    }

private:
    QString m_right;
};

class PlaceholderDialog : public QDialog {
public:
    PlaceholderDialog(const QString& formName, const QString& caption, const QString& right)
        : m_right(right) {
        fillPlaceholder(this, formName, caption);
    }
    ~PlaceholderDialog() override {
        if (!m_right.isEmpty())
            CheckRight(m_right, 0);
    }

private:
    QString m_right;
};

} // namespace

FormRegistry& FormRegistry::instance() {
    // Built at first use, so static registrars in other source files can call it whatever order
    // those files are initialised in.
    static FormRegistry r;
    return r;
}

void FormRegistry::registerForm(const QString& formName, const QString& caption, Factory factory) {
    // A later registration under the same name, whatever its case, replaces the earlier one.
    m_forms[formName.toLower()] = Entry{caption, std::move(factory)};
}

void FormRegistry::unregisterForm(const QString& formName) {
    m_forms.erase(formName.toLower());
}

bool FormRegistry::isRegistered(const QString& formName) const {
    auto it = m_forms.find(formName.toLower());
    // An entry with an empty factory counts as unregistered, although caption still answers for
    // it.
    return it != m_forms.end() && it->second.factory;
}

QString FormRegistry::caption(const QString& formName) const {
    auto it = m_forms.find(formName.toLower());
    return it == m_forms.end() ? QString() : it->second.caption;
}

QStringList FormRegistry::formNames() const {
    QStringList names;
    for (const auto& [name, entry] : m_forms)
        if (entry.factory)
            names << name;
    return names;
}

QWidget* FormRegistry::create(const QString& formName, const QString& defaultCaption,
                              const QString& openingRight, bool modal) const {
    auto it = m_forms.find(formName.toLower());
    if (it == m_forms.end() || !it->second.factory) {
        // modal only picks the kind of placeholder; a registered form comes as its factory made
        // it.
        if (modal)
            return new PlaceholderDialog(formName, defaultCaption, openingRight);
        return new PlaceholderForm(formName, defaultCaption, openingRight);
    }
    QWidget* form = nullptr;
    {
        // A form reads as it is made, and those reads may wait for another user's write.
        const platform::WaitCursor waiting;
        form = it->second.factory();
    }
    // A null from the factory is passed on, with no placeholder in its place, so callers must test
    // for it.
    if (!form)
        return nullptr;
    if (form->objectName().isEmpty())
        form->setObjectName(formName);
    // The form's own title wins, then the registered caption, then defaultCaption.
    if (form->windowTitle().isEmpty())
        form->setWindowTitle(it->second.caption.isEmpty() ? defaultCaption : it->second.caption);
    return form;
}

} // namespace korva::host
