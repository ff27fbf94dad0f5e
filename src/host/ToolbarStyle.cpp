/*
 * Decides which of a form's two toolbars is visible, then fits the title band and separator to
 * that choice. ApplyToolbarStyle connects the portal toolbar to the keyed one, swaps their
 * visibility and finishes with ArrangeTitleBar, which reads the session's style again and can
 * therefore also be called alone.
 */
#include "ToolbarStyle.h"
#include "FormControls.h"
#include "LibraryState.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/PortalToolbar.h"
#include <QLabel>

using namespace korva::platform;

namespace korva::host {

namespace {
constexpr int SeparatorTwips = 35;
}

void ApplyToolbarStyle(QWidget* form) {
    auto* tbr = qobject_cast<KeyedToolbar*>(findControl(form, QStringLiteral("TbrMain")));
    auto* ctb = qobject_cast<PortalToolbar*>(findControl(form, QStringLiteral("CTBCtrl1")));
    QWidget* sep = findControl(form, QStringLiteral("fraSeperator"));
    // The size hint is used because the keyed toolbar may be hidden or not yet laid out.
    if (ctb && tbr)
        ctb->setFixedHeight(tbr->sizeHint().height());
    // The early return in this branch also skips ArrangeTitleBar, so the title band and separator
    // keep their design too.
    if (state().ToolbarStyle == 1) {
        // A control that already reports the portal style, or cannot be asked, keeps the form
        // as it was designed.
        if (!ctb || ctb->GetToolbarStyle() == 1)
            return;
        ctb->SetToolbar(tbr);
        ctb->setSpecialEffect(true);
        ctb->SetDisplayStyle(1);
        if (tbr)
            tbr->hide();
        ctb->show();
        ctb->RefreshEnable();
    } else {
        if (ctb) {
            ctb->SetToolbar(tbr);
            ctb->setSpecialEffect(true);
            ctb->SetDisplayStyle(2);
        }
        if (tbr)
            tbr->show();
        if (ctb)
            ctb->hide();
        // Only visibility is restored here; the separator's height is set by ArrangeTitleBar, and
        // only for style 2.
        if (sep)
            sep->show();
    }
    ArrangeTitleBar(form);
}

void ArrangeTitleBar(QWidget* form) {
    QWidget* title = findControl(form, QStringLiteral("PicTitle"));
    auto* label = qobject_cast<QLabel*>(findControl(form, QStringLiteral("LblTitle")));
    QWidget* sep = findControl(form, QStringLiteral("fraSeperator"));
    const int style = state().ToolbarStyle;
    if (style == 1) {
        if (sep)
            sep->hide();
        if (title)
            title->setFixedHeight(twips(TitleBandTwips));
    } else if (style == 2) {
        // The floor of 1 keeps the line visible if the conversion from twips yields 0.
        if (sep)
            sep->setFixedHeight(std::max(1, twips(SeparatorTwips)));
        if (title)
            title->setFixedHeight(twips(TitleBandTwips));
        if (label)
            label->setAlignment(Qt::AlignCenter);
    }
}

} // namespace korva::host
