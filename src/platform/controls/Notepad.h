#pragma once
#include "platform/services/ProgIdRegistry.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QWidget;

namespace korva::platform {

// The host's notepad component: told the database and user table, then opened for an
// operator and a day.
class INotepad : public IComponent {
public:
    virtual void SetDatabase(const QString& databaseName) = 0;
    virtual void SetUserTable(const QString& table) = 0;
    virtual void Open(const QString& userId, const QString& dateText) = 0;
};

// The registered "clsNotepad", else the built-in one.
std::unique_ptr<INotepad> createNotepad();

// Notes of an operator kept in the per-user settings, shown in a small window.
class BuiltinNotepad : public INotepad {
public:
    ~BuiltinNotepad() override;
    void SetDatabase(const QString& databaseName) override { m_database = databaseName; }
    void SetUserTable(const QString& table) override { m_userTable = table; }
    void Open(const QString& userId, const QString& dateText) override;

private:
    QString m_database, m_userTable;
    QPointer<QWidget> m_window;
    QMetaObject::Connection m_save;
};

} // namespace korva::platform
