#pragma once
#include "timeclock/FileLayout.h"

// The working state and the checks of the layout editor, without widgets.
namespace korva::timeclock {

class FileFormatEditing {
public:
    enum Focus { NoFocus, FocusItem, FocusLength, FocusFlag, FocusList };
    struct Outcome {
        bool ok = true;
        QString message; // the text to show when refused
        Focus focus = NoFocus;
    };

    // Starts a showing from the values handed in; a layout that cannot be read is refused
    // with "初始化发生错误" and the reason, the list staying empty.
    Outcome open(const QString& layout, bool desFirst, bool desEnd, bool flagOn, const QString& flagValue);

    QList<LayoutItem> items;
    bool desFirst = false;
    bool desEnd = false;
    bool flagOn = false;
    QString flagValue; // trimmed

    // The entries the chooser offers (the flag item only while the flag option is on).
    QList<LayoutItem> catalogue() const { return LayoutCatalogue(flagOn, flagValue); }
    // Default width text of a chooser entry ("" for none).
    QString defaultLength(const QString& name) const;
    // Appends the chosen entry with the typed width (the flag item takes the flag value's length).
    Outcome add(const QString& chosenName, const QString& lengthText);
    Outcome remove(int row);
    void clear() { items.clear(); }
    bool moveUp(int row);
    bool moveDown(int row);
    QString layoutString() const { return BuildFileFormat(items); }
    // The OK checks; ok means the editor may close with the result.
    Outcome confirm() const;
    // "卡号(8)"
    static QString rowText(const LayoutItem& item);
};

} // namespace korva::timeclock
