#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace korva::host {

// The classic edition is its own shell: its start-up, its main window's command handler and its
// log-off come from the classic subsystem, which fills these slots when it is linked in. The
// facade takes them when the edition is classic.
struct ClassicShell {
    std::function<bool()> initSession;
    std::function<void(const QString& menuId, const QString& menuName, const QString& authId,
                       const QString& cmdLine)>
        onCommand;
    std::function<bool()> logOff;
    // Places a form the edition shows by itself before it is first shown (the main window's
    // room beside its tree, in front of the main window).
    std::function<void(QWidget* form)> placeForm;

    // A re-login is under way; LogOff's answer (every window closed); the login year has been
    // carried forward (editors of carried-forward data turn read-only).
    bool reloginFlag = false;
    bool logOffResult = false;
    bool yearCarriedForward = false;

    static ClassicShell& instance();
    // The classic edition on a year carried forward: the screens that edit carried-forward
    // settings only show them.
    static bool yearLocked();
};

} // namespace korva::host
