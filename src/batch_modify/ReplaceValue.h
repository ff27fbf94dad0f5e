#pragma once
#include "batch_modify/ReplaceCatalog.h"
#include <QDate>
#include <QString>
#include <QTime>

namespace korva::platform {
class clsRefBrowser;
class Connection;
}

namespace korva::batch_modify {

// The value as the dialog's controls hold it: the value box (text, and the code of a chosen
// reference, type or yes/no entry as its tag) and the date and time pickers.
struct ReplaceValue {
    QString text;
    QString tag;
    QDate date; // the date picker (type 5) or the date of a date and time (14)
    QTime time; // the time picker (16) or the time of a date and time (14)
};

struct ValueCheck {
    bool ok = false;
    bool focus = false; // the refusal puts the focus back into the value box
};

// Checks the value of the item for the target before anything is written; every refusal shows
// its message. Normalises the value box: dates "YYYY/MM/DD", date and time "YYYY/MM/DD
// HH:MM:SS", times "HH:MM:SS" (text and tag alike); a typed reference becomes the found row's
// name with its code as the tag, and one that is not found is refused. An unexpected failure
// is shown and refuses.
ValueCheck CheckReplaceValue(ReplaceTarget target, const ReplaceItem& item, ReplaceValue& value,
                             platform::clsRefBrowser& browser);

// The refusal of a decimal text that the item's column (as the database declares it) cannot
// keep once rounded to its scale; "" when it fits or the item has no numeric column. Throws DbError.
QString NumericValueRefusal(platform::Connection& conn, ReplaceTarget target, const ReplaceItem& item,
                            const QString& text);
// A decimal text as the item's column stores it: rounded to its scale on the typed digits, half
// away from zero ("1.005" into two places is "1.01"); the text itself for no numeric column.
QString StoredDecimalText(platform::Connection& conn, ReplaceTarget target, const ReplaceItem& item,
                          const QString& text);

// The name of a valid job (no abolish date, or one after the login date) whose code, or failing
// that whose name, is the value; "" when none. Only the job table is known. Throws DbError.
QString GetRefName(const QString& refTable, const QString& value);

// Why a database step failed, in the clerk's words, to follow the step's own message. The
// driver's text (English, with table and column names) goes to the log, the step named.
QString DatabaseFailureReason(const char* step, const QString& driverText);

// The reference kind of the browser for an item's reference object and table.
int ReferenceKind(const QString& referenceObj, const QString& referTable);

} // namespace korva::batch_modify
