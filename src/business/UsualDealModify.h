#pragma once
#include "business/BusinessModify.h"
#include <QString>
#include <functional>

namespace korva::business {

class tbmUsualDeal;

// The workbench's modify command, over the entry dialogs.

// Modify: the one marked record of the shown kind, read by key into its entry dialog and,
// after OK, written back by key; the list then shows its first page (the quota view for
// quotas).
void ModifyDeal(tbmUsualDeal& w);

// How Modify edits a record of kinds 2 to 6 in the business entry dialog: shows the stored
// values, and on OK leaves the confirmed ones in edit.record (a quota: compute when its total
// comes from its type's formula, in the workbench's strVacRateTable). False: cancelled. Filled
// by the dialog's owner; while empty, Modify of those kinds stops after the selection checks.
struct RecordEdit {
    StoredRecord record;
    bool compute = false;
    // When given, the editor writes at its OK through it (with edit.record as confirmed): "" once
    // written, else what the clerk is told; the dialog then stays open with what was typed.
    std::function<QString(RecordEdit&)> save;
};
using RecordEditor = std::function<bool(tbmUsualDeal&, RecordEdit&)>;
RecordEditor& businessRecordEditor();

// What Modify says when nothing or more than one record is marked.
QString ModifyNothingSelected(int kind);
QString ModifyOnlyOne(int kind);

} // namespace korva::business
