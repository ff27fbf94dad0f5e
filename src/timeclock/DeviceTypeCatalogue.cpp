/*
 * Reads the device type catalogue, changes which type is current and creates the driver that type
 * names. Each query by path parses the file afresh and nothing is cached, so a new selection takes
 * effect at the next call. Drivers are made by ProgID through a registry, where a static object
 * here enters the simulated clock.
 */
#include "timeclock/DeviceTypeCatalogue.h"
#include "platform/services/SimClock.h"
#include "platform/services/XmlElement.h"
#include "timeclock/SwipeImportRun.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using korva::platform::XmlElement;

namespace korva::timeclock {

namespace {

// Both failures return nothing; missing tells them apart. It stays false for a file that exists
// but cannot be opened or parsed.
std::optional<XmlElement> load(const QString& path, bool& missing) {
    missing = !QFileInfo::exists(path);
    QFile f(path);
    if (missing || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return XmlElement::parse(f.readAll());
}

// The simulated clock answers under the account's data folder.
const struct SimClockRegistration {
    SimClockRegistration() {
        // The folder is worked out when a clock is created, not at registration, so it follows the
        // data folder in force at that moment.
        korva::platform::ProgIdRegistry::instance().add(korva::platform::SimClock::ProgId, [] {
            return std::make_unique<korva::platform::SimClock>(SimClockRoot());
        });
    }
} s_simClock;

} // namespace

QString MachineXmlPath() { return QDir(TimeClockDataFolder()).filePath(QStringLiteral("machine.xml")); }

QString SimClockRoot() { return QDir(TimeClockDataFolder()).filePath(QStringLiteral("simclock")); }

DeviceTypeCatalogue DeviceTypeCatalogue::read(const QString& path) {
    DeviceTypeCatalogue c;
    bool missing = false;
    const auto root = load(path, missing);
    if (!root) {
        c.status = missing ? Missing : Unreadable;
        return c;
    }
    c.status = Ok;
    for (const XmlElement& e : root->children()) {
        const auto& a = e.attributes();
        // Reading stops at the first element with too few attributes. If the second of three has
        // only two, the status is Unreadable and types holds just the first, which current() can
        // still return.
        if (a.size() < 3) {
            c.status = Unreadable;
            break;
        }
        DeviceType t;
        t.key = a[0].second;
        t.name = a[1].second;
        t.flag = a[2].second;
        // Both child elements are optional; a type without them keeps an empty ProgID and kind.
        if (!e.children().empty())
            t.progId = e.children()[0].text().trimmed();
        if (e.children().size() > 1)
            t.kind = e.children()[1].text().trimmed();
        c.types.push_back(t);
    }
    return c;
}

// The pointer leads into types and holds only while the catalogue lives and the vector is
// unchanged.
const DeviceType* DeviceTypeCatalogue::current() const {
    for (const DeviceType& t : types)
        if (t.current())
            return &t;
    return nullptr;
}

// Differs from current() when several types are marked: with flags true, false, true this gives 2,
// while current() gives the first type.
int DeviceTypeCatalogue::lastCurrentIndex() const {
    int at = -1;
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].current())
            at = static_cast<int>(i);
    return at;
}

QString DeviceTypeCatalogue::currentProgId() const {
    const DeviceType* t = current();
    return t ? t->progId : QString();
}

QString DeviceTypeCatalogue::currentKind() const {
    const DeviceType* t = current();
    return t ? t->kind.toLower() : QString();
}

QString CurrentDeviceKind(const QString& path) { return DeviceTypeCatalogue::read(path).currentKind(); }

// Every type whose trimmed key matches is marked, so an unknown key leaves no type current. A
// malformed element returns before anything is written, and the file stays as it was.
bool SelectMachineType(const QString& path, const QString& key) {
    bool missing = false;
    auto root = load(path, missing);
    if (!root)
        return false;
    for (XmlElement& e : root->children()) {
        if (e.attributes().size() < 3)
            return false;
        const QString flagName = e.attributes()[2].first;
        // Set by name keeps the attribute in its place.
        e.set(flagName, e.attributes()[0].second.trimmed() == key.trimmed() ? QStringLiteral("true")
                                                                            : QStringLiteral("false"));
    }
    // QSaveFile writes to a temporary file and replaces the catalogue only on commit, so a failed
    // or short write leaves the old file in place.
    QSaveFile f(path);
    const QByteArray bytes =
        QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + root->toString(true).toUtf8();
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

std::unique_ptr<korva::platform::TimeClockDriver> CreateDriver(const QString& progId) {
    return korva::platform::ProgIdRegistry::instance().create<korva::platform::TimeClockDriver>(progId.trimmed());
}

// An empty ProgID returns early with the default NoDriver. Otherwise the ProgID stays in the
// result even when no driver could be created, so the caller can name it.
DriverLookup CreateCurrentDriver(const QString& path) {
    DriverLookup l;
    l.progId = DeviceTypeCatalogue::read(path).currentProgId();
    if (l.progId.isEmpty())
        return l;
    l.driver = CreateDriver(l.progId);
    l.status = l.driver ? DriverLookup::Ok : DriverLookup::NotRegistered;
    return l;
}

} // namespace korva::timeclock
