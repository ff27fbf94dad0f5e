/*
 * Builds the batch-modify dialog, in which the clerk picks one item and one value and the selected
 * records are handed to a writer. The constructor loads the items the target offers, and each
 * choice of item resets the value controls and brings up the page that suits its input rule. Text,
 * references and list entries all end in one text box plus a code, while dates and times stay in
 * their pickers until OK collects them. OK checks the value, asks for confirmation, runs the
 * writer for the target, and lets the outcome decide whether the opener reloads and the dialog
 * closes.
 */
#include "batch_modify/frmBusReplace.h"
#include "batch_modify/ReplaceWriters.h"
#include "host/ClerkWrite.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/TimePicker.h"
#include "platform/data/DbError.h"
#include "platform/services/MessageBox.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>

using namespace korva::platform;

namespace korva::batch_modify {

namespace {
// These numbers are the page positions in valuePlace, so they must match the order in which the
// constructor inserts the pages. currentValue reads them back to tell which pickers hold the
// value.
enum Page { PageText, PageList, PageDate, PageTime, PageDateTime };
}

frmBusReplace::frmBusReplace(const BatchReplaceRequest& request, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_request(request), m_target(parseTarget(request.target)) {
    setObjectName(QStringLiteral("frmBusReplace"));
    setWindowTitle(QStringLiteral("批量修改"));
    setModal(true);

    auto* grid = new QGridLayout(this);
    // The window follows its layout's size hint, so it cannot be dragged larger and adapts when a
    // page changes the space needed.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    auto* label1 = new QLabel(QStringLiteral("替换项目"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    CmbItemName = new QComboBox(this);
    CmbItemName->setObjectName(QStringLiteral("CmbItemName"));
    CmbItemName->setMinimumWidth(220);
    auto* label2 = new QLabel(QStringLiteral("替换内容"), this);
    label2->setObjectName(QStringLiteral("Label2"));

    // The value controls share one place; the item's type shows one page.
    valuePlace = new QStackedWidget(this);
    auto* textPage = new QWidget(valuePlace);
    auto* textRow = new QHBoxLayout(textPage);
    textRow->setContentsMargins(0, 0, 0, 0);
    txtContent = new QLineEdit(textPage);
    txtContent->setObjectName(QStringLiteral("txtContent"));
    cmdBrowser = new QPushButton(QStringLiteral("..."), textPage);
    cmdBrowser->setObjectName(QStringLiteral("cmdBrowser"));
    cmdBrowser->setFixedWidth(28);
    cmdBrowser->setToolTip(QStringLiteral("参照"));
    textRow->addWidget(txtContent);
    textRow->addWidget(cmdBrowser);
    cmbBool = new QComboBox(valuePlace);
    cmbBool->setObjectName(QStringLiteral("cmbBool"));
    DTPicker1 = new DatePicker(valuePlace);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPickerTime = new TimePicker(valuePlace);
    DTPickerTime->setObjectName(QStringLiteral("DTPickerTime"));
    // The format ends in a fixed 00 instead of a seconds field, so the clerk sets hours and
    // minutes only.
    DTPickerTime->setDisplayFormat(QStringLiteral("HH:mm:00"));
    auto* dateTimePage = new QWidget(valuePlace);
    auto* dateTimeRow = new QHBoxLayout(dateTimePage);
    dateTimeRow->setContentsMargins(0, 0, 0, 0);
    DTP_Date = new DatePicker(dateTimePage);
    DTP_Date->setObjectName(QStringLiteral("DTP_Date"));
    DTP_Time = new TimePicker(dateTimePage);
    DTP_Time->setObjectName(QStringLiteral("DTP_Time"));
    DTP_Time->setDisplayFormat(QStringLiteral("HH:mm:00"));
    dateTimeRow->addWidget(DTP_Date);
    dateTimeRow->addWidget(DTP_Time);
    // QStackedWidget appends when the index lies beyond its count, so the pages go in by ascending
    // number. Inserting PageDate (2) while only one page exists would put it at 1, and PageDate
    // would then show the wrong control.
    valuePlace->insertWidget(PageText, textPage);
    valuePlace->insertWidget(PageList, cmbBool);
    valuePlace->insertWidget(PageDate, DTPicker1);
    valuePlace->insertWidget(PageTime, DTPickerTime);
    valuePlace->insertWidget(PageDateTime, dateTimePage);

    cmdOK = new QPushButton(QStringLiteral("立即替换"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("退出"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();

    grid->addWidget(label1, 0, 0);
    grid->addWidget(CmbItemName, 0, 1);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(valuePlace, 1, 1);
    grid->addLayout(buttons, 2, 0, 1, 2);

    connect(cmdOK, &QPushButton::clicked, this, &frmBusReplace::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdBrowser, &QPushButton::clicked, this, &frmBusReplace::cmdBrowser_Click);
    connect(CmbItemName, &QComboBox::currentIndexChanged, this, &frmBusReplace::chooseItem);
    connect(cmbBool, &QComboBox::currentIndexChanged, this, &frmBusReplace::chooseEntry);
    // A typed text loses the code of a reference picked before.
    connect(txtContent, &QLineEdit::textEdited, this, [this] {
        // textEdited is raised by the clerk's own typing and not by setText, so the code stored by
        // cmdBrowser_Click or chooseEntry survives their filling of the box. Without this
        // clearing, a name typed over a picked one would still carry the old code.
        if (const ReplaceItem* it = currentItem(); it && it->type == TypeReference)
            m_tag.clear();
    });

    const QString userId = host::state().login ? host::state().login->UserId() : QString();
    // The catalogue takes the target as the opener's raw string, because that string is also the
    // column-set key; the parsed m_target serves the choices made in this class.
    const ReplaceCatalog catalog = LoadReplaceItems(request.target, userId);
    m_items = catalog.items;
    // A catalogue that loads without failure but is empty for a known target passes silently here;
    // open() then returns shown as false and the opener tells the clerk.
    if (catalog.failed || m_target == ReplaceTarget::None)
        host::ShowInfo(catalog.failed ? QStringLiteral("读取替换项目时发生错误：%1")
                                            .arg(DatabaseFailureReason("item list", catalog.error))
                                      : QStringLiteral("当前内容不支持批量替换！"));
    {
        // Adding the first entry already makes it current, so setCurrentIndex(0) below changes
        // nothing and raises no signal. The signal is held back while filling, and chooseItem(0)
        // is called by hand so that the first item is set up exactly once.
        const QSignalBlocker block(CmbItemName);
        for (const ReplaceItem& it : m_items)
            CmbItemName->addItem(it.caption);
    }
    if (!m_items.empty()) {
        CmbItemName->setCurrentIndex(0);
        chooseItem(0);
    }
}

frmBusReplace::~frmBusReplace() = default;

// The dialog lives on the stack, so the result is copied out before it goes. The exec result is
// not used: bOK becomes true only for replaced month rows, and a successful run on other targets
// still returns false because the opener has by then been told to reload through its interface.
BatchReplaceResult frmBusReplace::open(const BatchReplaceRequest& request, QWidget* parent) {
    BatchReplaceResult result;
    frmBusReplace dialog(request, parent);
    if (!dialog.hasItems())
        return result;
    result.shown = true;
    DialogService::exec(dialog);
    result.bOK = dialog.bOK();
    return result;
}

// Gives null only when there are no items. With items but no current row it falls back to the
// first, so callers that have checked m_items may dereference the result.
const ReplaceItem* frmBusReplace::currentItem() const {
    const int i = CmbItemName->currentIndex();
    if (m_items.empty())
        return nullptr;
    return &m_items.at(static_cast<size_t>(i < 0 ? 0 : i));
}

// Text, code and validator are dropped before the new rule is applied, so nothing entered for one
// item can be sent with another. The combo's rows and m_items run in parallel, which lets the row
// number index the vector directly.
void frmBusReplace::chooseItem(int index) {
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return;
    const ReplaceItem& item = m_items.at(static_cast<size_t>(index));
    const InputRule rule = ItemInputRule(m_target, item);
    txtContent->clear();
    m_tag.clear();
    txtContent->setValidator(nullptr);
    cmdBrowser->setVisible(false);
    switch (rule.kind) {
    case InputRule::Text:
    case InputRule::Integer:
    case InputRule::Decimal:
    case InputRule::Reference:
        if (const QString pattern = rule.pattern(); !pattern.isEmpty()) {
            txtContent->setMaxLength(rule.maxLength);
            txtContent->setValidator(
                new QRegularExpressionValidator(QRegularExpression(pattern), txtContent));
        } else {
            txtContent->setMaxLength(32767); // a number keeps every key; the check refuses it
        }
        cmdBrowser->setVisible(rule.kind == InputRule::Reference);
        valuePlace->setCurrentIndex(PageText);
        break;
    case InputRule::Date:
        DTPicker1->setValue(QDate::currentDate());
        valuePlace->setCurrentIndex(PageDate);
        break;
    case InputRule::Time:
        DTPickerTime->setValue(QTime(0, 0));
        valuePlace->setCurrentIndex(PageTime);
        break;
    case InputRule::DateTime:
        DTP_Date->setValue(QDate::currentDate());
        DTP_Time->setValue(QTime(0, 0));
        valuePlace->setCurrentIndex(PageDateTime);
        break;
    case InputRule::YesNo: {
        // Clearing and refilling would raise currentIndexChanged on half-built lists, so signals
        // are blocked and chooseEntry is called once at the end. The starting choice is row 1,
        // which gives the text "否" and the code "0".
        const QSignalBlocker block(cmbBool);
        cmbBool->clear();
        cmbBool->addItem(QStringLiteral("是"), QStringLiteral("1"));
        cmbBool->addItem(QStringLiteral("否"), QStringLiteral("0"));
        cmbBool->setCurrentIndex(1);
        valuePlace->setCurrentIndex(PageList);
        chooseEntry(1);
        break;
    }
    case InputRule::TypeList: {
        {
            const QSignalBlocker block(cmbBool);
            cmbBool->clear();
            // The whole list is read before the first entry is added, so a database failure leaves
            // the combo empty. The index then becomes -1, and chooseEntry(-1) clears text and code
            // instead of keeping old ones.
            try {
                for (const auto& [code, name] : LoadTypeList(item.type))
                    cmbBool->addItem(name, code);
            } catch (const DbError& e) {
                host::ShowInfo(QStringLiteral("读取类别时发生错误：%1").arg(DatabaseFailureReason("type list", e.message())));
            }
            cmbBool->setCurrentIndex(cmbBool->count() > 0 ? 0 : -1);
        }
        valuePlace->setCurrentIndex(PageList);
        chooseEntry(cmbBool->currentIndex());
        break;
    }
    case InputRule::Other: break;
    }
}

// Copies the chosen entry into the text box and m_tag even though the box's page is hidden, so
// currentValue can read list values the same way as typed text and references.
void frmBusReplace::chooseEntry(int index) {
    if (index < 0) {
        txtContent->clear();
        m_tag.clear();
        return;
    }
    txtContent->setText(cmbBool->itemText(index).trimmed());
    m_tag = cmbBool->itemData(index).toString().trimmed();
}

void frmBusReplace::cmdBrowser_Click() {
    const ReplaceItem* item = currentItem();
    if (!item || item->referenceObj.trimmed().isEmpty())
        return;
    // Each use starts from a fresh browser, so no setting or pick of an earlier reference remains.
    // It is a member because cmdOK_Click later hands it to CheckReplaceValue. RefKind has to be
    // set before CheckInOnly, which is derived from it.
    m_browser = clsRefBrowser();
    m_browser.RefKind = ReferenceKind(item->referenceObj, item->referTable);
    m_browser.RefTable = item->referenceObj.trimmed().toLower();
    m_browser.CheckInOnly = m_browser.RefKind == clsRefBrowser::Person;
    try {
        // When Show returns false, the text and code already in place are kept.
        if (m_browser.Show(host::sessionConnection(), this)) {
            txtContent->setText(m_browser.Name());
            m_tag = m_browser.Code();
        }
    } catch (const DbError& e) {
        host::ShowInfo(QStringLiteral("读取参照时发生错误：%1").arg(DatabaseFailureReason("reference", e.message())));
    }
}

// Text and code are filled for every page, but date and time only from the page shown. On
// PageDate, for example, v.time keeps its default, so a picker left over from another item adds
// nothing.
ReplaceValue frmBusReplace::currentValue() const {
    ReplaceValue v;
    v.text = txtContent->text();
    v.tag = m_tag;
    switch (valuePlace->currentIndex()) {
    case PageDate: v.date = DTPicker1->Value(); break;
    case PageTime: v.time = DTPickerTime->Value(); break;
    case PageDateTime:
        v.date = DTP_Date->Value();
        v.time = DTP_Time->Value();
        break;
    default: break;
    }
    return v;
}

void frmBusReplace::cmdOK_Click() {
    if (m_items.empty()) {
        host::ShowInfo(QStringLiteral("没有替换项目，无法替换！"));
        return;
    }
    // A copy is taken, so the check, the question and the run all work with the same item.
    const ReplaceItem item = *currentItem();
    ReplaceValue value = currentValue();
    const ValueCheck check = CheckReplaceValue(m_target, item, value, m_browser);
    // The check may change the value, and the clerk sees the changed form even when it is refused.
    // Yes/no and type-list items are left out, since their text and code mirror the combo's entry.
    if (item.type != TypeYesNo && (item.type < TypeOvertimeType || item.type > TypeVacType)) {
        txtContent->setText(value.text);
        m_tag = value.tag;
    }
    if (!check.ok) {
        if (check.focus)
            txtContent->setFocus();
        return;
    }
    // The question comes after the check, so a refused value is never put up for confirmation. Any
    // answer but Yes leaves the dialog open with its entries.
    if (host::ShowMsg(QStringLiteral("确定执行批量替换？"), 36, host::AppTitle()) != MsgYes)
        return;

    ReplaceRequest run;
    run.target = m_target;
    run.keys = m_request.keys;
    run.item = item;
    run.value = value;
    ReplaceOutcome outcome;
    {
        // The answered question is painted over and the cursor waits; the writer's boxes show after it.
        const host::BoxesAfterWrite boxes;
        const host::ClerkWait waiting(this);
        try {
            switch (m_target) {
            case ReplaceTarget::DayResult: outcome = ReplaceDayResult(run); break;
            case ReplaceTarget::OverTimeResult: outcome = ReplaceOverTimeResult(run); break;
            case ReplaceTarget::MonthResult: outcome = ReplaceMonthResult(run); break;
            case ReplaceTarget::None: return;
            // The targets not named above are the business kinds, which share one writer.
            default: outcome = ReplaceBusinessData(run); break;
            }
        } catch (const std::exception& e) {
            // An exception out of a writer ends here with a message; the dialog stays open and the
            // opener is not asked to reload.
            host::ShowInfo(QStringLiteral("批量替换失败！") + DatabaseFailureReason("replace", QString::fromUtf8(e.what())));
            return;
        }
    }
    // The opener is optional: without one, a run still writes and the dialog closes as usual, but
    // no list is reloaded.
    auto reload = [&](IBatchReplaceOpener::Reload how) {
        if (m_request.opener)
            m_request.opener->reloadAfterReplace(m_target, how);
    };
    // Written and Vanished close the dialog, the latter because its keys no longer match the
    // stored records. Refused and Failed keep it open with the entries intact, so the clerk can
    // change the value or press OK again.
    switch (outcome.status) {
    case ReplaceOutcome::Written:
        if (m_target == ReplaceTarget::MonthResult)
            m_bOK = true;
        else
            reload(IBatchReplaceOpener::Reload::SamePage);
        accept();
        break;
    case ReplaceOutcome::Vanished:
        reload(IBatchReplaceOpener::Reload::FirstPage);
        reject();
        break;
    case ReplaceOutcome::Refused:
        if (outcome.focus)
            txtContent->setFocus();
        break;
    case ReplaceOutcome::Failed: break;
    }
}

} // namespace korva::batch_modify
