/*
 * Runs the clock driver against the chosen devices and moves data between them and the database:
 * swipes and fingerprint backups come in, cards and stored backups go out. Register rows become
 * device addresses and the host's keys become persons, which the operations then take. The driver
 * calls share one error text, so it speaks for the latest call only. Database failures end an
 * operation, while a fault with one person or device is mostly reported and passed over.
 */
#include "timeclock/DeviceOperations.h"
#include "procedures/ComputeScope.h"
#include "host/Messages.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"
#include "timeclock/SwipeIntake.h"
#include "timeclock/SwipeLine.h"
#include <algorithm>

using korva::host::FormatResString;
using korva::host::GetResString;
using korva::host::ShowInfo;
using korva::platform::CardSwipeRecord;
using korva::platform::CardUserRecord;
using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::DeviceAddress;
using korva::platform::FingerprintBackup;
using korva::platform::TransactionGuard;

namespace korva::timeclock {

namespace {
QString res(const char* n) { return GetResString(QStringLiteral("ZN.HR.TM.KORVA.frmFigureBack.") + QLatin1String(n)); }
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// A null that still carries the text type, for binding an SQL NULL to a text column.
const QVariant kNullText{QMetaType::fromType<QString>()};
// Swipes checked between two reports of the download's progress (a power of two).
constexpr size_t kDownloadTellRows = 4096;

QString cell(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }
} // namespace

// An empty result stands for an empty register as well as a failed read: rows gathered before an
// error are dropped, so a caller never works with part of the register. The mark is left empty.
std::vector<MachineRow> ReadMachineRows(Connection& conn) {
    std::vector<MachineRow> rows;
    try {
        const auto rs = conn.query(QStringLiteral(
            "SELECT imachineno, vDescription, iCom, vLinkType FROM hr_tm_machine ORDER BY imachineno"));
        for (const QVariantList& r : rs.rows())
            rows.push_back({QString(), cell(r.value(0)), cell(r.value(1)), cell(r.value(2)), cell(r.value(3))});
    } catch (const DbError&) {
        rows.clear();
    }
    return rows;
}

// The text is read as an int first, so 40000 is parsed and then refused instead of wrapping to a
// negative number. On failure value keeps what it held.
bool ParseWhole16(const QString& text, qint16& value) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < -32768 || v > 32767)
        return false;
    value = static_cast<qint16>(v);
    return true;
}

// A row without link type is serial and must have a port: an empty iCom there gives nothing. With
// a link type, an empty iCom gives port 0, but a text such as "abc" is still refused.
std::optional<DeviceAddress> DeviceAddressOf(const MachineRow& row) {
    DeviceAddress a;
    a.ip = row.vLinkType.trimmed();
    a.serial = a.ip.isEmpty();
    // A network device may stand without a port.
    if (row.iCom.trimmed().isEmpty() && !a.serial)
        a.port = 0;
    else if (!ParseWhole16(row.iCom, a.port))
        return std::nullopt;
    if (!ParseWhole16(row.imachineno, a.number))
        return std::nullopt;
    return a;
}

// Parts after the third are ignored. A key with a single '$' has only two parts, so the whole key
// is looked up as a card number. A DbError is not caught here and reaches the caller.
std::vector<DevicePerson> PersonsFromKeys(Connection& conn, const QStringList& keys) {
    std::vector<DevicePerson> persons;
    for (const QString& key : keys) {
        const QStringList parts = key.split(QLatin1Char('$'));
        if (parts.size() >= 3) {
            // The code is a key, as stored; the name and the card are trimmed.
            persons.push_back({parts[0], parts[1].trimmed(), parts[2].trimmed()});
            continue;
        }
        DevicePerson p;
        // The card doubles as the code until a holder is found; without one the person stays in
        // the list with an empty name. If several persons hold the card, the lowest code wins.
        p.card = key.trimmed();
        p.code = p.card;
        const auto rs = conn.query(QStringLiteral("SELECT cPsn_Num, cPsn_Name FROM hr_hi_person WHERE vCardNo = ? "
                                                  "ORDER BY cPsn_Num LIMIT 1"),
                                   {p.card});
        if (rs.RecordCount() > 0) {
            p.code = rs.at(0, 0).toString(); // a key, as stored
            p.name = cell(rs.at(0, 1));
        }
        persons.push_back(p);
    }
    return persons;
}

QString BackupKindText(const QString& password) { return password.trimmed().isEmpty() ? res("022") : res("023"); }

DeviceOperations::DeviceOperations(Connection& conn, korva::platform::TimeClockDriver& driver,
                                   std::vector<DeviceAddress> devices)
    : m_conn(conn), m_driver(driver), m_devices(std::move(devices)) {}

// Each device goes through read, check, write and clear in that order, so its swipes leave it only
// after they are stored. A failed read keeps that device and moves on to the next. A database
// failure ends the loop: results of earlier devices stay in the report, and the failing device and
// those after it appear neither as cleared nor as kept.
DownloadReport DeviceOperations::DownloadSwipes(const QString& logFolder, const QDateTime& serverTime,
                                                const std::function<void(const QString&, double)>& progress) {
    DownloadReport report;
    const double devices = static_cast<double>(std::max<size_t>(1, m_devices.size()));
    for (size_t k = 0; k < m_devices.size(); ++k) {
        const DeviceAddress& device = m_devices[k];
        // Of a device's share: the driver's read a fifth, checking the swipes a fifth, the write the rest.
        const auto tell = [&](const char* step, double share) {
            // The share of one device is scaled to the whole run: the second of four devices at
            // share 0.4 reports (1 + 0.4) / 4 = 0.35.
            if (progress)
                progress(FormatResString(QStringLiteral("ZN.HR.TM.KORVA.frmFigureBack.") + QLatin1String(step), 3,
                                         QString::number(device.number), QString::number(k + 1),
                                         QString::number(m_devices.size())),
                         (static_cast<double>(k) + std::clamp(share, 0.0, 1.0)) / devices);
        };
        tell("027", 0);
        std::vector<CardSwipeRecord> records;
        const bool read = m_driver.ReadSwipes(device, records, m_errText);
        if (!read) {
            report.keptDevices << QString::number(device.number);
            continue;
        }
        // With nothing to store, the device is cleared without opening an intake, and so without a
        // log.
        if (records.empty()) {
            m_driver.ClearSwipes(device);
            ++report.devicesCleared;
            continue;
        }
        // Result and intake are made anew for each device, so its rejections alone decide whether
        // it is cleared. The result is declared first because the intake goes on filling it and
        // must not outlive it.
        ImportResult r;
        SwipeIntake intake(m_conn, r);
        // A false return has two meanings, told apart by the outcome: without attendance persons
        // only this device is passed over, otherwise the run ends.
        if (!intake.prepare(serverTime)) {
            if (r.outcome == ImportResult::NoAttendancePersons) {
                // Nobody could hold a card: every swipe stays in the device.
                report.rejected += static_cast<qint64>(records.size());
                report.keptDevices << QString::number(device.number);
                continue;
            }
            report.failed = true;
            break;
        }
        intake.openLog(logFolder);
        tell("030", 0.2);
        const double count = static_cast<double>(records.size());
        size_t checked = 0;
        for (const CardSwipeRecord& s : records) {
            // The mask works as a remainder only because the constant is a power of two. With
            // 10000 swipes it tells at 4096 and 8192, at shares of about 0.28 and 0.36.
            if ((++checked & (kDownloadTellRows - 1)) == 0)
                tell("030", 0.2 + 0.2 * static_cast<double>(checked) / count);
            // The line lambda below refers to this card and to the current swipe, so the function
            // given to the intake may be called only while this pass of the loop lasts.
            const QString card = s.PersonNum.trimmed();
            // The log's form of the swipe, made only for a rejected one.
            auto line = [&] { return card + QLatin1Char(' ') + s.CardTime.toString(kTimeFormat); };
            // A time outside the years the product keeps is refused like one that cannot be read.
            const bool timeKept = s.CardTime.isValid() && procedures::ComputeScope::acceptedDate(s.CardTime.date());
            // A readable time is refused when its year is not kept, whoever holds the card. An
            // unreadable one counts as a bad time only if the card is known; with an unknown card
            // the swipe goes on to add, with minute 0 in place of a time that cannot be converted.
            if (s.CardTime.isValid() ? !timeKept : intake.known(card))
                intake.rejectBadTime(line());
            else
                intake.add(card, s.CardTime.isValid() ? MinuteOf(s.CardTime) : 0, std::function<QString()>(line));
        }
        // The write's percentages are mapped onto the rest of the device's share: 60 gives 0.4, 80
        // gives 0.7 and 100 gives 1.0.
        tell("028", 0.4);
        // The intake tells 60 to 100 per cent of its own work as it reads what is stored and writes.
        if (!intake.write([&](int percent) { tell("028", 0.4 + 0.6 * (percent - 60) / 40.0); })) {
            report.failed = true;
            break;
        }
        intake.finishLog();
        report.inserted += r.inserted;
        report.rejected += r.rejected();
        // Each device that gets this far overwrites the path, so the report names the log of the
        // last one.
        report.logPath = r.logPath;
        // The device is cleared whole or not at all: a single rejected swipe keeps all its swipes
        // there, the stored ones included.
        if (r.rejected() == 0) {
            m_driver.ClearSwipes(device);
            ++report.devicesCleared;
        } else {
            report.keptDevices << QString::number(device.number);
        }
    }
    if (report.failed)
        ShowInfo(res("016"));
    else if (progress)
        progress(QString(), 1.0);
    return report;
}

// True as soon as one device has taken the cards, even if others refused. The user list is
// completed before the first device is called, so a database error leaves the devices untouched.
bool DeviceOperations::WriteCardsToDevices(const std::vector<DevicePerson>& persons) {
    std::vector<CardUserRecord> users;
    try {
        for (const DevicePerson& p : persons) {
            QString card = p.card.trimmed();
            // Only a person without a card but with a code is looked up. If the register has no
            // card either, the person is named in a message and left out, and the others are still
            // written.
            if (card.isEmpty() && !p.code.trimmed().isEmpty())
                card = cell(m_conn.scalar(
                    QStringLiteral("SELECT vCardNo FROM hr_hi_person WHERE cPsn_Num = ?"), {p.code}));
            if (card.isEmpty()) {
                ShowInfo(res("017") + p.name.trimmed() + res("018"));
                continue;
            }
            users.push_back({card, p.name.trimmed(), card});
        }
    } catch (const DbError&) {
        ShowInfo(res("025"));
        return false;
    }
    if (users.empty()) {
        ShowInfo(res("019"));
        return false;
    }
    bool any = false;
    for (const DeviceAddress& device : m_devices) {
        if (m_driver.WriteCardUsers(device, users, m_errText))
            any = true;
        else if (!m_errText.trimmed().isEmpty())
            ShowInfo(m_errText);
    }
    return any;
}

// Each person has a transaction of their own, so backups committed before a later database failure
// stay stored although the result is false. A card that cannot be read is reported and the next
// person follows.
bool DeviceOperations::BackupFingerprints(const std::vector<DevicePerson>& persons,
                                          const std::function<void(int, const QString&)>& shown) {
    if (m_devices.empty())
        return false;
    const DeviceAddress& device = m_devices.front(); // the backup never tries a second device
    try {
        for (size_t i = 0; i < persons.size(); ++i) {
            const DevicePerson& p = persons[i];
            if (p.card.isEmpty())
                continue;
            FingerprintBackup b;
            const bool read = m_driver.ReadFingerprint(device, p.card, b, m_errText);
            // The record must carry the card that was asked for; otherwise another person's
            // fingerprint would be stored under this card.
            if (!read || b.cpsn_num.trimmed() != p.card) {
                ShowInfo(res("017") + p.code + res("021"));
                // The fault has been shown, so its text is not left for errText() to return.
                m_errText.clear();
                continue;
            }
            // Blank passwords and fingerprints are stored as NULL, not as empty text.
            const QVariant password = b.nPassword.trimmed().isEmpty() ? kNullText : QVariant(b.nPassword.trimmed());
            const QVariant data = b.bFingerprint.isEmpty() ? kNullText : QVariant(b.bFingerprint);
            TransactionGuard tx(m_conn);
            if (!tx.active())
                throw DbError(QStringLiteral("cannot start a transaction"));
            // The card's row is tested for (updated) before it is inserted: one clerk at a time.
            platform::lockForWriter(m_conn, QLatin1String(platform::kCodesLock));
            // One row per card: the stored one is overwritten.
            const int updated = m_conn.exec(QStringLiteral("UPDATE hr_tm_tmdata SET iMachineNO = ?, iFingerprintNO = ?, "
                                                           "bFingerprint = ?, nPassword = ? WHERE cpsn_num = ?"),
                                            {b.iMachineNO, b.iFingerprintNO, data, password, p.card});
            // No row updated means the card has no backup yet. The lock taken above keeps a second
            // clerk from inserting the same card between the two statements.
            if (updated == 0)
                m_conn.exec(QStringLiteral("INSERT INTO hr_tm_tmdata (cpsn_num, iMachineNO, iFingerprintNO, "
                                           "bFingerprint, nPassword) VALUES (?, ?, ?, ?, ?)"),
                            {p.card, b.iMachineNO, b.iFingerprintNO, data, password});
            if (!tx.commit())
                throw DbError(QStringLiteral("commit of the backup failed"));
            // Called after the commit, with the index in persons, not a count of backups: if
            // person 0 has no card, the first call carries index 1.
            if (shown)
                shown(static_cast<int>(i), BackupKindText(b.nPassword));
        }
    } catch (const DbError&) {
        ShowInfo(res("014"));
        return false;
    }
    return true;
}

// The result reflects the database reads. A person without a stored backup is reported and passed
// over; only a DbError gives false, and what was sent to devices before it is not taken back.
bool DeviceOperations::RestoreFingerprints(const std::vector<DevicePerson>& persons) {
    try {
        for (const DevicePerson& p : persons) {
            if (p.card.isEmpty())
                continue;
            const auto rs = m_conn.query(QStringLiteral("SELECT cpsn_num, iMachineNO, iFingerprintNO, bFingerprint, "
                                                        "nPassword FROM hr_tm_tmdata WHERE cpsn_num = ?"),
                                         {p.card});
            if (rs.RecordCount() == 0) {
                ShowInfo(res("017") + p.code + res("020"));
                continue;
            }
            // NULL columns come back as 0 or empty text, the reverse of what the backup stores for
            // blank values.
            FingerprintBackup b;
            b.cpsn_num = cell(rs.at(0, 0));
            b.iMachineNO = rs.at(0, 1).toInt();
            b.iFingerprintNO = rs.at(0, 2).toInt();
            b.bFingerprint = cell(rs.at(0, 3));
            b.nPassword = cell(rs.at(0, 4));
            for (const DeviceAddress& device : m_devices) {
                // The person's name goes in through the error text argument. It is set again for
                // each device because the call before may have replaced it.
                m_errText = p.name;
                m_driver.WriteFingerprint(device, p.card, b, m_errText);
            }
        }
    } catch (const DbError&) {
        // Ends the restore; the dialog closes as after a run.
        return false;
    }
    return true;
}

} // namespace korva::timeclock
