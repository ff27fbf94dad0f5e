/*
 * Keeps the list of layout items while it is being edited and decides which changes are accepted.
 * A showing begins with open, which fills the list and the flag settings; add, remove and the two
 * moves then work on that list, and confirm checks the text rebuilt from it. A refused change
 * leaves the list as it was and returns a resource text, in some cases with the field to focus. A
 * default Outcome means success.
 */
#include "timeclock/FileFormatEditing.h"
#include "host/Messages.h"

using korva::host::GetResString;

namespace korva::timeclock {

namespace {
QString text(const char* n) { return GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmFileFormatSet.") + QLatin1String(n)); }
FileFormatEditing::Outcome refuse(const QString& message, FileFormatEditing::Focus focus = FileFormatEditing::NoFocus) {
    return {false, message, focus};
}
} // namespace

QString FileFormatEditing::rowText(const LayoutItem& item) {
    return item.name + QLatin1Char('(') + QString::number(item.width) + QLatin1Char(')');
}

FileFormatEditing::Outcome FileFormatEditing::open(const QString& layout, bool first, bool end, bool flag,
                                                   const QString& value) {
    desFirst = first;
    desEnd = end;
    flagOn = flag;
    // With the flag option off the value handed in is dropped, so confirm and the catalogue do not
    // see a leftover flag.
    flagValue = flag ? value.trimmed() : QString();
    const LayoutParse p = ParseFileFormat(layout);
    // A refused layout comes back without items, so the list of an earlier showing is cleared here
    // too.
    items = p.items;
    if (p.ok())
        return {};
    QString why;
    switch (p.error) {
    case LayoutParse::MissingFinalBar:
        why = text("0029");
        break;
    case LayoutParse::BadWidth:
        why = text("0021");
        break;
    default:
        why = text("0019");
    }
    return refuse(text("0028") + QStringLiteral("\r\n") + why);
}

QString FileFormatEditing::defaultLength(const QString& name) const {
    for (const LayoutItem& c : catalogue())
        if (c.name == name)
            return QString::number(c.width);
    return {};
}

FileFormatEditing::Outcome FileFormatEditing::add(const QString& chosen, const QString& lengthText) {
    const QString name = chosen.trimmed();
    if (items.size() >= kMaxLayoutItems)
        return refuse(text("0019"));
    if (name.isEmpty())
        return refuse(text("0020"), FocusItem);
    const bool isFlag = name == FlagItem();
    // The flag item ignores the typed length: the flag value "A1" gives width 2. An empty value
    // would give "0" and fail as a width, which is why the flag check comes before the width check
    // and names the real cause.
    const WidthEntry w = isFlag ? ParseWidthEntry(QString::number(flagValue.size())) : ParseWidthEntry(lengthText);
    if (isFlag && flagValue.isEmpty())
        return refuse(text("0022"), FocusFlag);
    if (!w.ok)
        return refuse(text("0021"), isFlag ? NoFocus : FocusLength);
    if (name == YearItem() && w.width != 2 && w.width != 4)
        return refuse(YearItem() + text("0023"), FocusLength);
    // The filler may occur several times, as a line can have several stretches to skip; other
    // names may occur once.
    if (name != FillerItem()) {
        for (const LayoutItem& it : items)
            if (it.name == name)
                return refuse(text("0024"));
    }
    items.append({name, w.width});
    return {};
}

FileFormatEditing::Outcome FileFormatEditing::remove(int row) {
    if (row < 0 || row >= items.size())
        return refuse(text("0025"));
    items.removeAt(row);
    return {true, {}, FocusList};
}

bool FileFormatEditing::moveUp(int row) {
    if (row <= 0 || row >= items.size())
        return false;
    items.swapItemsAt(row, row - 1);
    return true;
}

bool FileFormatEditing::moveDown(int row) {
    // The last row has nothing below it: with 3 items, row 2 gives 3 >= 3 and is refused.
    if (row < 0 || row + 1 >= items.size())
        return false;
    items.swapItemsAt(row, row + 1);
    return true;
}

FileFormatEditing::Outcome FileFormatEditing::confirm() const {
    if (flagOn && flagValue.isEmpty())
        return refuse(text("0011"), FocusFlag);
    const QString layout = layoutString();
    // Tested before the required names, because an empty text would otherwise be reported as
    // lacking the card item.
    if (layout.isEmpty())
        return refuse(text("0012"), FocusItem);
    const QString missing = MissingRequiredItem(layout);
    if (!missing.isEmpty())
        return refuse(text("0013") + QLatin1Char(' ') + missing + QLatin1Char('!'));
    return {};
}

} // namespace korva::timeclock
