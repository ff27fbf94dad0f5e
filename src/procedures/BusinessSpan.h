#pragma once
#include "procedures/DayEngine.h"
#include <QHash>
#include <QString>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::procedures {

// One business span as the entry dialogs ask for its amount.
struct SpanRequest {
    int kind = Leave; // DayEngine's BusinessKind
    bool includesRestDays = false;
    bool inDays = false; // the kind's time unit counts days
    Instant begin = 0, end = 0;
};

// The span's amount per person, as the day computation will carry it: the sum of businessShare
// over the person's days, read once for all persons from two days before the span to two days
// after it (a day without a row or without a working shift counts as a rest day), rounded to
// four decimals. Persons: those of personTable (a plain name with cPsn_Num), or onePerson when
// the table name is empty. Every person gets an entry. Throws DbError.
QHash<QString, double> businessSpanAmounts(platform::Connection& conn, const QString& personTable,
                                           const QString& onePerson, const SpanRequest& span);

// A stored record: its person (a key, as stored) and its span with its kind's counting.
struct RecordSpan {
    QString person;
    SpanRequest span;
};

// Each record's amount as businessSpanAmounts gives it, from the day rows as they stand now,
// in the records' order: the day rows of the persons of personTable (a plain name with
// cPsn_Num) read once for all the records. Throws DbError.
std::vector<double> businessRecordAmounts(platform::Connection& conn, const QString& personTable,
                                          const std::vector<RecordSpan>& records);
// The same for records of any persons, each person's day rows read apart (a few records, as a
// save of new or edited ones writes). Throws DbError.
std::vector<double> businessRecordAmounts(platform::Connection& conn, const std::vector<RecordSpan>& records);

// Inside a writer of shifts, after its rows are written: every leave and trip of the persons of
// personTable (a plain name with cPsn_Num) whose amount the days from `from` to `to` enter gets
// the amount the entry computes from the day rows as they now stand. A record touching a sealed
// period keeps its amount; vacation and rest amounts, which a clerk types, are not touched.
// Returns the records whose amount changed. Throws DbError.
int refreshScheduledAmounts(platform::Connection& conn, const QString& personTable, const QDate& from,
                            const QDate& to);

} // namespace korva::procedures
