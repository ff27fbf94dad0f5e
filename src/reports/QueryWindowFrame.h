#pragma once
#include "DutyRefData.h"
#include "QueryRules.h"
#include "host/KeyMap.h"
#include <QDialog>
#include <QMetaObject>

class QLabel;
class QLineEdit;
class QGridLayout;

namespace korva::platform {
class Connection;
class DatePicker;
class DravikGrid;
class IPrintControl;
class KeyHook;
class KeyedToolbar;
} // namespace korva::platform

namespace korva::reports {

// The frame both queries of the daily result workbench stand in: toolbar (Print, Preview,
// Output, Query, Help, Exit), the date range, the threshold box with its unit, the result grid
// and the print control. F9 exports while Output can be pressed, Ctrl+F4 closes, F4 alone does
// nothing, every other key goes to the shared key map. A query window gives its grid columns,
// its print title and what Query runs.
class QueryWindowFrame : public QDialog, public korva::host::IKeyMapForm {
    Q_OBJECT
public:
    // The persons to query: a work table with the column cPsn_Num; the opener's, never dropped.
    QString strTableName;

    korva::platform::DatePicker* dtpFrom = nullptr;
    korva::platform::DatePicker* dtpEnd = nullptr;
    QLineEdit* edtTime = nullptr;
    QLabel* lblName = nullptr;
    korva::platform::DravikGrid* sgrdResult = nullptr;
    QLabel* lblCut = nullptr; // under the grid when the list was cut

    korva::platform::KeyedToolbar* TbrMain() const override { return m_tbr; }
    void TbrMain_ButtonClick(QAction* button) override;
    QWidget* formWindow() const override { return const_cast<QueryWindowFrame*>(this); }
    int HelpContextID() const override { return 40000204; }

    korva::platform::IPrintControl* PrnControl() const { return m_prn; }
    void setPrnControl(korva::platform::IPrintControl* prn);

    // The last grid row (header 0 included) whose key column is not blank; 0 without data.
    int GetLastDataRow() const;
    // Empties the grid to its header and `rows` - 1 empty rows.
    void InitSgrdResult(int rows);

protected:
    QueryWindowFrame(korva::platform::Connection& conn, const QString& caption, QWidget* parent);
    // Lays out the window: the grid's columns, the column GetLastDataRow looks at, the print
    // title and the label of the threshold box.
    void setupFrame(std::vector<RefColumn> columns, int keyColumn, const QString& printTitle,
                    const QString& thresholdCaption, const QString& resultCaption);
    // The row of the grid layout where a window puts its own boxes (the count of the absence query).
    QGridLayout* inputs() const { return m_inputs; }
    korva::platform::Connection& connection() const { return m_conn; }
    // Shows a query's rows (the grid keeps its content when the query failed).
    void showResult(const QueryResult& result);

    virtual void runQuery() = 0;

private:
    void hookKeyDown(int& keyCode, int shift);

    korva::platform::Connection& m_conn;
    korva::platform::KeyedToolbar* m_tbr;
    korva::platform::KeyHook* m_hook;
    QGridLayout* m_inputs;
    korva::platform::IPrintControl* m_prn = nullptr;
    QMetaObject::Connection m_prnSettings;
    std::vector<RefColumn> m_columns;
    int m_keyColumn = 2;
    QString m_printTitle;
    QLabel* m_thresholdLabel = nullptr;
    QLabel* m_resultLabel = nullptr;
};

} // namespace korva::reports
