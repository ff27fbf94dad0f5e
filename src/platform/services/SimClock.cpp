/*
 * Plays attendance clocks by keeping each device as a folder of small text files under m_root. The
 * folder is named by place and device number, the place being a serial port number or a dotted
 * address. Device operations share one path: openDevice checks the address and the folder, faultOf
 * looks for an error planted by setFault, and then readLines or writeLines work on the files. The
 * folder has to exist before that, which addDevice sees to; addSwipes and enrol then fill it with
 * the data that the operations read.
 */
#include "platform/services/SimClock.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <optional>

namespace korva::platform {

namespace {

// addSwipes writes this form and parseTime reads it by position, so the two have to change
// together.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// The number of rounds is part of what a stored verifier means: with another value, checkPassword
// would refuse passwords enrolled before.
constexpr int kStretch = 20000;

// A full dotted address "a.b.c.d" as one number; partial addresses of the search range are
// filled with fill (0 for the first address, 255 for the last).
std::optional<quint32> ipNumber(const QString& text, bool partialAllowed, int fill) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    // A partial address can leave out parts only at its end. An empty text splits into one empty
    // part and then fails the digit test.
    if (parts.size() > 4 || (!partialAllowed && parts.size() != 4))
        return std::nullopt;
    quint32 n = 0;
    for (int i = 0; i < 4; ++i) {
        int v = fill;
        if (i < parts.size()) {
            static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
            // toInt alone would accept a sign, and three digits at most cannot overflow.
            if (!digits.match(parts[i]).hasMatch())
                return std::nullopt;
            v = parts[i].toInt();
            if (v > 255)
                return std::nullopt;
        }
        // Each part moves the earlier ones up by a byte, so the numbers sort in address order.
        // "10.1" becomes 167837696 with fill 0 and 167903231 with fill 255, the two ends of that
        // block.
        n = (n << 8) | static_cast<quint32>(v);
    }
    return n;
}

// A card number becomes a file name under enrol and a field in separated lines, so blanks, tabs
// and slashes must stay out. "." and ".." pass the pattern and need their own test.
bool validCard(const QString& card) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9.]{1,20}$"));
    return allowed.match(card).hasMatch() && card != QLatin1String(".") && card != QLatin1String("..");
}

// One line of a text kept on the device: no tab or line break inside.
QString flat(const QString& text) {
    // users.txt parts its fields by tabs, so a tab in a name would shift the fields and a line
    // break would split the record.
    QString t = text;
    for (QChar& c : t)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return t;
}

// A missing file gives an empty list and success, so a device without swipes.txt simply has no
// swipes. Blank lines are dropped and line ends trimmed.
bool readLines(const QString& path, QStringList& lines, QString& errText) {
    lines.clear();
    const QFileInfo info(path);
    // exists() follows links, so a link to nothing looks like a missing file; isSymLink sends it
    // on to the test below, which refuses it.
    if (!info.exists() && !info.isSymLink())
        return true;
    // Opening a named pipe waits for a writer and a device file may never end: only a regular
    // file is read.
    if (!info.isFile()) {
        errText = QStringLiteral("考勤机文件不是普通文件：%1").arg(info.fileName());
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        errText = QStringLiteral("考勤机文件无法读取：%1").arg(f.errorString());
        return false;
    }
    for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            lines << l.trimmed();
    return true;
}

// Appending reads the old lines and writes the whole file anew, so an old file that cannot be read
// stops the call instead of being replaced.
bool writeLines(const QString& path, const QStringList& lines, bool append, QString& errText) {
    QStringList all;
    if (append && !readLines(path, all, errText))
        return false;
    all << lines;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves the old content as it was.
    QSaveFile f(path);
    QByteArray bytes;
    for (const QString& l : all)
        bytes += l.toUtf8() + "\n";
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        errText = QStringLiteral("考勤机文件无法写入：%1").arg(f.errorString());
        return false;
    }
    return true;
}

// "yyyy-MM-dd HH:mm:ss" read by position (a format string is slow over a device's thousands of
// swipes); a wall-clock value, so no local time zone may move it.
QDateTime parseTime(QStringView s) {
    // The length test comes first and keeps the positions below in range.
    if (s.size() != 19 || s[4] != u'-' || s[7] != u'-' || s[10] != u' ' || s[13] != u':' || s[16] != u':')
        return {};
    // Reads n digits from a position and gives -1 at the first other character. In "2024-03-05
    // 08:30:00", num(5, 2) gives 3.
    auto num = [&](int from, int n) {
        int v = 0;
        for (int i = from; i < from + n; ++i) {
            if (!s[i].isDigit())
                return -1;
            v = v * 10 + s[i].digitValue();
        }
        return v;
    };
    const QDate d(num(0, 4), num(5, 2), num(8, 2));
    const QTime t(num(11, 2), num(14, 2), num(17, 2));
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t, Qt::UTC);
}

// Starts from salt and password and hashes the running value together with the salt kStretch
// times, which makes each guess at a password cost that many rounds. The 32-byte digest comes out
// as 44 Base64 characters.
QString stretched(const QByteArray& salt, const QString& password) {
    QByteArray h = salt + password.toUtf8();
    for (int i = 0; i < kStretch; ++i)
        h = QCryptographicHash::hash(h + salt, QCryptographicHash::Sha256);
    return QString::fromLatin1(h.toBase64());
}

} // namespace

QString SimClock::passwordVerifier(const QString& password) {
    // Nine bytes make exactly 12 Base64 characters without padding, the length isVerifier expects.
    // Two 32-bit words fill the first eight bytes and the ninth is drawn on its own.
    QByteArray salt(9, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 2);
    salt[8] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QStringLiteral("S1$") + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + stretched(salt, password);
}

bool SimClock::isVerifier(const QString& text) {
    // 12 characters hold the salt, and 43 with one '=' hold the digest. Base64 does not use '$',
    // so it can part the fields.
    static const QRegularExpression form(QStringLiteral("^S1\\$[A-Za-z0-9+/]{12}\\$[A-Za-z0-9+/]{43}=$"));
    return form.match(text).hasMatch();
}

bool SimClock::checkPassword(const QString& verifier, const QString& password) {
    // The form test ensures the three parts that the indexes below rely on.
    if (!isVerifier(verifier))
        return false;
    const QStringList parts = verifier.split(QLatin1Char('$'));
    // The verifier cannot be turned back into the password, so the given one is stretched with the
    // stored salt and the results are compared.
    return stretched(QByteArray::fromBase64(parts[1].toLatin1()), password) == parts[2];
}

// Serial port 3 with device number 1 gives the folder 3/1 under the root. An empty result means
// that the address cannot name a device.
QString SimClock::deviceFolder(const DeviceAddress& d) const {
    if (d.number < 0)
        return {};
    QString place;
    if (d.serial) {
        if (d.port <= 0)
            return {};
        place = QString::number(d.port);
    } else {
        // Only a full dotted address names a folder: nothing else reaches the file system.
        if (!ipNumber(d.ip, false, 0))
            return {};
        // ipNumber trims before it checks, so the blanks it let pass must be taken off here too.
        place = d.ip.trimmed();
    }
    return QDir(m_root).filePath(place + QLatin1Char('/') + QString::number(d.number));
}

QString SimClock::faultOf(const QString& folder, const QString& operation) const {
    QStringList lines;
    QString ignored;
    // A fault file that cannot be read counts as no fault.
    readLines(QDir(folder).filePath(QStringLiteral("fault.txt")), lines, ignored);
    for (const QString& l : lines) {
        const qsizetype space = l.indexOf(QLatin1Char(' '));
        const QString op = space < 0 ? l : l.left(space);
        // The line "ReadSwipes no answer" gives "no answer". A line with the operation alone gets
        // a general text, since an empty result would mean no fault. The first matching line wins.
        if (op.compare(operation, Qt::CaseInsensitive) == 0)
            return space < 0 ? QStringLiteral("考勤机操作失败") : l.mid(space + 1).trimmed();
    }
    return {};
}

// Returns the folder, or an empty string with errText filled, so callers test the folder and pass
// the text on.
QString SimClock::openDevice(const DeviceAddress& device, QString& errText) const {
    const QString folder = deviceFolder(device);
    if (folder.isEmpty()) {
        errText = QStringLiteral("考勤机地址不正确：%1").arg(device.serial ? QString::number(device.port) : device.ip);
        return {};
    }
    // A folder that does not exist plays a device that cannot be reached.
    if (!QFileInfo(folder).isDir()) {
        errText = QStringLiteral("无法连接考勤机 %1（%2）")
                      .arg(device.number)
                      .arg(device.serial ? QStringLiteral("COM%1").arg(device.port) : device.ip.trimmed());
        return {};
    }
    return folder;
}

bool SimClock::SearchDevices(std::vector<DeviceRecord>& devices, bool searchSerial, int fromCom, int endCom,
                             const QString& fromIp, const QString& endIp, int fromNo, int endNo, QString& errText) {
    errText.clear();
    // A search has no single device, so its fault is kept in the root folder, where setFault puts
    // it.
    if (const QString f = faultOf(m_root, QStringLiteral("SearchDevices")); !f.isEmpty()) {
        errText = f;
        return false;
    }
    std::optional<quint32> ipFrom, ipEnd;
    if (!searchSerial) {
        // Missing parts widen the range: 0 fills the lower end and 255 the upper one.
        ipFrom = ipNumber(fromIp, true, 0);
        ipEnd = ipNumber(endIp, true, 255);
        if (!ipFrom || !ipEnd) {
            errText = QStringLiteral("IP地址范围不正确");
            return false;
        }
    }
    // The folders that exist are listed, never the range counted through.
    const QDir root(m_root);
    QStringList places = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Compares by number, because by name "10" would come before "9"; equal numbers fall back to
    // the name.
    std::sort(places.begin(), places.end(), [](const QString& a, const QString& b) {
        const auto na = ipNumber(a, false, 0), nb = ipNumber(b, false, 0);
        if (na && nb)
            return *na < *nb;
        return a.toInt() != b.toInt() ? a.toInt() < b.toInt() : a < b;
    });
    for (const QString& place : places) {
        DeviceRecord r;
        if (searchSerial) {
            bool ok = false;
            const int port = place.toInt(&ok);
            // An address does not convert to a port number, so a serial search passes over the
            // folders of network devices. In the other branch a port number fails as an address.
            if (!ok || port < fromCom || port > endCom)
                continue;
            r.iPort = port;
        } else {
            const auto n = ipNumber(place, false, 0);
            if (!n || *n < *ipFrom || *n > *ipEnd)
                continue;
            r.vIp = place;
        }
        QStringList numbers = QDir(root.filePath(place)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(numbers.begin(), numbers.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        for (const QString& number : numbers) {
            bool ok = false;
            const int no = number.toInt(&ok);
            // The range of device numbers limits the serial search only; at a matching address
            // each folder with a numeric name is reported.
            if (!ok || (searchSerial && (no < fromNo || no > endNo)))
                continue;
            QStringList desc;
            QString ignored;
            // addDevice writes the description and, for a network device, the port after it.
            // value() gives an empty text for a line that is not there, which makes the port 0.
            readLines(root.filePath(place + QLatin1Char('/') + number + QStringLiteral("/device.txt")), desc, ignored);
            DeviceRecord d = r;
            d.imachineno = no;
            d.vMachineInfo = desc.value(0);
            if (!searchSerial)
                d.iPort = desc.value(1).toInt();
            // Added to what the caller's list already holds; the list is not cleared.
            devices.push_back(d);
        }
    }
    return true;
}

bool SimClock::ReadSwipes(const DeviceAddress& device, std::vector<CardSwipeRecord>& records, QString& errText) {
    errText.clear();
    const QString folder = openDevice(device, errText);
    if (folder.isEmpty())
        return false;
    if (const QString f = faultOf(folder, QStringLiteral("ReadSwipes")); !f.isEmpty()) {
        errText = f;
        return false;
    }
    QStringList lines;
    if (!readLines(QDir(folder).filePath(QStringLiteral("swipes.txt")), lines, errText))
        return false;
    // Collected apart and handed over after the last line, so one unreadable line leaves the
    // caller's list unchanged.
    std::vector<CardSwipeRecord> read;
    read.reserve(static_cast<size_t>(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& l = lines[i];
        const qsizetype space = l.indexOf(QLatin1Char(' '));
        // The first blank ends the card number, which cannot hold one itself; the rest is the
        // time.
        const QDateTime t = space < 0 ? QDateTime() : parseTime(QStringView(l).mid(space + 1).trimmed());
        if (!t.isValid()) {
            errText = QStringLiteral("考勤机 %1 的第%2条记录无法读取").arg(device.number).arg(i + 1);
            return false;
        }
        read.push_back({l.left(space), t});
    }
    records.insert(records.end(), read.begin(), read.end());
    return true;
}

void SimClock::ClearSwipes(const DeviceAddress& device) {
    QString errText;
    const QString folder = openDevice(device, errText);
    // There is no way to report a failure here: with a wrong address or a planted fault the swipes
    // just stay.
    if (folder.isEmpty() || !faultOf(folder, QStringLiteral("ClearSwipes")).isEmpty())
        return;
    // An empty list without append leaves an empty file, which reads back as no swipes.
    writeLines(QDir(folder).filePath(QStringLiteral("swipes.txt")), {}, false, errText);
}

bool SimClock::WriteCardUsers(const DeviceAddress& device, const std::vector<CardUserRecord>& users,
                              QString& errText) {
    errText.clear();
    const QString folder = openDevice(device, errText);
    if (folder.isEmpty())
        return false;
    if (const QString f = faultOf(folder, QStringLiteral("WriteCardUsers")); !f.isEmpty()) {
        errText = f;
        return false;
    }
    // The numbers are all checked before the file is touched, so one bad entry means that none is
    // written.
    for (const CardUserRecord& u : users) {
        if (!validCard(u.CardNum.trimmed()) || !validCard(u.UserNum.trimmed())) {
            errText = QStringLiteral("卡号不正确：%1").arg(u.CardNum);
            return false;
        }
    }
    // A user written again replaces the one of the same number.
    std::vector<CardUserRecord> kept = cardUsers(device);
    for (const CardUserRecord& u : users) {
        CardUserRecord n{u.UserNum.trimmed(), flat(u.PersonName.trimmed()), u.CardNum.trimmed()};
        // The user number is the key, not the card. A replaced user keeps its place in the file,
        // and if users holds a number twice the later entry wins.
        auto it = std::find_if(kept.begin(), kept.end(), [&](const CardUserRecord& k) { return k.UserNum == n.UserNum; });
        if (it != kept.end())
            *it = n;
        else
            kept.push_back(n);
    }
    QStringList lines;
    // cardUsers reads the fields by position, so the order of number, name and card has to match
    // there.
    for (const CardUserRecord& u : kept)
        lines << u.UserNum + QLatin1Char('\t') + u.PersonName + QLatin1Char('\t') + u.CardNum;
    return writeLines(QDir(folder).filePath(QStringLiteral("users.txt")), lines, false, errText);
}

// A wrong address or an unreadable file gives an empty list too, the same as a device without
// users.
std::vector<CardUserRecord> SimClock::cardUsers(const DeviceAddress& device) const {
    std::vector<CardUserRecord> users;
    const QString folder = deviceFolder(device);
    QStringList lines;
    QString ignored;
    if (folder.isEmpty() || !readLines(QDir(folder).filePath(QStringLiteral("users.txt")), lines, ignored))
        return users;
    for (const QString& l : lines) {
        const QStringList f = l.split(QLatin1Char('\t'));
        // value() gives an empty text for a missing field, so a short line still yields a record.
        users.push_back({f.value(0), f.value(1), f.value(2)});
    }
    return users;
}

bool SimClock::ReadFingerprint(const DeviceAddress& device, const QString& card, FingerprintBackup& backup,
                               QString& errText) {
    errText.clear();
    const QString folder = openDevice(device, errText);
    if (folder.isEmpty())
        return false;
    if (const QString f = faultOf(folder, QStringLiteral("ReadFingerprint")); !f.isEmpty()) {
        errText = f;
        return false;
    }
    if (!validCard(card.trimmed())) {
        errText = QStringLiteral("卡号不正确：%1").arg(card);
        return false;
    }
    const QString path = QDir(folder).filePath(QStringLiteral("enrol/") + card.trimmed() + QStringLiteral(".txt"));
    // readLines would take a missing file for an empty one, so a card that was not enrolled has to
    // be caught here.
    if (!QFileInfo::exists(path)) {
        errText = QStringLiteral("卡号 %1 在考勤机上没有登记指纹或密码").arg(card.trimmed());
        return false;
    }
    QStringList lines;
    if (!readLines(path, lines, errText))
        return false;
    FingerprintBackup b;
    // The card asked for is the default; a "card" line in the file replaces it.
    b.cpsn_num = card.trimmed();
    b.iMachineNO = device.number;
    for (const QString& l : lines) {
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        // Splits at the first '=' only, because Base64 may end in that sign: "data=YQ==" gives the
        // value "YQ==". Without any '=', left(-1) returns the whole line as the key and the value
        // is empty.
        const QString key = l.left(eq), value = eq < 0 ? QString() : l.mid(eq + 1);
        if (key == QLatin1String("finger"))
            b.iFingerprintNO = value.toInt();
        else if (key == QLatin1String("password"))
            b.nPassword = value;
        else if (key == QLatin1String("data"))
            b.bFingerprint = value;
        else if (key == QLatin1String("card"))
            b.cpsn_num = value;
    }
    // The caller's backup is replaced only here, so a failed read leaves it as it was.
    backup = b;
    return true;
}

bool SimClock::WriteFingerprint(const DeviceAddress& device, const QString& card, const FingerprintBackup& backup,
                                QString& text) {
    // text brings the person's name in and takes the error out, so the name is saved before the
    // text is cleared.
    const QString name = text;
    text.clear();
    const QString folder = openDevice(device, text);
    if (folder.isEmpty())
        return false;
    if (const QString f = faultOf(folder, QStringLiteral("WriteFingerprint")); !f.isEmpty()) {
        text = f;
        return false;
    }
    if (!validCard(card.trimmed())) {
        text = QStringLiteral("卡号不正确：%1").arg(card);
        return false;
    }
    // The device takes a password only as its own verifier, never in the clear.
    const QString password = backup.nPassword.trimmed();
    if (!password.isEmpty() && !isVerifier(password)) {
        text = QStringLiteral("%1的密码备份无法识别").arg(name);
        return false;
    }
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/=]*$"));
    // An empty fingerprint matches as well, so a card can be enrolled with a password alone.
    if (!base64.match(backup.bFingerprint.trimmed()).hasMatch()) {
        text = QStringLiteral("%1的指纹备份无法识别").arg(name);
        return false;
    }
    if (!QDir(folder).mkpath(QStringLiteral("enrol"))) {
        text = QStringLiteral("考勤机文件无法写入");
        return false;
    }
    QStringList lines{QStringLiteral("finger=%1").arg(backup.iFingerprintNO)};
    if (!password.isEmpty())
        lines << QStringLiteral("password=") + password;
    // An empty value gets no line, and ReadFingerprint then leaves that field at its default.
    if (!backup.bFingerprint.trimmed().isEmpty())
        lines << QStringLiteral("data=") + backup.bFingerprint.trimmed();
    // The card's file is written anew as a whole, so a password or fingerprint not given this time
    // is gone.
    return writeLines(QDir(folder).filePath(QStringLiteral("enrol/") + card.trimmed() + QStringLiteral(".txt")), lines,
                      false, text);
}

// May be called again for the same device: mkpath accepts an existing folder, device.txt is
// replaced and the other files stay.
bool SimClock::addDevice(const DeviceAddress& device, const QString& description, QString* error) {
    const QString folder = deviceFolder(device);
    QString errText;
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot make the device folder");
        return false;
    }
    QStringList lines{flat(description)};
    // A serial device needs no port line, since its folder is already named by the port.
    if (!device.serial)
        lines << QString::number(device.port);
    const bool ok = writeLines(QDir(folder).filePath(QStringLiteral("device.txt")), lines, false, errText);
    if (!ok && error)
        *error = errText;
    return ok;
}

bool SimClock::addSwipes(const DeviceAddress& device, const std::vector<CardSwipeRecord>& swipes, QString* error) {
    QString errText;
    const QString folder = openDevice(device, errText);
    QStringList lines;
    // errText gathers a problem from openDevice or from a bad entry, and the file is written only
    // while it is empty, so the swipes are added together or not at all.
    for (const CardSwipeRecord& s : swipes) {
        if (!validCard(s.PersonNum) || !s.CardTime.isValid())
            errText = QStringLiteral("bad swipe");
        lines << s.PersonNum + QLatin1Char(' ') + s.CardTime.toString(kTimeFormat);
    }
    const bool ok = !folder.isEmpty() && errText.isEmpty() &&
                    writeLines(QDir(folder).filePath(QStringLiteral("swipes.txt")), lines, true, errText);
    if (!ok && error)
        *error = errText;
    return ok;
}

bool SimClock::enrol(const DeviceAddress& device, const QString& card, int finger, const QString& password,
                     const QByteArray& fingerprint, QString* error) {
    FingerprintBackup b;
    b.cpsn_num = card;
    b.iFingerprintNO = finger;
    // WriteFingerprint accepts a password only as a verifier. An empty one stays empty, which
    // means no password, and is not hashed.
    b.nPassword = password.isEmpty() ? QString() : passwordVerifier(password);
    b.bFingerprint = QString::fromLatin1(fingerprint.toBase64());
    QString text;
    const bool ok = WriteFingerprint(device, card, b, text);
    if (!ok && error)
        *error = text;
    return ok;
}

bool SimClock::setFault(const DeviceAddress& device, const QString& operation, const QString& text) {
    // The search fault goes to the root, where SearchDevices looks for it.
    const QString folder = operation == QLatin1String("SearchDevices") ? m_root : deviceFolder(device);
    QString errText;
    // Makes the folder if needed and appends the line. As faultOf stops at the first match, a
    // second fault for the same operation does not replace the earlier one.
    return !folder.isEmpty() && QDir().mkpath(folder) &&
           writeLines(QDir(folder).filePath(QStringLiteral("fault.txt")), {operation + QLatin1Char(' ') + text}, true,
                      errText);
}

} // namespace korva::platform
