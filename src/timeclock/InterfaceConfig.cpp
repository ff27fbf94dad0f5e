/*
 * Stores the interface settings as a record of eight values and reads them back. Writing checks
 * the text values, formats one line and replaces the file through QSaveFile. Reading decodes the
 * bytes, cuts them into tokens and groups these by eight, purely by position, so
 * FormatConfigRecord and ParseConfigText must keep the same order of values. Problems come back as
 * a status or a false result, not as exceptions thrown here.
 */
#include "timeclock/InterfaceConfig.h"
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace korva::timeclock {

bool ConfigIsComplete(const InterfaceConfig& cfg) {
    return !cfg.KqFileName.isEmpty() && !cfg.FileFormat.isEmpty();
}

QString ConfigFilePath(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QString::fromLatin1(kConfigFileName));
}

bool IsStorableConfigText(const QString& value) { return !value.contains(QLatin1Char('"')); }

// UTF-8 is tried first because it is the stricter encoding: GB18030 text seldom passes as valid
// UTF-8, while UTF-8 bytes often decode as GB18030 into wrong characters. Pure ASCII reads the
// same either way.
QString DecodeClockText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    // Whether Qt knows this codec by name depends on how it was built; the local 8-bit encoding is
    // the last resort.
    if (gb.isValid())
        return gb(bytes);
    return QString::fromLocal8Bit(bytes);
}

// Quotes inside a value are not escaped, so the texts must have passed IsStorableConfigText, as
// WriteConfigFile ensures.
QByteArray FormatConfigRecord(const InterfaceConfig& c) {
    auto q = [](const QString& s) { return QStringLiteral("\"") + s + QStringLiteral("\""); };
    auto b = [](bool v) { return v ? QStringLiteral("#TRUE#") : QStringLiteral("#FALSE#"); };
    const QStringList values = {q(c.KqszPath), q(c.KqjsPath),   q(c.KqFileName), b(c.DesEnd),
                                b(c.DesFirst), b(c.Flag),       q(c.FileFormat), q(c.FlagValue)};
    return (values.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
}

namespace {

// One value of the file: quoted text, or bare text up to the next comma or line end.
struct Token {
    QString text;
    // Lets toBool tell the text "#TRUE#" in quotes from the bare Boolean.
    bool quoted = false;
};

bool isLineEnd(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

// Reads the values in order; false when a quoted value has no closing quote.
bool tokenize(const QString& s, QList<Token>& out) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    // Line ends are skipped only where a new record may start, that is when out.size() is a
    // multiple of 8. Inside a record they count: seven values, a comma and CRLF give an empty
    // eighth value.
    while (i < n) {
        // Line ends between records and blanks before a value are no values.
        while (i < n && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t') ||
                         (out.size() % 8 == 0 && isLineEnd(s[i]))))
            ++i;
        if (i >= n)
            break;
        Token t;
        if (s[i] == QLatin1Char('"')) {
            // The value runs to the next quote, so commas and line ends between the quotes belong
            // to it.
            const qsizetype close = s.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0)
                return false;
            t.text = s.mid(i + 1, close - i - 1);
            t.quoted = true;
            i = close + 1;
            // Anything between the closing quote and the next separator is dropped: "a"xyz, gives
            // a.
            while (i < n && s[i] != QLatin1Char(',') && !isLineEnd(s[i]))
                ++i;
        } else {
            const qsizetype start = i;
            while (i < n && s[i] != QLatin1Char(',') && !isLineEnd(s[i]))
                ++i;
            t.text = s.mid(start, i - start).trimmed();
        }
        // Consumes exactly one separator. CRLF goes as a pair, since a leftover LF inside a record
        // would be read as an extra empty value.
        if (i < n && s[i] == QLatin1Char(','))
            ++i;
        else if (i < n && s[i] == QLatin1Char('\r'))
            i += (i + 1 < n && s[i + 1] == QLatin1Char('\n')) ? 2 : 1;
        else if (i < n && s[i] == QLatin1Char('\n'))
            ++i;
        out << t;
    }
    return true;
}

bool toBool(const Token& t, bool& out) {
    if (t.quoted)
        return false;
    if (t.text.compare(QStringLiteral("#TRUE#"), Qt::CaseInsensitive) == 0)
        out = true;
    else if (t.text.compare(QStringLiteral("#FALSE#"), Qt::CaseInsensitive) == 0)
        out = false;
    else
        return false;
    return true;
}

} // namespace

ConfigFileRead ParseConfigText(const QByteArray& bytes, const InterfaceConfig& start) {
    ConfigFileRead r;
    r.record = start;
    QList<Token> tokens;
    // Nine tokens are refused as a record cut short. No tokens at all pass: the status stays Ok,
    // records is 0 and the record is still the start value.
    if (!tokenize(DecodeClockText(bytes), tokens) || tokens.size() % 8 != 0) {
        r.status = ConfigFileRead::Unreadable;
        return r;
    }
    for (qsizetype at = 0; at < tokens.size(); at += 8) {
        InterfaceConfig c;
        c.KqszPath = tokens[at].text;
        c.KqjsPath = tokens[at + 1].text;
        c.KqFileName = tokens[at + 2].text;
        if (!toBool(tokens[at + 3], c.DesEnd) || !toBool(tokens[at + 4], c.DesFirst) ||
            !toBool(tokens[at + 5], c.Flag)) {
            // A later record can fail after the first was already stored in r.record, so callers
            // must look at the status before using the record.
            r.status = ConfigFileRead::Unreadable;
            return r;
        }
        c.FileFormat = tokens[at + 6].text;
        c.FlagValue = tokens[at + 7].text;
        // Later records are checked and counted, but the first one wins.
        if (r.records++ == 0)
            r.record = c;
    }
    return r;
}

ConfigFileRead ReadConfigFile(const QString& path, const InterfaceConfig& start) {
    QFile f(path);
    if (!f.exists()) {
        ConfigFileRead r;
        r.status = ConfigFileRead::Missing;
        r.record = start;
        return r;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        ConfigFileRead r;
        r.status = ConfigFileRead::Unreadable;
        r.record = start;
        return r;
    }
    // A settings file is a line; anything huge is not one of ours.
    if (f.size() > 1024 * 1024) {
        ConfigFileRead r;
        r.status = ConfigFileRead::Unreadable;
        r.record = start;
        return r;
    }
    return ParseConfigText(f.readAll(), start);
}

bool WriteConfigFile(const QString& path, const InterfaceConfig& cfg, QString* error) {
    // All texts are checked before the disk is touched, so a refused value leaves the existing
    // file alone.
    for (const QString& v : {cfg.KqszPath, cfg.KqjsPath, cfg.KqFileName, cfg.FileFormat, cfg.FlagValue}) {
        if (!IsStorableConfigText(v)) {
            if (error)
                *error = QStringLiteral("a value holds a double quote");
            return false;
        }
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const QByteArray line = FormatConfigRecord(cfg);
    // The bytes go to a temporary file until commit renames it over the target; a short write
    // skips commit and the old file stays.
    if (f.write(line) != line.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

} // namespace korva::timeclock
