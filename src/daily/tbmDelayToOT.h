#pragma once
#include "DelayToOvertime.h"
#include <QDialog>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace korva::host {
class IDayResultWindow;
}

namespace korva::daily {

// "延时下班转加班输入界面": one overtime type and the texts for every marked late departure;
// OK converts them (ConvertDelaysToOvertime) and has the workbench reload its overtime and
// late-departure lists.
class tbmDelayToOT : public QDialog {
    Q_OBJECT
public:
    tbmDelayToOT(host::IDayResultWindow& window, std::vector<DelayPick> picks, QWidget* parent = nullptr);

    QComboBox* CmbClass = nullptr;
    QLineEdit* EdtCause = nullptr;
    QLineEdit* EdtApprover = nullptr;
    QLineEdit* EdtRemark = nullptr;
    QPushButton* CmdOK = nullptr;
    QPushButton* CmdCancel = nullptr;

    const std::vector<DelayPick>& picks() const { return m_picks; }
    void LoadOverTimeTypes();
    void CmdOK_Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    host::IDayResultWindow& m_window;
    std::vector<DelayPick> m_picks;
};

} // namespace korva::daily
