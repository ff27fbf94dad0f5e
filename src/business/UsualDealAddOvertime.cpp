// The overtime tab's add command; the overtime entry dialog fills it.
#include "UsualDealAdd.h"
#include "host/Messages.h"

namespace korva::business {

void AddOvertimeDeal(tbmUsualDeal&) {
    host::ShowInfo(QStringLiteral("加班登记尚未提供。"));
}

} // namespace korva::business
