#pragma once
#include "monthly/CrossPeriodTimes.h"
#include <QDialog>
#include <array>

class QLabel;
class QTabWidget;

namespace korva::platform {
class Connection;
class DravikGrid;
class KeyedToolbar;
} // namespace korva::platform

namespace korva::monthly {

// "跨汇总时间段业务处理", the classic edition's question before an aggregation: the leave,
// vacation and trip records of the persons that cross the span, one tab a kind, each with the
// time that takes part in this span typed by the clerk. Save writes them into a new cross-period
// table; closing without a successful Save leaves an empty one and the run cancelled.
class tbmMonthCollectSet : public QDialog {
    Q_OBJECT
public:
    explicit tbmMonthCollectSet(QWidget* parent = nullptr);

    // Set by the opener before Load.
    QString strTable;                            // the persons (cPsn_Num, cpsn_name)
    QDate dFrom, dEnd;                           // the opener's span, whole days
    std::array<bool, kCrossPeriodKinds> kinds{}; // the kinds to list
    // Read by the opener afterwards.
    QString strContent;     // the cross-period table made last
    bool blnCollect = true; // still true: nothing was saved

    // Sets up the grids and lists the requested kinds.
    void Load();
    void TbrMain_ButtonClick(const QString& key);
    bool SaveCrossPeriodTimes();

    platform::KeyedToolbar* TbrMain() const { return m_tbr; }
    platform::DravikGrid* sgrdContent(int kind) const { return m_grids[static_cast<size_t>(kind)]; }
    QTabWidget* StabContent() const { return m_tabs; }
    const CrossPeriodRows& rows() const { return m_rows; }

    // The participating time's column.
    static constexpr int kTimeColumn = 4;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void InitCrossPeriodGrids();
    void LoadCrossPeriodBusiness();
    void validateTime(int kind, int row, int col, QString& text, bool& cancel);
    bool WriteCrossPeriodTimes();

    platform::KeyedToolbar* m_tbr;
    QLabel* m_label;
    QTabWidget* m_tabs;
    std::array<platform::DravikGrid*, kCrossPeriodKinds> m_grids{};
    CrossPeriodRows m_rows;
    bool m_saved = false;
};

// The classic edition's step before an aggregation of the persons of personTable over
// from..to (the opener's own span): when leave, vacation or trip records of theirs cross it,
// the dialog lists those kinds; a close without Save shows "取消了汇总过程！" and answers false.
// When nothing crosses, no dialog: an empty cross-period table. True with the table's name in
// contentTable.
bool CrossPeriodStep(QWidget* owner, platform::Connection& conn, const QString& personTable,
                     const QDate& from, const QDate& to, QString* contentTable);

} // namespace korva::monthly
