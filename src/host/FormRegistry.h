#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

class QWidget;

namespace korva::host {

// Makes the library's forms by name ("tbmSetPeriod", "frmTMTypeSet", ...). A subsystem
// registers a factory for each of its forms, most simply through a static FormRegistrar
// in one of its .cpp files. A form nobody registered yet opens as a plain placeholder.
class FormRegistry {
public:
    using Factory = std::function<QWidget*()>;

    static FormRegistry& instance();
    void registerForm(const QString& formName, const QString& caption, Factory factory);
    void unregisterForm(const QString& formName);
    bool isRegistered(const QString& formName) const;
    QString caption(const QString& formName) const;
    // Every registered name, in lower case.
    QStringList formNames() const;

    // A new form, named formName; its caption the registered one, else defaultCaption.
    // A placeholder stands in for an unregistered form and gives openingRight back when it
    // goes, as the form itself would; for a modal form the placeholder is a dialog.
    QWidget* create(const QString& formName, const QString& defaultCaption, const QString& openingRight,
                    bool modal = false) const;

private:
    struct Entry {
        QString caption;
        Factory factory;
    };
    std::map<QString, Entry> m_forms; // keyed by lower-case name
};

// static const korva::host::FormRegistrar reg("tbmSetPeriod", "考勤期间设置", [] { return new tbmSetPeriod;
// });
struct FormRegistrar {
    FormRegistrar(const QString& formName, const QString& caption, FormRegistry::Factory factory) {
        FormRegistry::instance().registerForm(formName, caption, std::move(factory));
    }
};

} // namespace korva::host
