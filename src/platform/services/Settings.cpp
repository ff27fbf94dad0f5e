/*
 * Keeps registry-style and per-operator values in two ini files of one folder and works out where
 * an account's writable files go. Each read or write opens its own QSettings on the path that
 * baseDir gives at that moment, so setBaseDir takes effect from the next call. baseDir and
 * dataRoot search in the same order: the value set in code, the environment variable, Qt's
 * standard location, then a fixed folder under the home directory.
 */
#include "platform/services/Settings.h"
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace korva::platform {

namespace {
// The static inside the function is built on first use, so it is ready even for a caller that runs
// during static initialisation.
QString& baseDirRef() {
    static QString d;
    return d;
}
QString& dataRootRef() {
    static QString d;
    return d;
}
// QSettings parts its groups with '/', while callers pass registry paths: "SOFTWARE\QvSoft"
// becomes "SOFTWARE/QvSoft".
QString groupOf(QString keyPath) {
    keyPath.replace('\\', '/');
    return keyPath;
}
} // namespace

void Settings::setBaseDir(const QString& dir) { baseDirRef() = dir; }

QString Settings::baseDir() {
    if (!baseDirRef().isEmpty())
        return baseDirRef();
    const QString env = qEnvironmentVariable("KORVA_SETTINGS_DIR");
    if (!env.isEmpty())
        return env;
    QString d = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (d.isEmpty())
        d = QDir::homePath() + QStringLiteral("/.config/korva");
    return d;
}


// A missing entry leaves *value untouched, and a null pointer makes the call a plain test for
// existence.
bool Settings::readMachineValue(const QString& keyPath, const QString& name, QString* value) {
    QSettings s(baseDir() + QStringLiteral("/registry.ini"), QSettings::IniFormat);
    const QString k = groupOf(keyPath) + '/' + name;
    if (!s.contains(k))
        return false;
    if (value)
        *value = s.value(k).toString();
    return true;
}

void Settings::writeMachineValue(const QString& keyPath, const QString& name, const QString& value) {
    QSettings s(baseDir() + QStringLiteral("/registry.ini"), QSettings::IniFormat);
    s.setValue(groupOf(keyPath) + '/' + name, value);
}

void Settings::removeMachineValue(const QString& keyPath, const QString& name) {
    QSettings s(baseDir() + QStringLiteral("/registry.ini"), QSettings::IniFormat);
    s.remove(groupOf(keyPath) + '/' + name);
}

QVariant Settings::GetRegEdit(const QString& key, const QString& name, const QVariant& def,
                              const QString& userId) {
    QSettings s(baseDir() + QStringLiteral("/user.ini"), QSettings::IniFormat);
    // Must build the same path as SaveRegEdit. User 7, key Grid and name Width give
    // "7/Grid/Width"; an empty user is kept under "_".
    return s.value(QStringLiteral("%1/%2/%3").arg(userId.isEmpty() ? QStringLiteral("_") : userId, key, name),
                   def);
}

void Settings::SaveRegEdit(const QString& key, const QString& name, const QVariant& value,
                           const QString& userId) {
    QSettings s(baseDir() + QStringLiteral("/user.ini"), QSettings::IniFormat);
    s.setValue(QStringLiteral("%1/%2/%3").arg(userId.isEmpty() ? QStringLiteral("_") : userId, key, name), value);
    s.sync();
}

void Settings::setDataRoot(const QString& dir) { dataRootRef() = dir; }

QString Settings::dataRoot() {
    QString root = dataRootRef();
    if (root.isEmpty())
        root = qEnvironmentVariable("KORVA_DATA_DIR");
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (root.isEmpty())
        root = QDir::homePath() + QStringLiteral("/.local/share/korva");
    return root;
}

QString Settings::dataFolder(const QString& accountId) {
    const QString root = dataRoot();
    // Login takes digits only; anything else never names a folder outside the root.
    QString id = accountId.isEmpty() ? QStringLiteral("000") : accountId;
    // Each other character becomes one '_', so "1/../2" turns into "1____2" and stays a single
    // folder name.
    for (QChar& c : id)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            c = QLatin1Char('_');
    const QString d = root + QStringLiteral("/account_") + id;
    // The result is not checked: the path is returned even if the folder could not be made, and
    // the caller meets the failure on opening a file there.
    QDir().mkpath(d);
    return d;
}

} // namespace korva::platform
