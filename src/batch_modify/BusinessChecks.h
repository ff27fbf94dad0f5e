#pragma once
#include <QString>

namespace korva::batch_modify {

// One selected business record as stored, with the one replaced item put in. Dates and times
// as the dialog writes them: "YYYY/MM/DD HH:MM:SS" (a quota's days "YYYY/MM/DD").
struct BusinessRecord {
    int kind = 0; // 1 overtime .. 6 vacation quota
    QString key;
    QString psnNum, psnName;
    QString typeCode;           // overtime, leave, trip and vacation types
    QString begin, end;         // kinds 2 to 6
    QString storedBegin, storedEnd; // the span before the change (also sealed: nothing moves out of it)
    double amount = 0;          // overtime hours, leave hours, trip days, vacation, rest hours, quota total
    double rested = 0;          // quota: the used amount
    QString year;               // quota year
    QString jbDate;             // overtime: its date "YYYY/MM/DD"
    QString recordNo;           // vacation: iRecordID
    int computeType = 0;        // overtime
    QString approver, reason, remark;
};

// The checks of the six kinds on one record; each shows its one message and refuses with false,
// or ends on the kind's failure message when something cannot be read. focus: the refusal puts
// the focus back into the value box.
bool CheckOverTimeValue(const BusinessRecord& r, const QString& itemCode, bool* focus = nullptr);
bool CheckLeaveValue(const BusinessRecord& r);
bool CheckErrandValue(const BusinessRecord& r);
// May ask whether to save a vacation above the remaining quota; No refuses.
bool CheckVacValue(const BusinessRecord& r);
bool CheckVacRateValue(const BusinessRecord& r);
bool CheckOverTimeToRestValue(const BusinessRecord& r, bool* focus = nullptr);

} // namespace korva::batch_modify
