/*
 * Converts between the layout text and a list of named widths, and supplies the names, default
 * items and limits both sides rely on. ParseFileFormat checks the shape of the whole text first
 * and the single widths after that; BuildFileFormat writes the list back in the same form. Typed
 * widths take a more lenient path through LeadingNumber. The functions share no state.
 */
#include "timeclock/FileLayout.h"
#include <cmath>

namespace korva::timeclock {

QString CardItem() { return QStringLiteral("卡号"); }
QString YearItem() { return QStringLiteral("年"); }
QString MonthItem() { return QStringLiteral("月"); }
QString DayItem() { return QStringLiteral("日"); }
QString HourItem() { return QStringLiteral("小时"); }
QString MinuteItem() { return QStringLiteral("分钟"); }
QString MachineItem() { return QStringLiteral("考勤机号"); }
QString FillerItem() { return QStringLiteral("无关项"); }
QString FlagItem() { return QStringLiteral("考勤标志"); }

QList<LayoutItem> DefaultLayoutItems() {
    return {{CardItem(), 8}, {YearItem(), 4},   {MonthItem(), 2},   {DayItem(), 2},
            {HourItem(), 2}, {MinuteItem(), 2}, {MachineItem(), 3}, {FillerItem(), 6}};
}

QList<LayoutItem> LayoutCatalogue(bool flagOn, const QString& flagValue) {
    QList<LayoutItem> c = DefaultLayoutItems();
    if (flagOn)
        c.append({FlagItem(), static_cast<int>(flagValue.trimmed().size())});
    return c;
}

// nearbyint follows the current floating-point rounding mode, which is half-to-even unless the
// program changes it.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Scans an optional sign, then ASCII digits with at most one point, and converts just that prefix:
// "-.5x" gives -0.5. A prefix without a digit, such as "+.", gives 0.
double LeadingNumber(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    bool digits = false, point = false;
    while (i < t.size()) {
        if (t[i].isDigit() && t[i].unicode() < 128)
            digits = true;
        else if (t[i] == QLatin1Char('.') && !point)
            point = true;
        else
            break;
        ++i;
    }
    if (!digits)
        return 0;
    return t.left(i).toDouble();
}

WidthEntry ParseWidthEntry(const QString& text) {
    const double w = LeadingNumber(text);
    WidthEntry e;
    // The range is tested before the cast, so a number too large for int never reaches the
    // conversion.
    if (w >= 1 && w <= kMaxItemWidth && w == std::floor(w)) {
        e.ok = true;
        e.width = static_cast<int>(w);
    }
    return e;
}

LayoutParse ParseFileFormat(const QString& layout) {
    LayoutParse r;
    const QString s = layout.trimmed();
    if (s.isEmpty()) {
        r.items = DefaultLayoutItems();
        return r;
    }
    const QStringList parts = s.split(QLatin1Char('|'));
    const int bars = static_cast<int>(parts.size()) - 1;
    // "A|8|B|4|" has 4 bars, hence 2 items. "A|8|B|" has 3 bars: 1.5 rounds to 2, and 3 != 4
    // refuses it although it ends with a bar.
    const int count = RoundHalfEven(bars / 2.0);
    if (!s.endsWith(QLatin1Char('|')) || bars != 2 * count) {
        r.error = LayoutParse::MissingFinalBar;
        return r;
    }
    if (count > kMaxLayoutItems) {
        r.error = LayoutParse::TooManyItems;
        return r;
    }
    for (int i = 0; i < count; ++i) {
        const QString w = parts[2 * i + 1].trimmed();
        // toInt alone would also take a sign, as in "+8"; the digit test refuses that. Digits too
        // many for an int make toInt clear ok.
        bool ok = !w.isEmpty();
        for (const QChar c : w)
            ok = ok && c.isDigit() && c.unicode() < 128;
        const int width = ok ? w.toInt(&ok) : 0;
        if (!ok || width < 1 || width > kMaxItemWidth) {
            r.error = LayoutParse::BadWidth;
            // Drops the items read before the bad one, so a caller does not get part of a layout.
            r.items.clear();
            return r;
        }
        r.items.append({parts[2 * i], width});
    }
    return r;
}

QString BuildFileFormat(const QList<LayoutItem>& items) {
    QString s;
    for (const LayoutItem& it : items)
        s += it.name + QLatin1Char('|') + QString::number(it.width) + QLatin1Char('|');
    return s;
}

int LayoutLineWidth(const QList<LayoutItem>& items) {
    int n = 0;
    for (const LayoutItem& it : items)
        n += it.width;
    return n;
}

QString MissingRequiredItem(const QString& layout) {
    for (const QString& name : {CardItem(), YearItem(), MonthItem(), DayItem(), HourItem(), MinuteItem()})
        if (!layout.contains(name))
            return name;
    return {};
}

} // namespace korva::timeclock
