#pragma once
#include <QDomDocument>
#include <QWidget>

namespace korva::classic {

// The flow-chart control: the module's commands of the menu document as boxes, one row per
// menu group; a click on a box raises Command with its menu id and caption.
class FlowChart : public QWidget {
    Q_OBJECT
public:
    explicit FlowChart(QWidget* parent = nullptr);

    void SetAccount(const QString& accountId) { m_account = accountId; }
    QString Account() const { return m_account; }
    // The chart of a subsystem and operator; the boxes come from the menu document, so there
    // is nothing stored to read or write beyond noting the call.
    void LoadFromDatabase(const QString& subId, const QString& userId, const QString& connString);
    void SaveToDatabase(const QString& subId, const QString& userId, const QString& connString);
    void SetMenuDocument(const QDomDocument& document);

    int LoadCount() const { return m_loads; }
    int SaveCount() const { return m_saves; }
    QString LastSaved() const { return m_lastSaved; } // "subId|userId|connString"
    // The command boxes, in drawing order, as menu ids.
    QStringList Boxes() const;
    // Runs a box as a click does; false for an id with no box.
    bool ClickBox(const QString& menuId);

signals:
    void Command(const QString& verb, const QString& arg1, const QString& arg2, const QString& extra);

private:
    QString m_account, m_lastSaved;
    int m_loads = 0, m_saves = 0;
};

} // namespace korva::classic
