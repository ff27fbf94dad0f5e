#pragma once
#include "platform/services/TimeClockDriver.h"
#include <QString>

namespace korva::platform {

// The simulated time clock "KORVA.SimClock": stands in for the vendors' drivers in tests and in
// the demo. Each device is a folder <root>/<port or IP>/<number>/ holding
//   device.txt     the description (first line) and, for a network device, its port (second line);
//   swipes.txt     one swipe a line, "card yyyy-MM-dd HH:mm:ss";
//   users.txt      the card users written, "user<TAB>name<TAB>card";
//   enrol/<card>.txt  what the card user enrolled: "finger=N", "password=<verifier>", "data=<base64>"
//                  (and "card=" when the device answers for another card);
//   fault.txt      "<operation> <text>" lines: that operation fails with the text.
// A fault.txt in the root fails the search. Passwords are kept only as salted verifiers, on the
// device and in backups alike; a write that carries anything else is refused.
class SimClock : public TimeClockDriver {
public:
    static inline const QString ProgId = QStringLiteral("KORVA.SimClock");

    explicit SimClock(QString root) : m_root(std::move(root)) {}
    const QString& root() const { return m_root; }

    bool SearchDevices(std::vector<DeviceRecord>& devices, bool searchSerial, int fromCom, int endCom,
                       const QString& fromIp, const QString& endIp, int fromNo, int endNo,
                       QString& errText) override;
    bool ReadFingerprint(const DeviceAddress& device, const QString& card, FingerprintBackup& backup,
                         QString& errText) override;
    bool WriteFingerprint(const DeviceAddress& device, const QString& card, const FingerprintBackup& backup,
                          QString& text) override;
    bool ReadSwipes(const DeviceAddress& device, std::vector<CardSwipeRecord>& records, QString& errText) override;
    bool WriteCardUsers(const DeviceAddress& device, const std::vector<CardUserRecord>& users,
                        QString& errText) override;
    void ClearSwipes(const DeviceAddress& device) override;

    // Setting devices up (the demo and tests); false when the address or a value is refused.
    bool addDevice(const DeviceAddress& device, const QString& description, QString* error = nullptr);
    bool addSwipes(const DeviceAddress& device, const std::vector<CardSwipeRecord>& swipes, QString* error = nullptr);
    // Enrols a card user: a finger (with its data) or, with finger 10, a password typed on the device.
    bool enrol(const DeviceAddress& device, const QString& card, int finger, const QString& password,
               const QByteArray& fingerprint, QString* error = nullptr);
    bool setFault(const DeviceAddress& device, const QString& operation, const QString& text);
    QString deviceFolder(const DeviceAddress& device) const; // empty for a refused address
    // The card users a device holds, in the order written.
    std::vector<CardUserRecord> cardUsers(const DeviceAddress& device) const;

    // Salted, stretched verifier of a password, and its check.
    static QString passwordVerifier(const QString& password);
    static bool isVerifier(const QString& text);
    static bool checkPassword(const QString& verifier, const QString& password);

private:
    QString faultOf(const QString& folder, const QString& operation) const;
    QString openDevice(const DeviceAddress& device, QString& errText) const;
    QString m_root;
};

} // namespace korva::platform
