#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The fixed-width line layout of a swipe data file: "卡号|8|年|4|...|", every name and every
// width followed by "|". Pure functions; the layout editor and the import both use them.
namespace korva::timeclock {

struct LayoutItem {
    QString name;
    int width = 0;
    bool operator==(const LayoutItem&) const = default;
};

inline constexpr int kMaxLayoutItems = 30;
inline constexpr int kMaxItemWidth = 100;

// Catalogue names.
QString CardItem();      // "卡号"
QString YearItem();      // "年"
QString MonthItem();     // "月"
QString DayItem();       // "日"
QString HourItem();      // "小时"
QString MinuteItem();    // "分钟"
QString MachineItem();   // "考勤机号"
QString FillerItem();    // "无关项"
QString FlagItem();      // "考勤标志"

// The eight catalogue entries with their default widths (the flag item is not among them).
QList<LayoutItem> DefaultLayoutItems();
// The catalogue as the editor offers it: the eight, plus the flag item (width = length of the
// trimmed flag value) while the flag option is on.
QList<LayoutItem> LayoutCatalogue(bool flagOn, const QString& flagValue);

struct LayoutParse {
    enum Error { None, MissingFinalBar, BadWidth, TooManyItems };
    Error error = None;
    QList<LayoutItem> items;
    bool ok() const { return error == None; }
};
// Reads a layout string. Blank gives the eight default items. Refused: a string that does not
// end with its final "|" (its last item would be lost), a width that is not a whole number
// from 1 to 100, more than 30 items.
LayoutParse ParseFileFormat(const QString& layout);
// name|width| for every item; the empty list gives the empty text.
QString BuildFileFormat(const QList<LayoutItem>& items);
// Characters a line of this layout has.
int LayoutLineWidth(const QList<LayoutItem>& items);

// Half-to-even rounding of the host ("2.5" is 2, "3.5" is 4).
int RoundHalfEven(double v);
// The number at the start of a text, as the host reads it ("8abc" is 8, "abc" is 0, "0.4" 0.4).
double LeadingNumber(const QString& text);

// Width typed in the editor: the number at the start of the trimmed text; accepted when it is
// a whole number from 1 to 100 ("8abc" gives 8; "0.4", "2.5", "abc", "101" are refused).
struct WidthEntry {
    bool ok = false;
    int width = 0;
};
WidthEntry ParseWidthEntry(const QString& text);

// Missing one of the six required names, in the order 卡号, 年, 月, 日, 小时, 分钟; empty when
// all occur anywhere in the layout string.
QString MissingRequiredItem(const QString& layout);

} // namespace korva::timeclock
