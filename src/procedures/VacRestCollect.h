#pragma once
#include "procedures/ComputeScope.h"
#include <QString>

namespace korva::platform {
class Connection;
}

namespace korva::procedures {

constexpr int kVacRestChunkPersons = 100000;

// What one call of the vacation-use collection did, for the benchmark.
struct VacRestStats {
    int rowsRead = 0;    // quota rows answered
    int rowsWritten = 0; // rows left in the work table
    int chunks = 0;      // parts of the persons answered one after the other
    double readSeconds = 0, writeSeconds = 0;
};

// The vacation already taken per person, vacation type and quota year. workTable names a
// private work table of this connection (a leading "tempdb.." is dropped) with the columns
// cPsn_num, cYear, cVacType, nRestNow, holding the (person, type) pairs to answer. Afterwards
// it holds, for each pair with a person, one row per year in which the person has a quota of
// that type: nRestNow = the quota's nRested plus the nVacDays of the person's vacation of that
// type assigned to it (0 when none), in the unit of time unit 2. A vacation belongs to the quota
// whose validity (first day to last day, whole days) holds its begin, the later-beginning one
// when two do; the record whose iRecordID is recordId ("" for none) is left out.
// The persons are answered chunkPersons at a time, so the quota and vacation rows held stay
// bounded however many persons there are; a person's quotas and vacations are a few rows (held in
// about as much memory as the person's pairs asked, which are held whole), so a chunk holds many
// more persons than a computation's chunk of months of days and swipes. When one chunk holds every person
// asked and they are most of the company, the two tables are read whole, once.
// One transaction; false with the reason and nothing written on failure.
bool hr_sp_tm_VacRestCollect(platform::Connection& conn, const QString& workTable, const QString& recordId,
                             QString* error = nullptr, VacRestStats* stats = nullptr,
                             int chunkPersons = kVacRestChunkPersons);

} // namespace korva::procedures
