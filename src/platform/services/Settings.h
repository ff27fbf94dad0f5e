#pragma once
#include <QString>
#include <QVariant>

namespace korva::platform {

// Registry and per-user values over QSettings ini files in one folder, which tests point at
// a temporary directory. Writable files of an account live in its data folder.
class Settings {
public:
    static void setBaseDir(const QString& dir); // empty: the default per-user location
    static QString baseDir();
    // The machine-wide registry: key path like "SOFTWARE\\QvSoft\\RQ\\V5.600\\Appearance".
    static bool readMachineValue(const QString& keyPath, const QString& name, QString* value);
    static void writeMachineValue(const QString& keyPath, const QString& name, const QString& value);
    static void removeMachineValue(const QString& keyPath, const QString& name);
    // Per-operator values (page sizes, column sets...).
    static QVariant GetRegEdit(const QString& key, const QString& name, const QVariant& def,
                               const QString& userId);
    static void SaveRegEdit(const QString& key, const QString& name, const QVariant& value,
                            const QString& userId);
    // The per-user data folder: setDataRoot's, else $KORVA_DATA_DIR, else the application's
    // data location. Account folders and the message log lie in it.
    static QString dataRoot();
    // Writable folder of an account's files (templates, logs, device lists).
    static QString dataFolder(const QString& accountId);
    static void setDataRoot(const QString& dir);
};

} // namespace korva::platform
