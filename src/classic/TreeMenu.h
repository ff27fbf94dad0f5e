#pragma once
#include <QDomDocument>
#include <QMap>
#include <QTreeWidget>

namespace korva::classic {

// The desktop's tree menu control: groups and commands from a menu document; activating a
// command (double click or Enter) raises OnCommand with its menu id and caption.
class TreeMenu : public QTreeWidget {
    Q_OBJECT
public:
    explicit TreeMenu(QWidget* parent = nullptr);

    // 1: a menu is being built, the old one goes.
    void SetStatus(int status);
    int Status() const { return m_status; }
    void SetSubSys(const QString& subSys) { m_subSys = subSys; }
    QString SubSys() const { return m_subSys; }
    // Builds the tree from the document and keeps it; the document is handed back as kept.
    void SetMenu(QDomDocument& document);
    QDomDocument Menu() const { return m_document; }
    // The control's header buttons; 2 is the pin of the floating command window.
    void ShowButton(int button, bool visible) { m_buttons[button] = visible; }
    bool IsButtonShown(int button) const { return m_buttons.value(button, true); }

    // The commands in tree order, as menu ids.
    QStringList CommandIds() const;
    QTreeWidgetItem* FindCommand(const QString& menuId) const;
    // Runs a command as the operator's activation does; false for an id the tree lacks.
    bool ActivateCommand(const QString& menuId);

signals:
    void OnCommand(const QString& menuKey, const QString& caption);

private:
    void activate(QTreeWidgetItem* item);
    QDomDocument m_document;
    QString m_subSys;
    int m_status = 0;
    QMap<int, bool> m_buttons;
};

} // namespace korva::classic
