// The overtime tab's add command: the overtime entry dialog saves entry after entry itself.
#include "UsualDealAdd.h"
#include "business/WOTEditRequest.h"
#include "tbmUsualDeal.h"

namespace korva::business {

void AddOvertimeDeal(tbmUsualDeal& w) {
    WOTEditRequest r;
    r.blnNew = true;
    r.blnShowNeed = true;
    r.iFromFlag = 100;
    r.helpContext = 40000203;
    r.strTable = w.strTempPsn;
    ShowWOTEdit(r, &w);
    // The dialog saved what it accepted; show it whatever the way it closed.
    w.SaveSelectedPersons();
    w.ShowDealData(1, w.strStart, w.strEnd, 0, false);
}

} // namespace korva::business
