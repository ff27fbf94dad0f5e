#pragma once
#include "platform/services/TimeClockDriver.h"
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace korva::platform {
class Connection;
}

// The device register's rows and the driver operations run on chosen devices: swipe download,
// card writing, fingerprint and password backup and restore. No widgets: the dialog and the
// tests call these; messages go through the host's information box as the run goes.
namespace korva::timeclock {

// One row of hr_tm_machine as text, trimmed (a null as empty).
struct MachineRow {
    QString mark; // "Y" or empty
    QString imachineno;
    QString vDescription;
    QString iCom;
    QString vLinkType;
    bool marked() const { return !mark.trimmed().isEmpty(); }
};

// The register's rows in machine-number order; empty when the read fails.
std::vector<MachineRow> ReadMachineRows(korva::platform::Connection& conn);
// A whole number that fits 16 bits, after trimming.
bool ParseWhole16(const QString& text, qint16& value);
// The address a row gives every driver call: serial when it has no IP address. Nothing when the
// port or the machine number is no whole number.
std::optional<korva::platform::DeviceAddress> DeviceAddressOf(const MachineRow& row);

// A person the operations act for.
struct DevicePerson {
    QString code;
    QString name;
    QString card; // trimmed; empty when the person has none
};

// The persons of the host tool's dictionary: each key "code$name$card" (parts trimmed), or a bare
// card number whose holder is found by the card. Keys in their order.
std::vector<DevicePerson> PersonsFromKeys(korva::platform::Connection& conn, const QStringList& keys);

struct DownloadReport {
    qint64 inserted = 0;    // raw swipes stored
    qint64 rejected = 0;    // unknown cards and sealed swipes, logged
    int devicesCleared = 0;
    QStringList keptDevices; // machine numbers whose swipes stay in the device
    bool failed = false;     // a database failure ended the run
    QString logPath;
};

class DeviceOperations {
public:
    DeviceOperations(korva::platform::Connection& conn, korva::platform::TimeClockDriver& driver,
                     std::vector<korva::platform::DeviceAddress> devices);

    // State 3: each device's swipes stored in one transaction as the file import stores them; the
    // device is cleared only when it was read, its rows committed and none rejected. progress
    // gets the step under way (the device read or stored) and the share of the whole run done:
    // before each device, while its swipes are checked and written, and 1 at the end.
    DownloadReport DownloadSwipes(const QString& logFolder, const QDateTime& serverTime = {},
                                  const std::function<void(const QString& step, double done)>& progress = {});
    // State 4: the persons' cards written to every device; false when nothing could be written.
    bool WriteCardsToDevices(const std::vector<DevicePerson>& persons);
    // State 2: from the first device only; shown(index, text) after each stored backup.
    bool BackupFingerprints(const std::vector<DevicePerson>& persons,
                            const std::function<void(int index, const QString& text)>& shown = {});
    // State 1: each person's stored backup to every device.
    bool RestoreFingerprints(const std::vector<DevicePerson>& persons);

    // The error text of the last driver call.
    const QString& errText() const { return m_errText; }

private:
    korva::platform::Connection& m_conn;
    korva::platform::TimeClockDriver& m_driver;
    std::vector<korva::platform::DeviceAddress> m_devices;
    QString m_errText;
};

// The staff register's backup column text of a stored backup: "指纹" or "密码".
QString BackupKindText(const QString& password);

} // namespace korva::timeclock
