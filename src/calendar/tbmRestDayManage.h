#pragma once
#include "host/ListFormFrame.h"
#include <QDate>
#include <QList>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace korva::platform {
class DatePicker;
class DravikGrid;
class IPrintControl;
class KeyedTree;
} // namespace korva::platform

namespace korva::calendar {

// The rest-day screen: the rest-day types as a tree, the rest days of the selected type in a
// grid with a query range, and three panels that add rest days. The work itself is done by
// RestDays; the screen only moves its controls.
class tbmRestDayManage : public host::ListFormFrame {
    Q_OBJECT
public:
    explicit tbmRestDayManage(QWidget* parent = nullptr);
    ~tbmRestDayManage() override;

    // Position of the selected node (1 the root, 2 the first type ...).
    int intIndex = 0;

    // Rebuilds the tree, resets the query range and the panels, and selects the node at position.
    void InitManyCom(int position);

    // The selected type's code; empty with the root selected.
    QString SelectedCode() const;
    // The print control that prints the grid (the real one unless replaced, as tests do).
    void setPrnControl(platform::IPrintControl* prn);
    platform::IPrintControl* PrnControl() const { return m_prn; }

    platform::KeyedTree* TvwRest;
    QFrame* FraQuery;
    platform::DatePicker* DTPFrom;
    platform::DatePicker* DTPEnd;
    QPushButton* CmdQuery;
    QPushButton* CmdDelete;
    platform::DravikGrid* SGrdRest;
    QFrame* PicAdd;
    QLabel* LblAdd;
    QFrame* FraWeek;
    QRadioButton* OptWeek;
    platform::DatePicker* DTPWFrom;
    platform::DatePicker* DTPWEnd;
    QLineEdit* EdtWName;
    QListWidget* LstWeek;
    QFrame* FraTime;
    QRadioButton* OptTime;
    platform::DatePicker* DTPTFrom;
    platform::DatePicker* DTPTEnd;
    QLineEdit* EdtTName;
    QFrame* FraDefault;
    QRadioButton* OptDefault;
    platform::DatePicker* DTPDFrom;
    platform::DatePicker* DTPDEnd;
    QPushButton* CmdAdd;

    // The date of a grid row (invalid for the header and the empty row).
    QDate RowDate(int row) const;

protected:
    void OnFormResize() override { SizeRestDayColumns(); }
    void OnSplitterReleased() override { SizeRestDayColumns(); }

private:
    void buildControls();
    void setupCommands();
    void BuildRestTypeTree();
    void RefreshRestTypes();
    void InitRestDayGrid();
    void SizeRestDayColumns();
    void QueryRestDays();
    void ResetAddPanels();
    void TvwRest_NodeClick(int index);
    void TvwRest_GotFocus();
    void TvwRest_LostFocus();
    void setTypeButtons(int index);
    void SGrdRest_Click();
    void SGrdRest_BlockSelected(int fromRow, int toRow);
    void toggleRow(int row);
    void chooseOption(QRadioButton* option);
    void CmdAdd_Click();
    void CmdQuery_Click();
    void CmdDelete_Click();
    void DeleteType();
    void showTypeDialog(int mode);
    bool checkRange(platform::DatePicker* from, platform::DatePicker* to);
    QString nodeCode(int index) const;

    platform::IPrintControl* m_prn = nullptr;
    int m_anchorRow = 0;
    QList<QDate> m_rowDates; // the date of each data row, bound when rows are deleted
};

} // namespace korva::calendar
