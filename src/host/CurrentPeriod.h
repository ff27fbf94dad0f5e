#pragma once
#include <QDate>
#include <QString>

namespace korva::host {

// The attendance period that holds the login date, "<cYear>-<cMonth>"; "" with a message when
// there is none.
QString GetCurrentPeriod();
// Its first and last day. Both start as today; false when there is no such period (with the
// message) or the database fails (without one).
bool GetCurrentPeriodDates(QDate& beginDate, QDate& endDate);

} // namespace korva::host
