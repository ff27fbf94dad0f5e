#pragma once

namespace korva::business {

class tbmUsualDeal;

// The add command of the overtime tab: opens the overtime entry dialog for the workbench's
// persons and refreshes the list afterwards.
void AddOvertimeDeal(tbmUsualDeal& w);

} // namespace korva::business
