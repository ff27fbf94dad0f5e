/*
 * Reads xlsx workbooks with only zlib and Qt's XML stream reader. The zip archive is unpacked
 * whole into memory, and the XML members are then scanned one after another. For a sheet, the
 * shared strings and the cell styles are collected before the cells, because a cell may hold just
 * an index into them. Nothing is kept between calls, so each one opens and unpacks the file anew.
 */
#include "XlsxReader.h"
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>
#include <zlib.h>

namespace korva::test {

namespace {

// Little-endian, as zip stores its numbers: the bytes 50 4B give 0x4B50. The caller must make sure
// that both bytes lie inside the array.
quint32 u16(const QByteArray& b, qsizetype at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8;
}
quint32 u32(const QByteArray& b, qsizetype at) { return u16(b, at) | u16(b, at + 2) << 16; }

// The members of a zip archive, inflated.
std::optional<QHash<QString, QByteArray>> unzip(const QByteArray& zip) {
    qsizetype end = -1;
    // The end record takes 22 bytes plus a comment of at most 65535, so the search runs backwards
    // over just that stretch. An array shorter than 22 bytes skips the loop and ends as nullopt.
    for (qsizetype i = zip.size() - 22; i >= 0 && i >= zip.size() - 22 - 65535; --i)
        if (u32(zip, i) == 0x06054b50) {
            end = i;
            break;
        }
    if (end < 0)
        return std::nullopt;
    const quint32 count = u16(zip, end + 10);
    qsizetype at = u32(zip, end + 16);
    QHash<QString, QByteArray> out;
    for (quint32 n = 0; n < count; ++n) {
        if (at + 46 > zip.size() || u32(zip, at) != 0x02014b50)
            return std::nullopt;
        // The sizes come from the central directory because a local header may leave them zero
        // when the archive was written as a stream.
        const quint32 method = u16(zip, at + 10), packed = u32(zip, at + 20), size = u32(zip, at + 24);
        const quint32 nameLen = u16(zip, at + 28), extraLen = u16(zip, at + 30), commentLen = u16(zip, at + 32);
        const qsizetype local = u32(zip, at + 42);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLen));
        at += 46 + nameLen + extraLen + commentLen;
        if (local + 30 > zip.size() || u32(zip, local) != 0x04034b50)
            return std::nullopt;
        // The name and extra lengths are read again from the local header, since its extra field
        // can differ in length from the directory's.
        const qsizetype data = local + 30 + u16(zip, local + 26) + u16(zip, local + 28);
        const QByteArray raw = zip.mid(data, packed);
        if (method == 0) {
            out.insert(name, raw);
            continue;
        }
        if (method != 8)
            return std::nullopt;
        QByteArray plain(qsizetype(size), Qt::Uninitialized);
        // Negative window bits select raw deflate data, which is how zip stores it, without a zlib
        // header.
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return std::nullopt;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
        z.avail_in = uInt(raw.size());
        z.next_out = reinterpret_cast<Bytef*>(plain.data());
        z.avail_out = uInt(plain.size());
        // One call must finish the member: data that is cut short or inflates past the declared
        // size does not reach the stream's end, and the whole archive is refused.
        const int rc = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (rc != Z_STREAM_END)
            return std::nullopt;
        out.insert(name, plain);
    }
    return out;
}

std::optional<QHash<QString, QByteArray>> readMembers(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return unzip(f.readAll());
}

// Letters count in base 26 with A as 1: "AB12" gives 1 * 26 + 2 = 28, returned as the zero-based
// 27. Without a leading letter the result is -1, which readXlsxSheet refuses.
int columnOf(const QString& ref) {
    int c = 0;
    for (const QChar ch : ref) {
        if (!ch.isLetter())
            break;
        c = c * 26 + (ch.toUpper().unicode() - 'A' + 1);
    }
    return c - 1;
}

QString shown(double v, const QString& format) {
    if (format.isEmpty() || format == QLatin1String("General"))
        return QString::number(v, 'g', 15);
    if (format.startsWith(QLatin1String("yyyy"))) {
        // Whole days count from 1899-12-30 and the fraction is the time of day: 45658.75 is
        // 2025-01-01 and 64800 seconds, so 18:00. Rounding to the second absorbs the binary error
        // of the fraction.
        const double days = std::floor(v);
        const int seconds = int(std::lround((v - days) * 86400));
        const QDateTime dt(QDate(1899, 12, 30).addDays(qint64(days)), QTime(0, 0).addSecs(seconds));
        // Qt writes months as MM and minutes as mm, so only the mm in front of -dd changes:
        // "yyyy-mm-dd hh:mm" becomes "yyyy-MM-dd HH:mm".
        QString qt = format;
        qt.replace(QLatin1String("mm-dd"), QLatin1String("MM-dd")).replace(QLatin1String("hh"), QLatin1String("HH"));
        return dt.toString(qt);
    }
    if (format == QLatin1String("0"))
        return QString::number(v, 'f', 0);
    // The characters after "0." give the decimals: "0.00" has four characters, hence two.
    if (format.startsWith(QLatin1String("0.")))
        return QString::number(v, 'f', int(format.size() - 2));
    return QString::number(v, 'g', 15);
}

} // namespace

QStringList xlsxSheetNames(const QString& path) {
    QStringList names;
    const auto members = readMembers(path);
    if (!members)
        return names;
    QXmlStreamReader x(members->value(QStringLiteral("xl/workbook.xml")));
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("sheet"))
            names << x.attributes().value(QLatin1String("name")).toString();
    }
    return names;
}

std::optional<std::vector<QStringList>> readXlsxSheet(const QString& path, int sheet) {
    const auto members = readMembers(path);
    if (!members)
        return std::nullopt;
    // The number picks the member by its file name, counted from 1; the workbook's own sheet list
    // is not consulted.
    const QString sheetPath = QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet);
    if (!members->contains(sheetPath))
        return std::nullopt;

    QStringList strings;
    {
        QXmlStreamReader x(members->value(QStringLiteral("xl/sharedStrings.xml")));
        QString current;
        while (!x.atEnd()) {
            x.readNext();
            // Formatted text is split over several t elements, so they are joined until the si
            // ends. One entry per si, even an empty one, keeps the cells' indexes right.
            if (x.isStartElement() && x.name() == QLatin1String("si"))
                current.clear();
            else if (x.isStartElement() && x.name() == QLatin1String("t"))
                current += x.readElementText();
            else if (x.isEndElement() && x.name() == QLatin1String("si"))
                strings << current;
        }
    }
    // Built-in formats are used by id without being declared in the styles member, so those needed
    // are seeded here.
    QHash<int, QString> numFmts{{0, QStringLiteral("General")}, {1, QStringLiteral("0")},
                                {2, QStringLiteral("0.00")}, {14, QStringLiteral("yyyy-mm-dd")}};
    std::vector<QString> styleFormats;
    {
        QXmlStreamReader x(members->value(QStringLiteral("xl/styles.xml")));
        bool inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            // Other style lists hold xf elements too; counting only those inside cellXfs keeps the
            // positions equal to a cell's s attribute.
            if (x.isStartElement() && x.name() == QLatin1String("numFmt"))
                numFmts.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                               x.attributes().value(QLatin1String("formatCode")).toString());
            else if (x.isStartElement() && x.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (x.isEndElement() && x.name() == QLatin1String("cellXfs"))
                inCellXfs = false;
            else if (inCellXfs && x.isStartElement() && x.name() == QLatin1String("xf"))
                styleFormats.push_back(numFmts.value(x.attributes().value(QLatin1String("numFmtId")).toInt()));
        }
    }

    std::vector<QStringList> rows;
    QXmlStreamReader x(members->value(sheetPath));
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != QLatin1String("c"))
            continue;
        const auto a = x.attributes();
        const QString ref = a.value(QLatin1String("r")).toString();
        const int col = columnOf(ref);
        const int row = QStringView(ref).mid(ref.indexOf(QRegularExpression(QStringLiteral("[0-9]")))).toInt() - 1;
        const QString type = a.value(QLatin1String("t")).toString();
        const int style = a.value(QLatin1String("s")).toInt();
        QString value, inlineText;
        while (!(x.isEndElement() && x.name() == QLatin1String("c")) && !x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("v"))
                value = x.readElementText();
            else if (x.isStartElement() && x.name() == QLatin1String("t"))
                inlineText += x.readElementText();
        }
        QString text;
        // An index outside the string table gives an empty text.
        if (type == QLatin1String("s"))
            text = strings.value(value.toInt());
        else if (type == QLatin1String("inlineStr"))
            text = inlineText;
        else if (type == QLatin1String("str") || type == QLatin1String("b"))
            text = value;
        else if (!value.isEmpty())
            text = shown(value.toDouble(), size_t(style) < styleFormats.size() ? styleFormats[size_t(style)] : QString());
        if (row < 0 || col < 0)
            return std::nullopt;
        // The file may leave out empty rows and cells, so both are filled up to the position the
        // reference names: a lone C1 gives two empty texts before its own. Rows can therefore
        // differ in length.
        if (rows.size() <= size_t(row))
            rows.resize(size_t(row) + 1);
        QStringList& cells = rows[size_t(row)];
        while (cells.size() <= col)
            cells << QString();
        cells[col] = text;
    }
    // Broken XML also ends the loop above, so the rows gathered until then are discarded.
    if (x.hasError())
        return std::nullopt;
    return rows;
}

} // namespace korva::test
