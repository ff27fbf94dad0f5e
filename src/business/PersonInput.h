#pragma once
#include <QString>
#include <QStringList>

class QWidget;

namespace korva::platform {
class Connection;
}

namespace korva::business {

// Persons named in an entry dialog's person box or picked in the person reference, written into
// the opener's person work table (a plain table name with vcardno, cDepCode, cPsn_Num,
// cPsn_Name). Only attendance persons within the operator's department rights are taken.

// The box's comma list of person codes or names: blanks removed, repeated commas collapsed, one
// leading and one trailing comma dropped. Each entry is taken as a code, else as the name of the
// lowest code not yet taken; entries that match nobody are dropped. The table afterwards holds
// exactly the persons recognised, and the names come back joined by ",". On a failure the clerk
// is told (the busy text when another user's write was in the way), the table is left empty, ""
// comes back and failed says so: the caller keeps the box as typed, to be read again.
QString ParsePersonInput(platform::Connection& conn, const QString& tableName, const QString& text,
                         bool* failed = nullptr);

// The person reference in multi-pick mode. True when the clerk confirmed; then names holds the
// names joined by "," and codes the codes, in the picker's order. A confirmation without a
// ticked row returns true with both left as they were. False when cancelled or on a failure
// (told to the clerk).
bool ShowPersonRef(QString& names, QStringList& codes, QWidget* parent = nullptr);

// Replaces the persons of the work table by these codes (attendance persons only), in one
// transaction. Throws DbError.
void WritePersonTable(platform::Connection& conn, const QString& tableName, const QStringList& codes);

// The reference button of a person box: shows the picker and, when persons were ticked, writes
// them into the work table and puts their names into box. A confirmation without a ticked row
// keeps the previous persons. False when cancelled or failed (told to the clerk).
bool PickPersonsInto(platform::Connection& conn, const QString& tableName, QString& box,
                     QWidget* parent = nullptr);

} // namespace korva::business
