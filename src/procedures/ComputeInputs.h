#pragma once
#include "procedures/ComputeScope.h"
#include "platform/data/ColumnLimits.h"
#include "procedures/DayEngine.h"
#include <QHash>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::procedures {

// Minutes before an overtime's start and after its end in which a swipe still counts, for
// records registered without card window times.
struct OvertimeExcursion {
    int ahead = 30, forward = 30;
};
OvertimeExcursion loadExcursion(platform::Connection& conn);

// An overtime record's planned span and card window on the calendar.
struct OvertimeTimes {
    bool valid = false;
    Instant on = 0, off = 0, windowBegin = 0, windowEnd = 0;
};
// Window begin: the swipe begin on the overtime date plus the on offset, a day earlier when it
// lies after the on time; end: the swipe end plus the off offset, a day later when it lies
// before the off time. Without window times: the span widened by the excursion.
OvertimeTimes overtimeTimes(const QDate& date, const QVariant& onTime, const QVariant& onOffset,
                            const QVariant& offTime, const QVariant& offOffset, const QVariant& beginTime,
                            const QVariant& endTime, const OvertimeExcursion& excursion);
// The same of the times as seconds of the day (-1 for none) and the offsets in days.
OvertimeTimes overtimeTimes(const QDate& date, int on, int onOffset, int off, int offOffset, int begin, int end,
                            const OvertimeExcursion& excursion);

// A period of a shift class placed relative to its duty date (window rule of the shift model).
ShiftPeriod placePeriod(const QString& onTime, int onOffset, const QString& offTime, int offOffset,
                        const QString& beginTime, const QString& endTime);

// Everything the day computation needs, read in a few set-based statements.
struct ComputeInputs {
    EngineSettings settings;
    std::map<QString, std::unique_ptr<Shift>> shifts;
    std::vector<std::unique_ptr<BusinessType>> types;
    QStringList sumColumns; // day summary columns written, as the item dictionary names them
    std::vector<std::optional<platform::ItemLimits>> sumLimits; // what each holds (nothing: unchecked)
    std::vector<QString> codes;        // person codes, one per entry of persons
    std::vector<PersonIn> persons;
    int dayRows = 0;   // rows to compute
    int swipeRows = 0; // swipes read
};

// More of each day row, read in the same pass as the inputs (see loadDayInputs).
class DayRowsAlso {
public:
    virtual ~DayRowsAlso() = default;
    // Once the types are known (in.sumColumns): the columns to add over the day rows (alias d),
    // empty for none, with their values bound ahead of the read's own; binary: PostgreSQL's values
    // in the server's binary forms.
    virtual QString columns(const ComputeInputs& in, QVariantList& params, bool& binary) = 0;
    // Each day row to compute, its added columns from first on.
    virtual void row(const RowValues& r, int first) = 0;
    // After the read; given: whether the rows came with the added columns.
    virtual void done(bool given) = 0;
};

// Every shift class with its periods, by code ('_A' the rest shift, without periods).
void loadShifts(platform::Connection& conn, std::map<QString, std::unique_ptr<Shift>>& shifts);

// Reads the person-day rows of the scope's attendance persons (and their neighbours two days either side,
// which share swipes with them), shifts, rules, deduction segments, sealed periods and the swipes. progress
// gets the share of the read done (below 1) every few thousand rows of the long reads. also: more columns of
// each day row, read with it.
void loadDayInputs(platform::Connection& conn, const ComputeScope& scope, const ScopeTable& persons,
                   ComputeInputs& in, const std::function<void(double share)>& progress = {},
                   DayRowsAlso* also = nullptr);

// What a record holding its amount had drawn on it by the day before `before`: each of the
// person's day rows from the record's first day on credits its share, in the kind's unit, as the
// day computation credits it.
double drawnBefore(platform::Connection& conn, const std::map<QString, std::unique_ptr<Shift>>& shifts,
                   const QString& person, const Business& record, bool inDays, const QDate& before);

// Sealed attendance periods as date ranges.
struct SealedDates {
    std::vector<std::pair<QDate, QDate>> ranges;
    bool contains(const QDate& d) const { return touches(d, d); }
    // Some day of a..b (either order) is sealed; a sealed period or a day that cannot be read counts.
    bool touches(QDate a, QDate b) const;
    // The last sealed day; invalid when nothing is sealed.
    QDate lastDay() const;
};
// Inside a write transaction the periods stay locked against sealing until it ends (the periods'
// shared writer lock), so a writer's test holds until its commit.
SealedDates loadSealedDates(platform::Connection& conn);
// The day summary column each overtime type that sums its time adds its records' hours to, by
// type code (trimmed), the column as the table spells it. Throws DbError.
QHash<QString, QString> overtimeSumColumns(platform::Connection& conn);

// Locks the day rows `from` names (aliased d, as "FROM ... WHERE ..." text) in key order, person
// code then date, before they are written: two writers of the same day rows then wait for each
// other and never cross. PostgreSQL only; SQLite's write transaction has every row already.
void lockDayRows(platform::Connection& conn, const QString& from, const QVariantList& params = {});

} // namespace korva::procedures
