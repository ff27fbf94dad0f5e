#pragma once
#include "platform/services/TimeClockDriver.h"
#include "timeclock/DeviceOperations.h"
#include <vector>

namespace korva::platform {
class Connection;
}

// The device register's writes and its merge of found devices, without widgets.
namespace korva::timeclock {

// Adds the found devices whose machine number no row holds yet, in the driver's order; returns
// how many were added.
int AddUnlistedMachines(std::vector<MachineRow>& rows, const std::vector<korva::platform::DeviceRecord>& found);

struct RegisterWrite {
    bool ok = false;
    int badRow = -1; // index of a row whose machine number or port is no whole number
    QString error;   // the database's text, for the developer
};

// Every row replaces the stored row of its machine number, in one transaction.
RegisterWrite SaveMachineRows(korva::platform::Connection& conn, const std::vector<MachineRow>& rows);
// Deletes the marked rows' machines, in one transaction.
RegisterWrite DeleteMarkedMachines(korva::platform::Connection& conn, const std::vector<MachineRow>& rows);

} // namespace korva::timeclock
