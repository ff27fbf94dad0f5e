#pragma once
#include "business/BusinessStore.h"
#include <QString>

namespace korva::platform {
class Connection;
}

namespace korva::business {

// A stored record of kinds 2 to 6 as its entry dialog shows it for a modify, read by key from
// its table (never from a list's texts), and the values written back.
struct StoredRecord {
    int kind = 0;
    QString key;
    QString psnNum, psnName, depName;
    QString typeName;   // leave, trip, vacation and quota types; "" for rest
    QString begin, end; // "YYYY-MM-DD hh:mm:ss"; quotas "YYYY-MM-DD"
    double amount = 0;  // leave hours, trip days, vacation days, rest hours, quota total
    double rested = 0;  // quota: the used time (not written)
    QString year;       // quota
    QString reason, approver, remark;
};

// False when the record is gone. Throws DbError.
bool LoadStoredRecord(platform::Connection& conn, int kind, const QString& key, StoredRecord& out);

// Writes the edited values by key through the store: one transaction with the existence and
// the sealed test of the stored and the new span. A type name that names no type is refused.
// Quota computed by formula (compute): its total is the formula table's total of this record's
// person, year and type (0 when empty, 1.0 when the table has no such row); formulaTable is a
// plain name with cpsn_num, cyear, cvactype, ntotal.
WriteResult SaveRecordModify(platform::Connection& conn, const StoredRecord& edited, bool compute = false,
                             const QString& formulaTable = {});

} // namespace korva::business
