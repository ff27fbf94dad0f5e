#pragma once
#include <QDialog>
#include <QPointer>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace korva::platform {
class DravikGrid;
}
namespace korva::host {
class IDayResultWindow;
}

namespace korva::classic {

// "多余刷卡转加班输入界面": turns the first and last marked surplus swipes of the daily
// computation window into an overtime arrangement of that person. The opener hands its surplus
// list and itself; on success the two rows leave the list and the window reloads its overtime.
class tbmUnwantedtoOV : public QDialog {
    Q_OBJECT
public:
    explicit tbmUnwantedtoOV(QWidget* parent = nullptr);

    // The opener's surplus-swipes list (SGrdUnwantedCard) and window; set before showing.
    void setOpener(platform::DravikGrid* surplusGrid, host::IDayResultWindow* window);

    QComboBox* CmbClass = nullptr;
    QLineEdit* EdtLong = nullptr;
    QLineEdit* EdtName = nullptr;
    QLineEdit* EdtCause = nullptr;
    QLineEdit* EdtApprover = nullptr;
    QLineEdit* EdtRemark = nullptr;
    QPushButton* CmdOK = nullptr;
    QPushButton* CmdCancel = nullptr;
    int HelpContextID = 40000204;

    void FillOvertimeTypeCombo();
    // Hours between the first and the last marked swipe; 0 with the message when there are not two.
    double GetSwipeSpanHours();
    void CmdOK_Click();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    QPointer<platform::DravikGrid> m_grid;
    host::IDayResultWindow* m_window = nullptr;
    bool m_loaded = false;
};

} // namespace korva::classic
