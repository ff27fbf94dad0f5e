#pragma once
#include <QDialog>
#include <QStringList>
#include <vector>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace korva::platform {

// The host's reference list: a pick from rows of a fixed list (first column the code).
// Shown through DialogService, so tests answer it; picked() holds the row when accepted.
// In the multi-pick mode each row has a tick box (a click on the row or Space turns it),
// "全选" and "全消" tick and clear the rows shown, and the filter box shows only the rows that
// hold the typed text in some column; pickedRows() holds the ticked rows in list order, the
// ones hidden by the filter included.
class RefList : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Single, Multi };
    RefList(QWidget* parent, const QString& caption, const QStringList& headers,
            const std::vector<QStringList>& rows, const QList<int>& widths = {}, Mode mode = Mode::Single);
    QTableWidget* table() const { return m_table; }
    // Picks a row (tests and the double-click) and closes with Accepted.
    void pickRow(int row);
    const QStringList& picked() const { return m_picked; }
    // Shows the list; the picked row, or an empty list when cancelled or empty.
    static QStringList pick(QWidget* parent, const QString& caption, const QStringList& headers,
                            const std::vector<QStringList>& rows, const QList<int>& widths = {});

    // Multi-pick: the tick of a row, the rows' codes ticked at the start, the filter.
    bool isTicked(int row) const;
    void setTicked(int row, bool ticked);
    void tickCodes(const QStringList& codes);
    void selectAllShown(bool ticked);
    void setFilter(const QString& text);
    QLineEdit* filterBox() const { return m_filter; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QPushButton* clearAllButton() const { return m_clearAll; }
    const std::vector<QStringList>& pickedRows() const { return m_pickedRows; }
    // Shows the list in the multi-pick mode with the codes ticked; the ticked rows, none when
    // cancelled.
    static std::vector<QStringList> pickMany(QWidget* parent, const QString& caption,
                                             const QStringList& headers, const std::vector<QStringList>& rows,
                                             const QStringList& ticked = {}, const QList<int>& widths = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void acceptTicked();
    QTableWidget* m_table;
    std::vector<QStringList> m_rows;
    QStringList m_picked;
    Mode m_mode;
    QLineEdit* m_filter = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_clearAll = nullptr;
    std::vector<QStringList> m_pickedRows;
};

} // namespace korva::platform
