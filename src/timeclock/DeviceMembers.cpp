/*
 * Fills the host's hook table with callables that open the device screens and pass actions on to
 * the register window. The object at the end does this while the program's static objects are
 * built, so host code calls the hooks without knowing the window classes. The figure dialog and
 * the register window are shared instances, and a hook that needs a state or card list sets it on
 * the instance before showing it. The register window is made modal by a local event loop.
 */
#include "host/clsProductFacade.h"
#include "platform/services/MessageBox.h"
#include "timeclock/DeviceTypeCatalogue.h"
#include "timeclock/tbmFigureBack.h"
#include "timeclock/tbmMachineManage.h"
#include "timeclock/tbmMachineRange.h"
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QSet>

// The facade's device members reach the device screens through the host's hook table.
namespace korva::timeclock {

namespace {

// Shows the register window modally and waits until it is hidden or gone.
void showRegisterModally() {
    // The window can be destroyed while the loop runs; the pointer then turns null and the
    // clean-up below is skipped.
    QPointer<tbmMachineManage> r = &tbmMachineManage::instance();
    struct HideWatch : QObject {
        QEventLoop* loop;
        bool eventFilter(QObject*, QEvent* e) override {
            // Returning false lets the window handle its own events as usual; the filter only
            // listens.
            if (e->type() == QEvent::Hide)
                loop->quit();
            return false;
        }
    };
    QEventLoop loop;
    HideWatch watch;
    watch.loop = &loop;
    r->installEventFilter(&watch);
    // A second way out of the loop: a window being destroyed need not send a Hide event that the
    // filter sees.
    QObject::connect(r.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    const Qt::WindowModality before = r->windowModality();
    // Set before show(), because Qt applies a new modality to a visible window only once it is
    // hidden and shown again.
    r->setWindowModality(Qt::ApplicationModal);
    r->show();
    loop.exec();
    if (r) {
        r->removeEventFilter(&watch);
        r->setWindowModality(before);
    }
}

// The windows are fetched inside the lambdas, not in this constructor: it runs before main, when
// no QApplication exists and no widget may be made.
struct RegisterDeviceMembers {
    RegisterDeviceMembers() {
        auto& m = host::TimeClockMembers::instance();
        m.subModify = [] { return tbmMachineManage::instance().SubModify(); };
        m.subDelete = [] { tbmMachineManage::instance().SubDelete(); };
        m.subSave = [] { tbmMachineManage::instance().SubSave(); };
        m.showMachineDlg = [] { showRegisterModally(); };
        m.showMachineRangeDlg = [] {
            MachineSearchRange& range = tbmMachineManage::instance().range;
            tbmMachineRange dialog(MachineXmlPath(), range);
            korva::platform::DialogService::exec(dialog);
        };
        m.test = [] {
            tbmFigureBack& d = tbmFigureBack::shared();
            d.show();
            d.raise();
        };
        // The hook held until now is captured before being replaced. Flag 0 opens the figure
        // dialog in state 3, the swipe download; another flag goes to the earlier hook, or does
        // nothing if there was none.
        m.showModalDlg = [previous = m.showModalDlg](short& flag) {
            if (flag == 0) {
                tbmFigureBack& d = tbmFigureBack::shared();
                d.iGetState = 3;
                korva::platform::DialogService::exec(d);
            } else if (previous) {
                previous(flag);
            }
        };
        m.showFigureBackDlg = [](short state, QStringList& cards, short count) {
            // A card twice, or fewer cards than counted, is no list: nothing shows.
            if (count < 0 || count > cards.size())
                return;
            // The list is built apart, so a refused call leaves the shared dialog unchanged. For
            // cards A, B, A a count of 2 passes A and B, while a count of 3 meets A again and
            // returns. A count of 0 opens the dialog with an empty list.
            QStringList keys;
            QSet<QString> seen;
            for (int i = 0; i < count; ++i) {
                if (seen.contains(cards[i]))
                    return;
                seen.insert(cards[i]);
                keys << cards[i];
            }
            tbmFigureBack& d = tbmFigureBack::shared();
            d.dct = keys;
            d.iGetState = state;
            d.IsNew = true;
            korva::platform::DialogService::exec(d);
        };
    }
};
const RegisterDeviceMembers s_register;

} // namespace

} // namespace korva::timeclock
