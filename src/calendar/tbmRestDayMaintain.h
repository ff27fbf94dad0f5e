#pragma once
#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korva::calendar {

class tbmRestDayManage;

// The type dialog of the rest-day screen: adds a type (screen mode 1) or renames the selected
// one (mode 2). After a save the screen is set up again at the position it remembers; whenever
// the dialog goes, the screen is back in browse mode.
class tbmRestDayMaintain : public QDialog {
    Q_OBJECT
public:
    explicit tbmRestDayMaintain(tbmRestDayManage* owner);
    ~tbmRestDayMaintain() override;

    static constexpr int HelpContextID = 40000102;

    QLabel* QVFrmCaption1;
    QLineEdit* EdtCode;
    QLineEdit* EdtName;
    QPushButton* CmdOK;
    QPushButton* CmdCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CmdOK_Click();
    QPointer<tbmRestDayManage> m_owner;
};

} // namespace korva::calendar
