#pragma once
#include "calendar/PeriodRules.h"
#include "host/ListFormFrame.h"

namespace korva::platform {
class DravikGrid;
class IPrintControl;
class KeyedTree;
} // namespace korva::platform

namespace korva::calendar {

// The attendance period screen: stored years in the tree TvwPeriod, the periods of the chosen
// year in the grid SGrdPeriod. The rules live in PeriodRules; this screen moves its controls,
// its modes and the rights its commands take.
class tbmSetPeriod : public host::ListFormFrame {
    Q_OBJECT
public:
    explicit tbmSetPeriod(QWidget* parent = nullptr);
    ~tbmSetPeriod() override;

    // Year typed in or shown by the new-year dialog.
    int IntYearCode = 0;

    korva::platform::KeyedTree* TvwPeriod() const { return m_tree; }
    korva::platform::DravikGrid* SGrdPeriod() const { return m_grid; }
    korva::platform::IPrintControl* PrnControl() const { return m_prn; }
    // Replaces the print control (tests hand in a scripted one); the screen owns it.
    void setPrnControl(korva::platform::IPrintControl* prn);

    int currentNodeIndex() const { return m_nodeIndex; }
    bool gridContext() const { return m_gridContext; }

    // The dialog's outcomes: a year of count empty periods to enter, or the edit abandoned.
    void SetPeriodYC(int year, int count);
    void SubPCancel();

protected:
    bool SaveOnUnload() override;
    void OnFormResize() override;
    void OnSplitterReleased() override;

private:
    void setupCommands();
    void BuildYearTree();
    void InitYearPeriodGrid(int rows);
    void ShowYearPeriods(int nodeIndex);
    void SelectYearNode(int index);
    void SetPeriodGridEditable();
    void SizePeriodColumns();
    void EnableRowCommands();
    void LockPeriodRow(int row);
    void UnlockPeriodRow(int row);

    void AddPeriodYear();
    bool ModifyPeriodYear();
    void DeleteCommand();
    SaveOutcome SaveCommand();
    void CancelPeriodEdit(bool focusScreen);
    void SealCommand(SealAction action);
    void ShowYearDialog();

    void TvwPeriod_NodeClick(int index);
    void SGrdPeriod_Click();
    void SGrdPeriod_ValidateEdit(int row, int col, QString& text, bool& cancel);
    void SGrdPeriod_AfterEdit(int row, int col);
    void SGrdPeriod_KeyPress(int& keyAscii);
    void SGrdPeriod_GotFocus();
    void SGrdPeriod_LostFocus();

    // Disables the ten command buttons, then enables the given ones.
    void enableOnly(const QStringList& keys);
    void setButton(const QString& key, bool enabled);
    QString selectedYear() const;
    QString yearBeingEdited() const;
    QList<PeriodRow> gridRows() const;
    void focusTree();

    korva::platform::KeyedTree* m_tree;
    korva::platform::DravikGrid* m_grid;
    korva::platform::IPrintControl* m_prn = nullptr;
    QMetaObject::Connection m_prnSettings;
    int m_nodeIndex = 0;
    bool m_gridContext = false;
    bool m_datesValid = false;
};

} // namespace korva::calendar
