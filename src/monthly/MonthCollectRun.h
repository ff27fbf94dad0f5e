#pragma once
#include "monthly/MonthAggregation.h"

class QWidget;

namespace korva::monthly {

// The aggregation run as the monthly windows start it: the hourglass and the wait note
// "   正在处理，请等待..." over owner while CollectMonthResult runs; a failure shows its message,
// formulas that did not translate are named in one box afterwards. True when the run succeeded.
bool CollectMonthReuslt(QWidget* owner, platform::Connection& conn, const MonthAggregationRequest& request);

} // namespace korva::monthly
