#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korva::calendar {

class tbmSetPeriod;

// The new-year dialog of the period screen: the year and the number of periods of a year
// being added, or only the number when a year is entered again.
class tbmSetPeriodYC : public QDialog {
    Q_OBJECT
public:
    explicit tbmSetPeriodYC(tbmSetPeriod& owner);

    QLabel* QVFrmCaption1() const { return m_caption; }
    QLineEdit* EdtYear() const { return m_year; }
    QLineEdit* EdtCount() const { return m_count; }
    QPushButton* CmdOK() const { return m_ok; }
    QPushButton* CmdCancel() const { return m_cancel; }
    bool confirmed() const { return m_confirmed; }
    bool cancelled() const { return m_cancelled; }

    // The closing, however the dialog was closed: a confirmed year goes to the screen, which
    // keeps the rights for the editing; otherwise the screen is restored and the rights go
    // back. Runs once.
    void Form_Unload();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void CmdOK_Click();
    void CmdCancel_Click();

    tbmSetPeriod& m_owner;
    QLabel* m_caption;
    QLineEdit* m_year;
    QLineEdit* m_count;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    int m_periodCount = 0;
    bool m_confirmed = false;
    bool m_cancelled = false;
    bool m_unloaded = false;
};

} // namespace korva::calendar
