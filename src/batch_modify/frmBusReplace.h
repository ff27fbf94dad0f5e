#pragma once
#include "batch_modify/ReplaceCatalog.h"
#include "batch_modify/ReplaceValue.h"
#include "platform/controls/clsRefBrowser.h"
#include <QDialog>
#include <QList>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace korva::platform {
class DatePicker;
class TimePicker;
} // namespace korva::platform

namespace korva::batch_modify {

// What a screen that opens batch modify does for it after a run: reload the list the records
// were selected from. Written: the page shown (not called for month rows, whose screen reads
// bOK); records found gone: the first page.
class IBatchReplaceOpener {
public:
    virtual ~IBatchReplaceOpener() = default;
    enum class Reload { SamePage, FirstPage };
    virtual void reloadAfterReplace(ReplaceTarget target, Reload how) = 0;
};

// How a screen opens batch modify:
//   target   "hr_tm_dayresult" or "hr_tm_overtimeresult" (daily results, right TM020404),
//            "1" to "6" (the business kind shown, right TM020305), "hr_tm_Monthresult"
//            (TM030105); also the column-set key of the day and month items
//   keys     one per selected record: day results "person duty-date", overtime results
//            "uRecordID ...", business records the record's key, month rows
//            "person year month grid-row" (CollectMarkedGridRows)
//   rows     business kinds: the grid rows of the keys (kept for the opener; the run reads the
//            records as stored)
// The opener keeps its own refusals (nothing selected, late-departure overtime, two records
// of one person) and its command right; the dialog writes and reports.
struct BatchReplaceRequest {
    QString target;
    QStringList keys;
    QList<int> rows;
    int helpContext = 0;
    IBatchReplaceOpener* opener = nullptr;
};

struct BatchReplaceResult {
    bool shown = false; // false: the target has no item to offer; the opener says "没有可批改的项目！"
    bool bOK = false;   // month rows were replaced: the monthly screen reloads its rows
};

// The batch-modify dialog "批量修改": one item, one value, the selected records. Made afresh
// for every use through open().
class frmBusReplace : public QDialog {
    Q_OBJECT
public:
    frmBusReplace(const BatchReplaceRequest& request, QWidget* parent = nullptr);
    ~frmBusReplace() override;

    // Makes the dialog, shows it modally (through DialogService) when it has items, and drops it.
    static BatchReplaceResult open(const BatchReplaceRequest& request, QWidget* parent = nullptr);

    bool hasItems() const { return !m_items.empty(); }
    bool bOK() const { return m_bOK; }
    const std::vector<ReplaceItem>& items() const { return m_items; }
    int helpContext() const { return m_request.helpContext; }

    QComboBox* CmbItemName = nullptr;
    QLineEdit* txtContent = nullptr;
    QPushButton* cmdBrowser = nullptr;
    QComboBox* cmbBool = nullptr;
    platform::DatePicker* DTPicker1 = nullptr;
    platform::TimePicker* DTPickerTime = nullptr;
    platform::DatePicker* DTP_Date = nullptr;
    platform::TimePicker* DTP_Time = nullptr;
    QStackedWidget* valuePlace = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QString tag() const { return m_tag; }

public slots:
    void cmdOK_Click();
    void cmdBrowser_Click();

private:
    void chooseItem(int index);
    void chooseEntry(int index);
    const ReplaceItem* currentItem() const;
    ReplaceValue currentValue() const;

    BatchReplaceRequest m_request;
    ReplaceTarget m_target = ReplaceTarget::None;
    std::vector<ReplaceItem> m_items;
    QString m_tag; // the value box's code (reference, type or yes/no)
    bool m_bOK = false;
    platform::clsRefBrowser m_browser;
};

} // namespace korva::batch_modify
