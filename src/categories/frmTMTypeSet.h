#pragma once
#include "AttendanceParams.h"
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace korva::platform {
class DravikGrid;
}

namespace korva::categories {

// The attendance parameters dialog: attendance ticks of the leave, vacation and business-trip
// types and of overtime taken as rest, and the overtime swipe window. Opens for viewing;
// 编辑 takes the edit right, 确定 checks and saves in one transaction.
class frmTMTypeSet : public QDialog {
    Q_OBJECT
public:
    explicit frmTMTypeSet(QWidget* parent = nullptr);
    ~frmTMTypeSet() override;

    QLineEdit* edtBeginCardAhead;
    QLineEdit* edtEndCardForward;
    korva::platform::DravikGrid* SgrdType;
    QPushButton* Command1; // 编辑
    QPushButton* Command2; // 确定
    QPushButton* Command3; // 取消
    QPushButton* Command4; // 帮助

    bool editing() const { return m_editing; }
    void ExitForm() { close(); }

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;

private:
    void LoadAttendanceFlags();
    bool LoadCardOffsets();
    void SgrdType_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void releaseRights();
    AttendanceParams fromScreen() const;

    bool m_editing = false;
    bool m_released = false;
};

} // namespace korva::categories
