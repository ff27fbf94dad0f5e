#pragma once
#include <QString>

namespace korva::host {

// Refuses a leave (kind 2), business trip (3), vacation (4) or overtime-taken-as-rest (5) span
// that overlaps, to the minute and with touching ends counted, a stored span of the same person
// of any of these kinds. The check is for psnNum when it is not blank, else for every person of
// personsTable (a table or view with cpsn_num, named as a plain identifier). A modified record
// passes its own key and kind so that it is left out of its own table; ownKey comes back trimmed.
// True when nothing conflicts; false after the message of the first conflicting kind (leave,
// trip, vacation, rest in that order), or after that kind's failure message.
bool CheckBusinessOverlap(const QString& personsTable, int kind, const QString& beginTime,
                          const QString& endTime, const QString& psnNum, QString& ownKey);

// Fills nTotal of the quota work table tempTable (plain name; columns of the vacation quotas)
// from the formulas of the vacation types that use one, each type's formula on that type's rows,
// all in one transaction. A formula that does not translate is reported and skipped.
// True when the quotas were computed or no type uses a formula; false on any other failure.
bool ComputeVacRates(const QString& tempTable);

} // namespace korva::host
