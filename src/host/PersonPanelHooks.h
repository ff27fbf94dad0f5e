#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace korva::host {

// The person-code dialog belongs to the staff register; it reaches the person panel through
// here once the staff library is linked in.
struct PersonCodeDialogHook {
    // Shows the dialog over parent: true with the typed codes when confirmed.
    std::function<bool(QWidget* parent, QString& codes)> show;
    static PersonCodeDialogHook& instance();
};

} // namespace korva::host
