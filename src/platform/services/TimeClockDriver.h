#pragma once
#include "platform/services/ProgIdRegistry.h"
#include <QDateTime>
#include <QString>
#include <vector>

namespace korva::platform {

// One device as the register row gives it to every call but the search.
struct DeviceAddress {
    bool serial = true; // true when the row has no IP address
    QString ip;
    qint16 port = 0;
    qint16 number = 0;
};

// A device found by the search.
struct DeviceRecord {
    int imachineno = 0;
    QString vMachineInfo;
    int iPort = 0;
    QString vIp;
};

// One swipe kept in a device.
struct CardSwipeRecord {
    QString PersonNum; // the card number
    QDateTime CardTime;
};

// A card user written to a device.
struct CardUserRecord {
    QString UserNum;
    QString PersonName;
    QString CardNum;
};

// A backup of what one card user enrolled, with the fields of hr_tm_tmdata in their order.
// nPassword is the device's verifier of the password, never the password itself.
struct FingerprintBackup {
    QString cpsn_num; // the card number
    int iMachineNO = 0;
    int iFingerprintNO = 0; // 10 marks a password
    QString bFingerprint;
    QString nPassword;
};

// A time-clock driver, created by the ProgID of the current device type for one command.
// errText carries the driver's error text out, blank on success.
class TimeClockDriver : public IComponent {
public:
    virtual bool SearchDevices(std::vector<DeviceRecord>& devices, bool searchSerial, int fromCom, int endCom,
                               const QString& fromIp, const QString& endIp, int fromNo, int endNo,
                               QString& errText) = 0;
    virtual bool ReadFingerprint(const DeviceAddress& device, const QString& card, FingerprintBackup& backup,
                                 QString& errText) = 0;
    // text carries the person's name in and the error text out.
    virtual bool WriteFingerprint(const DeviceAddress& device, const QString& card, const FingerprintBackup& backup,
                                  QString& text) = 0;
    virtual bool ReadSwipes(const DeviceAddress& device, std::vector<CardSwipeRecord>& records, QString& errText) = 0;
    virtual bool WriteCardUsers(const DeviceAddress& device, const std::vector<CardUserRecord>& users,
                                QString& errText) = 0;
    virtual void ClearSwipes(const DeviceAddress& device) = 0;
};

} // namespace korva::platform
