#pragma once
#include "host/PeriodModel.h"
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace korva::platform {
class Connection;
}

// The schedule matrix without widgets: the span it shows, its pages of persons and the shift
// names of one page, read in two set-based statements whatever the page size.
namespace korva::scheduling {

using platform::Connection;

constexpr int MatrixMaxDays = 31;  // date columns at most
constexpr int MatrixFixedCols = 5; // flag, department code, code, name, department name
constexpr int MatrixMaxPageSize = 1000;
inline const char* const MatrixPageKey = "TM0201";

// ---- span
struct SpanRequest {
    bool byPeriod = true;
    QString periodText; // "cYear-cMonth" as the combo shows it
    QDate start, end;   // the pickers, in date mode
};
struct SpanResult {
    host::DateSpan span;
    bool cut = false; // the end was brought back to 31 days after the start
    QString message;  // "" when the span is usable
    bool ok() const { return message.isEmpty(); }
};
// The span to show: the chosen period's dates or the pickers', in order, at most 31 days.
SpanResult ResolveSpan(const host::PeriodModel& periods, const SpanRequest& request);
// The dates of a span, first to last.
QList<QDate> SpanDates(const host::DateSpan& span);

// ---- pages
// Pages of the selected persons: 0 when there are none.
int MatrixPageCount(int persons, int pageSize);
// A page asked for, brought within 1..pageCount (1 when there are no pages).
int ClampMatrixPage(int page, int pageCount);
// The page size stored for the operator as the matrix uses it: 30 when none, 0 or below,
// at most 1000.
int LoadMatrixPageSize();
// A typed page size: empty, 0 or negative gives 30, above 1000 gives 1000. False for text that
// is no number (nothing is stored then). Otherwise the size is stored for the operator.
bool ApplyMatrixPageSize(const QString& text, int& size);
// A typed page number: empty gives 1; false for text that is no number.
bool ParsePageNumber(const QString& text, int& page);

// ---- rest-day types
struct RestType {
    QString code, name;
};
// Every rest-day type in the order read. Throws DbError.
std::vector<RestType> ReadRestTypes(Connection& c);
// The trimmed code of the type of that name; "" when none or the read fails.
QString GetRestTypeCode(Connection& c, const QString& name);
// The rest dates of the type inside the span. Throws DbError.
QSet<QDate> ReadRestDates(Connection& c, const QString& typeCode, const host::DateSpan& span);

// ---- one page
struct MatrixRow {
    bool inService = false; // person type beginning "10" or "90"
    QString deptCode, code, name, deptName;
    QStringList cells; // one shift name per day of the span ("" for none)
};
// The persons of the shown person table with their in-service flag and department code (as
// the person table holds them), ordered by department code and person code, and their
// shift names in the span: a shift without a shift class shows its code. Two statements;
// throws DbError.
std::vector<MatrixRow> ReadMatrixPage(Connection& c, const QString& shownTable, const host::DateSpan& span);

} // namespace korva::scheduling
