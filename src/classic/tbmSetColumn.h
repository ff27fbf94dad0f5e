#pragma once
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace korva::classic {

// "栏目设置界面": the operator ticks the month-result columns to show; 确定 stores them as the
// operator's own set, 取消 keeps the stored one.
class tbmSetColumn : public QDialog {
    Q_OBJECT
public:
    explicit tbmSetColumn(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QListWidget* LstField = nullptr;
    QPushButton* CmdOK = nullptr;
    QPushButton* CmdCancel = nullptr;
    int HelpContextID = 40000303;

    void LoadColumnList();
    bool NoColumnSelected() const;
    void CmdOK_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace korva::classic
