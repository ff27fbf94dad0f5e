/*
 * Declares dialogs that a caller builds, runs and then reads: their widgets and result fields are
 * public, and the texts of the batch and code dialogs count only when the matching flag is true.
 * The card dialog writes through the connection given to it, which must outlive it.
 */
#pragma once
#include "CardNumbers.h"
#include "PersonRegister.h"
#include <QDialog>
#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QGridLayout;
class QLabel;

namespace korva::platform {
class KeyedToolbar;
}

namespace korva::staff {

using CodeNameSource = std::function<std::vector<CodeName>()>;

// "批量修改": one field and one value for the selected persons.
class tbmPersonBatchModify : public QDialog {
    Q_OBJECT
public:
    tbmPersonBatchModify(QWidget* parent, CodeNameSource rules, CodeNameSource teams);

    // strRefCode is the chosen value and strRefValue the name shown for a picked code; strRefName
    // is the field's caption.
    QString strRefName, strRefCode, strRefValue;
    bool blnPressOk = false;

    QComboBox* comField;
    QComboBox* comFieldValue;
    QLineEdit* txtFieldValue;
    QPushButton* cmdReference;
    QPushButton* cmdSetNull;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;

    void comField_Click();
    void ShowFieldReference();
    void cmdSetNull_Click();
    void cmdOk_Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    CodeNameSource m_rules, m_teams;
    // The field last set up; -1 before the first.
    int m_lastField = -1;
};

// "是否覆盖已有卡号": 是, 全是, 否, 全否, 取消.
class dlgRepCard : public QDialog {
    Q_OBJECT
public:
    dlgRepCard(QWidget* parent, const QString& strMsg);
    int answer() const { return m_answer; }
    void press(int index); // a click of Command1(index)
    QLabel* Label1;

private:
    // Stands when the question is closed without a button: cancel.
    int m_answer = 4;
};

// "分配卡号": consecutive card numbers for the persons of colPerson.
class tbmPersonCardSet : public QDialog {
    Q_OBJECT
public:
    tbmPersonCardSet(QWidget* parent, korva::platform::Connection& conn);

    // Person codes in the order in which cards are given out; fill it through setPersons so that
    // the count shown follows.
    QStringList colPerson;
    QLineEdit* EdtPerson;
    QLineEdit* edtForm;
    QLineEdit* EdtMiddle;
    QLineEdit* edtBehind;
    QLineEdit* txtFormEnd;
    QLineEdit* txtMiddleEnd;
    QLineEdit* txtBehindEnd;
    korva::platform::KeyedToolbar* TbrMain;

    void setPersons(const QStringList& persons);
    void EdtMiddle_LostFocus();
    void ExecuteCardCommand(const QString& key);
    bool AssignCardNumbers();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    korva::platform::Connection& m_conn;
    // At 2 closeEvent asks before closing; at 0 it closes at once.
    int m_editState = 0;
    // True while the dialog closes itself, so that closeEvent does not ask again.
    bool m_closing = false;
};

// "考勤人员编号": a comma list of person-code parts.
class tbmPersonNumSet : public QDialog {
    Q_OBJECT
public:
    explicit tbmPersonNumSet(QWidget* parent = nullptr);
    QString mStrPsnNum;
    bool blnOkPress = false;
    QLineEdit* Text1;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;
    void cmdOk_Click();
};

using korva::host::PersonQueryDialog;

} // namespace korva::staff
