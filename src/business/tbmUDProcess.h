#pragma once
#include "business/DealEntry.h"
#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace korva::platform {
class DatePicker;
class TimePicker;
} // namespace korva::platform

namespace korva::business {

// "日常业务维护": registers leave, trips, vacation, overtime taken as rest or vacation quotas for
// the persons of the opener's work table, or edits one such record. Works on the opener's
// variables; the checks, durations and saves are DealEntry's.
class tbmUDProcess : public QDialog {
    Q_OBJECT
public:
    explicit tbmUDProcess(UDProcessVars& vars, QWidget* parent = nullptr);
    ~tbmUDProcess() override;

    // Shows the dialog modally (through DialogService) with the opener's variables; the
    // answer is vars.blnOkPress. commit, when given, writes what an OK of kinds 4 to 6 hands
    // back before the dialog closes: false keeps it open with blnOkPress false.
    using Commit = std::function<bool(UDProcessVars&)>;
    static bool open(UDProcessVars& vars, QWidget* owner, Commit commit = {});
    void setCommit(Commit commit) { m_commit = std::move(commit); }

    // One page of the four span kinds; the boxes carry the names of their kind.
    struct SpanPage {
        QGroupBox* frame = nullptr;
        QLabel* nameLabel = nullptr;
        QLineEdit* name = nullptr;
        QPushButton* ref = nullptr;
        QLabel* depLabel = nullptr;
        QLineEdit* dep = nullptr;
        QComboBox* type = nullptr;
        platform::DatePicker* bDate = nullptr;
        platform::TimePicker* bTime = nullptr;
        platform::DatePicker* eDate = nullptr;
        platform::TimePicker* eTime = nullptr;
        QLabel* amountLabel = nullptr;
        QLineEdit* amount = nullptr;
        QLabel* unitLabel = nullptr;
        QLineEdit* app = nullptr;
        QLineEdit* reason = nullptr;
        QLineEdit* rem = nullptr;
        QComboBox* last = nullptr;
    };
    SpanPage L, E, H, R; // leave, trip, vacation, overtime taken as rest

    QGroupBox* FraHP = nullptr;
    QLineEdit* txtHPName = nullptr;
    QLineEdit* txtHPDep = nullptr;
    QComboBox* comHPType = nullptr;
    QLineEdit* txtHPYear = nullptr;
    platform::DatePicker* dtpHPBDate = nullptr;
    platform::DatePicker* dtpHPEDate = nullptr;
    QLineEdit* edtHPTotal = nullptr;
    QCheckBox* chkBeComputed = nullptr;
    QLineEdit* txtHPRem = nullptr;

    QStackedWidget* Fra = nullptr;
    QLabel* LabRef = nullptr;
    QLabel* LabVacRef = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    QCheckBox* chkincluderestdayleave = nullptr;

    void cmdOk_Click();
    void cmdCancel_Click();
    // The page's person box lost the focus / its reference button was pressed. PersonBoxLeft
    // is false when a read failed (told).
    bool PersonBoxLeft(SpanPage& page);
    void PersonRef(SpanPage& page);
    QString previewPerson() const { return m_preview; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    SpanPage buildSpanPage(const QString& caption, const QString& k, bool withReason);
    void Form_Load();
    void InitSpanPage(SpanPage& page, int kind);
    void InitHolPeriodPage();
    SpanPage* pageOf(int kind);
    void FillTypes(QComboBox* list, int kind);
    void selectByText(QComboBox* list, const QString& text);
    // A read for the clerk under the wait cursor; false when it failed, told in the clerk's words.
    bool readFor(const std::function<void()>& read, const QString& failed);
    // False when the read failed (told).
    bool setIncludeRest(int kind);
    bool recompute(SpanPage& page, int unitCode);
    QString spanKey(int kind);
    // nullopt when a read failed (told).
    std::optional<bool> settleEditAmount(int kind);
    // False when a read failed (told; by a box when tell is set, else on the reference line).
    bool vacationLeft(bool tell = false);
    // The remaining vacation line; a read that failed says so there. False when the database was
    // busy: nothing more is read after it, and with tell the clerk also reads it in a box.
    bool ShowVacRestRef(bool tell = false);
    void ShowRestBalance();
    // What leaving a field refreshes; false when a read failed (told).
    std::function<bool(bool tell)> leaveHandler(QObject* field);
    void HPTypeClicked();
    bool lookAtPersonBox(SpanPage& page, int unitCode);
    DealPageInput pageInput() const;
    // Throws DbError when the person work table cannot be read.
    QString onePersonOfTable() const;

    UDProcessVars& v;
    Commit m_commit;
    bool m_includeRest = false;
    // A read failed: the type's rest-day flag, the persons of the box are not known yet.
    bool m_includeRestUnread = false;
    bool m_personUnread = false;
    bool blnCheckOk = false;
    QString m_preview;
    // A field left for 确定 or 取消: its refresh waits for the button's press (OK runs it first
    // under its own wait, cancel drops it) or for the focus leaving the button.
    std::function<bool(bool tell)> m_leftForButton;
    QString m_lastQuotaType;
    // An edit: the span and type as stored, the stored amount, and the span the box was last filled for.
    QString m_storedSpan, m_amountSpan;
    double m_storedAmount = 0;
    double m_editAmount = 0;
};

} // namespace korva::business
