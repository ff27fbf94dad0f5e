#pragma once
#include "platform/services/TimeClockDriver.h"
#include <QString>
#include <memory>
#include <vector>

// The device type catalogue machine.xml in the account's data folder. Its elements and
// attributes are read by position only: each child of the document element is a type with the
// attributes key, name and current flag, and the child elements driver ProgID and kind.
namespace korva::timeclock {

struct DeviceType {
    QString key;
    QString name;
    QString flag;   // "true" (after trimming, case-sensitive) marks the current type
    QString progId; // trimmed
    QString kind;   // trimmed: "figure", "card" or anything else
    bool current() const { return flag.trimmed() == QLatin1String("true"); }
};

struct DeviceTypeCatalogue {
    enum Status { Ok, Missing, Unreadable };
    Status status = Missing;
    // The types in catalogue order; of an unreadable file, those read before the fault.
    std::vector<DeviceType> types;

    static DeviceTypeCatalogue read(const QString& path);
    // The current type: the first marked "true"; null when none is.
    const DeviceType* current() const;
    // The dialog's choice: the last marked "true", -1 when none is.
    int lastCurrentIndex() const;
    QString currentProgId() const;
    // Lower case; empty when no kind is set up.
    QString currentKind() const;
};

// machine.xml in the account's data folder.
QString MachineXmlPath();
// The current device kind of the catalogue at path ("figure", "card", or empty).
QString CurrentDeviceKind(const QString& path);

// Marks the type with this key current and every other one not, keeping everything else of the
// file (attribute order included). False when the file cannot be read or written.
bool SelectMachineType(const QString& path, const QString& key);

// The driver of the catalogue's current type.
struct DriverLookup {
    enum Status { Ok, NoDriver, NotRegistered };
    Status status = NoDriver; // NoDriver: no catalogue, no current type or no ProgID
    QString progId;
    std::unique_ptr<korva::platform::TimeClockDriver> driver;
};
DriverLookup CreateCurrentDriver(const QString& path);
std::unique_ptr<korva::platform::TimeClockDriver> CreateDriver(const QString& progId);

// The simulated clocks' folder: "simclock" in the account's data folder.
QString SimClockRoot();

} // namespace korva::timeclock
