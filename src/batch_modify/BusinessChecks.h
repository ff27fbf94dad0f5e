#pragma once
#include <QString>
#include <vector>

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
// A vacation's quota and a rest record's overtime balance are not tested here: a batch tests
// them for all its records at once (below).
bool CheckVacValue(const BusinessRecord& r);
bool CheckVacRateValue(const BusinessRecord& r);
bool CheckOverTimeToRestValue(const BusinessRecord& r, bool* focus = nullptr);

// The tests of a batch's amounts, made after its new values are written, inside its transaction:
// each person's selected records together, never one record against the others' old amounts.
// Each vacation against the quota left without itself (the selection's other records at their
// new amounts). A person short refuses with *isShort set and shows nothing, unless the clerk has
// already accepted that (shortAccepted): the writer asks after its rollback and runs again.
bool CheckVacQuotas(const std::vector<BusinessRecord>& records, bool shortAccepted, bool* isShort);
extern const char* const kVacQuotaQuestion;
// Each person's overtime balance with every selected rest record at its new amount: below zero
// refuses with "该人员的需要调休的时间大于可调休时间！".
bool CheckRestBalances(const std::vector<BusinessRecord>& records);

} // namespace korva::batch_modify
