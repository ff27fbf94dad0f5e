#pragma once
#include <QDialog>
#include <QStringList>
#include <vector>

class QTableWidget;

namespace korva::platform {

// The host's reference list: a single pick from rows of a fixed list (first column the code).
// Shown through DialogService, so tests answer it; picked() holds the row when accepted.
class RefList : public QDialog {
    Q_OBJECT
public:
    RefList(QWidget* parent, const QString& caption, const QStringList& headers,
            const std::vector<QStringList>& rows, const QList<int>& widths = {});
    QTableWidget* table() const { return m_table; }
    // Picks a row (tests and the double-click) and closes with Accepted.
    void pickRow(int row);
    const QStringList& picked() const { return m_picked; }
    // Shows the list; the picked row, or an empty list when cancelled or empty.
    static QStringList pick(QWidget* parent, const QString& caption, const QStringList& headers,
                            const std::vector<QStringList>& rows, const QList<int>& widths = {});

private:
    QTableWidget* m_table;
    std::vector<QStringList> m_rows;
    QStringList m_picked;
};

} // namespace korva::platform
