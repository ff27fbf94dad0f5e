#pragma once
#include <QString>

class QObject;
class QWidget;

namespace korva::host {

// The host business object: shows forms inside the portal and bridges toolbars to it.
class IBusiness {
public:
    virtual ~IBusiness() = default;
    // Returns the form environment; the host may replace the form through the reference.
    virtual QObject* CreateFormEnv(const QString& key, QWidget*& form) = 0;
    virtual void ShowForm(QWidget*& form, const QString& module, const QString& key, bool modal, bool show,
                          QObject*& env) = 0;
    virtual QString CreatePortalToolbarTag(const QString& buttonKey, const QString& group,
                                           const QString& kind) = 0;
};

} // namespace korva::host
