#pragma once
#include <QPointer>
#include <QToolBar>

namespace korva::host {
class IBusiness;
}

namespace korva::platform {

class KeyedToolbar;

// Stand-in of the host portal's toolbar control: after SetToolbar it mirrors the buttons of a
// form's toolbar, shows their enabled state as of the last RefreshEnable, and reports a press
// of a mirrored button by the button's key.
class PortalToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit PortalToolbar(QWidget* parent = nullptr);

    host::IBusiness* BusinessObject() const { return m_business; }
    void setBusinessObject(host::IBusiness* business) { m_business = business; }

    void SetToolbar(KeyedToolbar* toolbar);
    void SetDisplayStyle(int style);
    int displayStyle() const { return m_displayStyle; }
    bool SpecialEffect() const { return m_specialEffect; }
    void setSpecialEffect(bool on) { m_specialEffect = on; }
    void RefreshEnable();
    // The style the control reports: its display style, unless a test fixed the answer.
    int GetToolbarStyle() const { return m_reportedStyle >= 0 ? m_reportedStyle : m_displayStyle; }
    void setReportedStyle(int style) { m_reportedStyle = style; } // -1: report the display style

    // What the portal shows.
    KeyedToolbar* source() const { return m_source; }
    int setToolbarCalls() const { return m_setToolbarCalls; }
    QStringList mirroredKeys() const;
    bool isMirroredEnabled(const QString& key) const;
    bool isMirroredItemEnabled(const QString& key, const QString& itemKey) const;
    // A press in the portal's toolbar; nothing when the mirrored button is disabled or missing.
    bool ClickPortalButton(const QString& key);
    // An item of a mirrored drop-down chosen in the portal; nothing when it or its button is off.
    bool ClickPortalButtonMenu(const QString& key, const QString& itemKey);

signals:
    // The first and third arguments of the host's event carry nothing; only the key is given.
    void PortalButtonClick(const QString& key);
    // The host's event with a menu-item key: an item of a drop-down button.
    void PortalButtonMenuClick(const QString& key, const QString& itemKey);

private:
    QAction* mirror(const QString& key) const;
    QAction* mirrorItem(const QString& key, const QString& itemKey) const;
    host::IBusiness* m_business = nullptr;
    QPointer<KeyedToolbar> m_source;
    int m_displayStyle = 0;
    int m_reportedStyle = -1;
    bool m_specialEffect = false;
    int m_setToolbarCalls = 0;
};

} // namespace korva::platform
