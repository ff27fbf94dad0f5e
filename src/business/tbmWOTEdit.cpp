/*
 * Runs the modal dialog in which overtime is entered for one or more persons, or an existing
 * record is changed. ShowWOTEdit creates the dialog and Load fills the boxes from the caller's
 * request; OK gathers the boxes, has CheckWOTEntry judge them, then saves a new entry and starts
 * the next one, or closes and leaves the result in the request. The dialog works on the request
 * through a pointer, so Load must come before any handler runs and the request must outlive the
 * dialog. The request's compute type decides which boxes are enabled, and for a new entry a change
 * of type also wipes the times.
 */
#include "business/tbmWOTEdit.h"
#include "host/ClerkWrite.h"
#include "platform/controls/WaitCursor.h"
#include "business/PersonInput.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/IDayResultWindow.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/IComboList.h"
#include "platform/controls/InputLimits.h"
#include "platform/controls/TimePicker.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/Clock.h"
#include "platform/services/MessageBox.h"
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using korva::host::ShowInfo;

namespace korva::business {

namespace {

// Must stay above registrarWOTEdit, which uses it during static initialization; objects in one
// source file are initialized in the order they are defined.
const QString kWOTEditTitle = QStringLiteral("加班登记");

// The position is tied to the stored value: entry i is the caption of compute type i + 1, so the
// order cannot change on its own.
const char* const kTypeCaptions[6] = {
    "1-无刷卡要求",
    "2-不参与计算",
    "3-规定上下班时间",
    "4-根据打卡时间计算",
    "5-根据打卡时间计算，并与计划加班时间比较取最小值",
    "6-延时下班转加班",
};

QLabel* label(const char* text, QWidget* parent) {
    return new QLabel(QString::fromUtf8(text), parent);
}

// Takes "08:30:00" or "08:30". Any other text, empty included, gives midnight, so the pickers
// always get a valid time.
QTime timeOfWOTEdit(const QString& text) {
    const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("HH:mm:ss"));
    if (t.isValid())
        return t;
    const QTime shortForm = QTime::fromString(text.trimmed(), QStringLiteral("HH:mm"));
    return shortForm.isValid() ? shortForm : QTime(0, 0);
}

// Turns a day offset into its list position: -1 gives 0, 0 gives 1, 1 gives 2. Any other offset
// gives -1, which leaves the combo box without a selection.
int offsetIndex(int offset) {
    return offset >= -1 && offset <= 1 ? offset + 1 : -1;
}

// ShowWOTEdit asks the registry for this same name; if the two differ, the dialog is not found
// under it.
const host::FormRegistrar registrarWOTEdit(QStringLiteral("tbmWOTEdit"), kWOTEditTitle, [] { return new tbmWOTEdit; });

} // namespace

// Blocks until the dialog closes. The return value is the request's blnOkPress, not the dialog's
// own result code.
bool ShowWOTEdit(WOTEditRequest& request, QWidget* owner) {
    QWidget* form = host::FormRegistry::instance().create(QStringLiteral("tbmWOTEdit"), kWOTEditTitle, QString(), true);
    auto* dialog = qobject_cast<tbmWOTEdit*>(form);
    // The registry hands back a plain QWidget, so the type is checked here. A widget of another
    // type is deleted, and deleting a null one does nothing.
    if (!dialog) {
        delete form;
        request.blnOkPress = false;
        return false;
    }
    // Setting a parent without flags would clear the window flags and turn the dialog into an
    // embedded child of the owner.
    dialog->setParent(owner, dialog->windowFlags());
    // Comes before exec because the key, type and button handlers all use the request pointer that
    // Load stores.
    dialog->Load(request);
    platform::DialogService::exec(*dialog);
    delete dialog;
    return request.blnOkPress;
}

// Builds the controls and connections only; lists and values come from Load, which can run many
// times on one dialog. The event filter is installed last through findChildren, so a control
// created after that loop would miss the Enter, F1 and key handling.
tbmWOTEdit::tbmWOTEdit(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("tbmWOTEdit"));
    setWindowTitle(kWOTEditTitle);
    setModal(true);

    auto* top = new QVBoxLayout(this);
    // Keeps the dialog at the size its layout asks for, so the user cannot resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);
    QVFrmCaption1 = new QLabel(kWOTEditTitle, this);
    QVFrmCaption1->setObjectName(QStringLiteral("QVFrmCaption1"));
    QFont captionFont = QVFrmCaption1->font();
    captionFont.setBold(true);
    captionFont.setPointSizeF(captionFont.pointSizeF() * 1.3);
    QVFrmCaption1->setFont(captionFont);
    top->addWidget(QVFrmCaption1);

    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    txtPersonName = edit("txtPersonName");
    cmdRef = new QToolButton(this);
    cmdRef->setObjectName(QStringLiteral("cmdRef"));
    cmdRef->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    cmdRef->setIconSize(QSize(16, 16));
    cmdRef->setToolTip(QStringLiteral("参照"));
    dtpWOT = new platform::DatePicker(this);
    dtpWOT->setObjectName(QStringLiteral("dtpWOT"));
    txtTime = edit("txtTime");
    comType = new QComboBox(this);
    comType->setObjectName(QStringLiteral("comType"));
    comType->setMinimumWidth(140);
    txtApp = edit("txtApp");
    txtReason = edit("txtReason");
    txtMem = edit("txtMem");
    // No box takes more than its column keeps.
    for (const auto& [box, column] : {std::pair{txtApp, "vApprover"}, std::pair{txtReason, "vReason"},
                                      std::pair{txtMem, "vRemark"}})
        platform::limitToColumn(box, QStringLiteral("hr_tm_OverTimeResult"), QLatin1String(column));

    auto* fields = new QGridLayout;
    fields->addWidget(label("人员姓名", this), 0, 0);
    auto* personRow = new QHBoxLayout;
    personRow->addWidget(txtPersonName);
    personRow->addWidget(cmdRef);
    fields->addLayout(personRow, 0, 1, 1, 4);
    fields->addWidget(label("加班日期", this), 1, 0);
    fields->addWidget(dtpWOT, 1, 1);
    fields->addWidget(label("加班时间", this), 1, 2);
    auto* hoursRow = new QHBoxLayout;
    hoursRow->addWidget(txtTime);
    hoursRow->addWidget(label("(小时)", this));
    fields->addLayout(hoursRow, 1, 3, 1, 2);
    fields->addWidget(label("加班类别", this), 2, 0);
    fields->addWidget(comType, 2, 1);
    fields->addWidget(label("审批人", this), 2, 2);
    fields->addWidget(txtApp, 2, 3, 1, 2);
    fields->addWidget(label("加班原因", this), 3, 0);
    fields->addWidget(txtReason, 3, 1, 1, 4);
    fields->addWidget(label("备    注", this), 4, 0);
    fields->addWidget(txtMem, 4, 1, 1, 4);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    top->addLayout(fields);

    auto* typeFrame = new QGroupBox(QStringLiteral("加班时间计算方法"), this);
    typeFrame->setObjectName(QStringLiteral("fraComputeType"));
    auto* typeLayout = new QGridLayout(typeFrame);
    for (int i = 0; i < 6; ++i) {
        optComputeType[size_t(i)] = new QRadioButton(QString::fromUtf8(kTypeCaptions[i]), typeFrame);
        optComputeType[size_t(i)]->setObjectName(QStringLiteral("optComputeType%1").arg(i + 1));
        // clicked fires for the user's clicks but not for setChecked, so Load can mark a button
        // without running this handler.
        connect(optComputeType[size_t(i)], &QRadioButton::clicked, this, [this, i] { optComputeType_Click(i + 1); });
    }
    typeLayout->addWidget(optComputeType[0], 0, 0);
    typeLayout->addWidget(optComputeType[1], 0, 1);
    typeLayout->addWidget(optComputeType[2], 1, 0);
    typeLayout->addWidget(optComputeType[3], 1, 1);
    typeLayout->addWidget(optComputeType[4], 2, 0, 1, 2);
    typeLayout->addWidget(optComputeType[5], 3, 0, 1, 2);
    top->addWidget(typeFrame);

    const auto picker = [this](const char* name) {
        auto* p = new platform::TimePicker(this);
        p->setObjectName(QLatin1String(name));
        p->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return p;
    };
    dtpSCTime = picker("dtpSCTime");
    dtpOnTime = picker("dtpOnTime");
    dtpOffTime = picker("dtpOffTime");
    dtpECTime = picker("dtpECTime");
    comOn = new QComboBox(this);
    comOn->setObjectName(QStringLiteral("comOn"));
    comOff = new QComboBox(this);
    comOff->setObjectName(QStringLiteral("comOff"));
    txtDelay = edit("txtDelay");
    txtLeaveEarly = edit("txtLeaveEarly");
    txt0SC = edit("txt0SC");
    txt1SC = edit("txt1SC");

    auto* timing = new QGridLayout;
    timing->addWidget(label("开始刷卡时间", this), 0, 0);
    timing->addWidget(dtpSCTime, 0, 1);
    timing->addWidget(label("截止刷卡时间", this), 0, 3);
    timing->addWidget(dtpECTime, 0, 4);
    timing->addWidget(label("上班时间", this), 1, 0);
    timing->addWidget(dtpOnTime, 1, 1);
    auto* onRow = new QHBoxLayout;
    onRow->addWidget(label("跨天", this));
    onRow->addWidget(comOn);
    timing->addLayout(onRow, 1, 2);
    timing->addWidget(label("下班时间", this), 1, 3);
    timing->addWidget(dtpOffTime, 1, 4);
    auto* offRow = new QHBoxLayout;
    offRow->addWidget(label("跨天", this));
    offRow->addWidget(comOff);
    timing->addLayout(offRow, 1, 5);
    const auto unitBox = [this](QLineEdit* box, const char* unit) {
        auto* row = new QHBoxLayout;
        row->addWidget(box);
        row->addWidget(label(unit, this));
        return row;
    };
    timing->addWidget(label("允许迟到", this), 2, 0);
    timing->addLayout(unitBox(txtDelay, "(分钟)"), 2, 1, 1, 2);
    timing->addWidget(label("允许早退", this), 2, 3);
    timing->addLayout(unitBox(txtLeaveEarly, "(分钟)"), 2, 4, 1, 2);
    timing->addWidget(label("零刷卡扣", this), 3, 0);
    timing->addLayout(unitBox(txt0SC, "(小时)"), 3, 1, 1, 2);
    timing->addWidget(label("单刷卡扣", this), 3, 3);
    timing->addLayout(unitBox(txt1SC, "(小时)"), 3, 4, 1, 2);
    top->addLayout(timing);

    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    // In a QDialog an auto-default button is pressed by Enter from another control. Here Enter
    // moves to the next box, so both buttons give that up.
    cmdOk->setAutoDefault(false);
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    top->addLayout(buttons);

    connect(cmdOk, &QPushButton::clicked, this, &tbmWOTEdit::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &tbmWOTEdit::cmdCancel_Click);
    connect(cmdRef, &QToolButton::clicked, this, &tbmWOTEdit::cmdRef_Click);

    // Key preview: Enter moves on, the boxes filter their keys.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

tbmWOTEdit::~tbmWOTEdit() = default;

// Sees the events of the child controls before they do; returning true keeps the event from the
// control.
bool tbmWOTEdit::eventFilter(QObject* watched, QEvent* event) {
    // Only a typed change is read again: names as shown are the table's persons already.
    if (event->type() == QEvent::FocusOut && watched == txtPersonName && txtPersonName->isEnabled() &&
        txtPersonName->isModified() && !m_loading) {
        txtPersonName_LostFocus();
        // False lets the line edit finish its own focus-out handling.
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_F1) {
        host::ShowHelpTopic(this, host::state().helpFile, m_request->helpContext);
        return true;
    }
    // On the buttons Enter is left to the normal handling; everywhere else it acts like Tab.
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !qobject_cast<QPushButton*>(watched) &&
        !qobject_cast<QToolButton*>(watched)) {
        focusNextChild();
        return true;
    }
    // The number boxes take every key and paste: OK refuses what is no number, never the box.
    const QString t = k->text();
    // Only single printable characters are tested, so Backspace, Tab and the arrow keys pass, as
    // do Ctrl shortcuts.
    if (t.size() == 1 && t[0].unicode() >= 32 && !(k->modifiers() & Qt::ControlModifier) &&
        (watched == txtApp || watched == txtMem || watched == txtReason || watched == txtPersonName)) {
        // FilterNameKey changes the code in place; 0 means the key is refused, and the event is
        // then swallowed.
        int key = t[0].unicode();
        host::FilterNameKey(key);
        if (key == 0)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The old entries are cleared only after the query has returned rows, so a failed read or an empty
// table leaves the list as it was. The dialog stays usable after the error message.
void tbmWOTEdit::FillOverTimeTypes() {
    try {
        const platform::Recordset rs =
            host::sessionConnection().query(QStringLiteral("SELECT vName FROM hr_tm_OverTimeType ORDER BY cCode"));
        if (rs.isEmpty())
            return;
        comType->clear();
        for (int i = 0; i < rs.RecordCount(); ++i)
            comType->addItem(rs.at(i, 0).toString().trimmed());
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: overtime types:" << e.message();
        ShowInfo(QStringLiteral("读取类别信息发生错误！"));
    }
}

// The statement must give the name in its first column. No rows or a failed read leave the box
// unchanged, and a failure is only logged.
void tbmWOTEdit::showPersons(const QString& sql, const QVariantList& params) {
    try {
        const platform::Recordset rs = host::sessionConnection().query(sql, params);
        if (rs.isEmpty())
            return;
        QStringList names;
        for (int i = 0; i < rs.RecordCount(); ++i)
            names << rs.at(i, 0).toString().trimmed();
        // setText also resets the modified flag, so the focus-out handling does not read these
        // names again.
        txtPersonName->setText(names.join(QLatin1Char(',')));
        txtPersonName->setCursorPosition(0); // the first names, not the last
        txtPersonName->setToolTip(txtPersonName->text());
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: overtime entry persons:" << e.message();
    }
}

// Also runs after each saved new entry, on the same dialog and request, so state left from the
// entry before has to be reset here.
void tbmWOTEdit::Load(WOTEditRequest& request) {
    m_request = &request;
    WOTEditRequest& r = request;
    // While this is set, a focus-out of the person box does not start a read of the names.
    m_loading = true;
    setWindowTitle(kWOTEditTitle);
    QVFrmCaption1->setText(kWOTEditTitle);
    FillOverTimeTypes();
    r.blnOkPress = false;
    // Only a new entry is blanked; an existing record keeps the values the caller put in the
    // request.
    if (r.blnNew)
        InitWOTEditFields(r);
    // The date is set up to three times and the last wins: today, then the result window's
    // unwanted day, then the request's own strDate.
    dtpWOT->setValue(platform::Clock::today());

    host::IDayResultWindow* window = r.window;
    QString personTable;
    // Three cases: an entry for surplus card swipes fixes the persons and starts at type 3, a new
    // entry lets persons be chosen and starts at type 1, and an existing record keeps its person
    // and type.
    if (!r.blnShowNeed) {
        if (window && window->datUnwantedDay.isValid())
            dtpWOT->setValue(window->datUnwantedDay);
        setWindowTitle(QStringLiteral("多余刷卡补加班输入界面"));
        txtPersonName->setEnabled(false);
        cmdRef->setEnabled(false);
        r.iComputeType = 3;
        // The result window's person table goes before the request's when it has one. The name is
        // used only for a new entry.
        personTable = window && !window->strTempPsn.isEmpty() ? window->strTempPsn : r.strTable;
    } else if (r.blnNew) {
        txtPersonName->setEnabled(true);
        cmdRef->setEnabled(true);
        r.iComputeType = 1;
        personTable = r.strTable;
    } else {
        txtPersonName->setEnabled(false);
        cmdRef->setEnabled(false);
    }
    if (r.blnNew) {
        // A table name cannot be bound as a parameter and goes into the statement text, so only a
        // plain identifier is let through. Otherwise the box stays as it is.
        if (host::IsPlainIdentifier(personTable))
            showPersons(QStringLiteral("SELECT cPsn_Name FROM hr_hi_person WHERE cPsn_Num IN "
                                       "(SELECT cPsn_Num FROM %1) ORDER BY cPsn_Num")
                            .arg(personTable),
                        {});
    } else {
        showPersons(QStringLiteral("SELECT cPsn_Name FROM hr_hi_person WHERE cPsn_Num = ?"), {r.cPsn_Num});
    }

    txtApp->setText(r.strApp);
    txtMem->setText(r.strMem);
    txtReason->setText(r.strReason);
    txtTime->setText(QString::number(r.dblTime, 'f', 2));
    // The first type is preselected, but a type name from the request replaces it. If that name is
    // not in the list, findText gives -1 and the box shows no type instead of a wrong one.
    comType->setCurrentIndex(comType->count() > 0 ? 0 : -1);
    if (!r.strTypeName.isEmpty())
        comType->setCurrentIndex(comType->findText(r.strTypeName.trimmed()));
    if (!r.strDate.isEmpty())
        dtpWOT->setValue(host::DateFromText(r.strDate));
    // The lists are filled before an index is set, since an index has no effect on an empty combo
    // box.
    for (QComboBox* box : {comOn, comOff}) {
        platform::QComboBoxList list(box);
        host::FillDayOffsetList(list);
    }
    comOn->setCurrentIndex(offsetIndex(r.intKua1));
    comOff->setCurrentIndex(offsetIndex(r.intKua2));
    dtpOnTime->setValue(timeOfWOTEdit(r.strOnTime));
    dtpOffTime->setValue(timeOfWOTEdit(r.strOffTime));
    dtpSCTime->setValue(timeOfWOTEdit(r.strSCTime));
    dtpECTime->setValue(timeOfWOTEdit(r.strECTime));
    // Allowances show as whole minutes: 7.5 appears as 8.
    txtDelay->setText(QString::number(qRound64(r.dblDelay)));
    txtLeaveEarly->setText(QString::number(qRound64(r.dblLeaveEarly)));
    txt0SC->setText(QString::number(r.dbl0Card, 'f', 2));
    txt1SC->setText(QString::number(r.dbl1Card, 'f', 2));

    // A type outside 1 to 6 checks no button.
    if (r.iComputeType >= 1 && r.iComputeType <= 6)
        optComputeType[size_t(r.iComputeType - 1)]->setChecked(true);
    // For a new entry this also clears the times, offsets and allowances just shown, so the values
    // set above last only for an existing record.
    EnableByComputeType();
    // The method can be chosen only for a new entry, and the surplus-swipe case leaves out type 1,
    // so types 2 to 5 remain.
    for (int i = 0; i < 5; ++i)
        optComputeType[size_t(i)]->setEnabled(r.blnNew && (r.blnShowNeed || i > 0));
    // Type 6 can be shown for an existing record but never picked.
    optComputeType[5]->setEnabled(false);
    m_loading = false;
}

// Clears the request and the boxes together so that they agree. The qualified call is needed
// because this method hides the free function of the same name.
void tbmWOTEdit::ClearWOTTimes() {
    business::ClearWOTTimes(*m_request);
    for (platform::TimePicker* p : {dtpSCTime, dtpOnTime, dtpOffTime, dtpECTime})
        p->setValue(QTime(0, 0));
    for (QLineEdit* box : {txtDelay, txtLeaveEarly, txt0SC, txt1SC})
        box->clear();
    for (QComboBox* box : {comOn, comOff}) {
        platform::QComboBoxList list(box);
        host::FillDayOffsetList(list);
        // Position 1 is offset 0, the same day, as in offsetIndex.
        box->setCurrentIndex(1);
    }
}

// Wiping happens only for a new entry, so opening an existing record does not lose its stored
// times. It comes first because the hours may be set to zero further down.
void tbmWOTEdit::EnableByComputeType() {
    if (m_request->blnNew)
        ClearWOTTimes();
    const WOTFieldsInUse use = FieldsOfComputeType(m_request->iComputeType);
    for (QLineEdit* box : {txtDelay, txtLeaveEarly, txt0SC, txt1SC})
        box->setEnabled(use.allowances);
    // For a type that FieldsOfComputeType does not know, only the allowance boxes are set; the
    // others keep their state.
    if (!use.known)
        return;
    txtTime->setEnabled(use.hours);
    if (use.hoursZero)
        txtTime->setText(QStringLiteral("0"));
    for (QWidget* w : std::initializer_list<QWidget*>{dtpSCTime, dtpECTime, comOn, comOff})
        w->setEnabled(use.window);
    dtpOnTime->setEnabled(use.onOff);
    dtpOffTime->setEnabled(use.onOff);
}

// A click on the button already checked also arrives here. Returning early keeps it from wiping
// the times typed so far.
void tbmWOTEdit::optComputeType_Click(int index) {
    if (index == m_request->iComputeType)
        return;
    m_request->iComputeType = short(index);
    EnableByComputeType();
}

// Numbers are passed on as typed, since the boxes accept any text and the check has to judge it.
// Disabled boxes are read as well.
WOTEditFields tbmWOTEdit::fields() const {
    WOTEditFields f;
    f.persons = txtPersonName->text();
    f.hours = txtTime->text();
    f.date = dtpWOT->Value();
    f.typeName = comType->currentText();
    f.reason = txtReason->text();
    f.app = txtApp->text();
    f.mem = txtMem->text();
    f.scTime = dtpSCTime->Value();
    f.onTime = dtpOnTime->Value();
    f.offTime = dtpOffTime->Value();
    f.ecTime = dtpECTime->Value();
    f.onOffset = comOn->currentText();
    f.offOffset = comOff->currentText();
    f.delay = txtDelay->text();
    f.leaveEarly = txtLeaveEarly->text();
    f.card0 = txt0SC->text();
    f.card1 = txt1SC->text();
    return f;
}

// A disabled box is skipped and None leaves the focus where it is. Without a default label, a
// compiler can warn when a new WOTField value is not handled here.
void tbmWOTEdit::focusField(WOTField field) {
    QWidget* w = nullptr;
    switch (field) {
    case WOTField::Persons:
        w = txtPersonName;
        break;
    case WOTField::Hours:
        w = txtTime;
        break;
    case WOTField::Date:
        w = dtpWOT;
        break;
    case WOTField::Type:
        w = comType;
        break;
    case WOTField::WindowBegin:
        w = dtpSCTime;
        break;
    case WOTField::OnTime:
        w = dtpOnTime;
        break;
    case WOTField::Delay:
        w = txtDelay;
        break;
    case WOTField::LeaveEarly:
        w = txtLeaveEarly;
        break;
    case WOTField::Card0:
        w = txt0SC;
        break;
    case WOTField::Card1:
        w = txt1SC;
        break;
    case WOTField::None:
        break;
    }
    if (w && w->isEnabled())
        w->setFocus();
}

// Steps run from cheap to costly: the date, a pending read of the names, the check against the
// database, then the write. Each failure returns with the dialog open and the typed values in
// place.
void tbmWOTEdit::cmdOk_Click() {
    WOTEditRequest& r = *m_request;
    if (!dtpWOT->Value().isValid()) {
        ShowInfo(QStringLiteral("加班日期不是合法的日期！"));
        dtpWOT->setFocus();
        return;
    }
    // Tries again when an earlier read of the names failed. If this one fails too, OK stops,
    // because the work table may not match the box.
    if (m_personUnread && txtPersonName->isEnabled() && !txtPersonName_LostFocus())
        return;
    WOTVerdict verdict;
    try {
        const platform::WaitCursor waiting; // the reads may wait for another user's write
        verdict = CheckWOTEntry(host::sessionConnection(), r, fields(), r.window);
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: overtime entry check:" << e.message() << e.sql();
        r.blnOkPress = false;
        ShowInfo(host::clerkFailureText(e, QStringLiteral("加班安排合法性检查过程中发生错误！")));
        return;
    }
    // After a refusal the message comes first, then the focus goes to the box the verdict names,
    // if it is enabled.
    if (!verdict.accepted()) {
        ShowInfo(verdict.message);
        focusField(verdict.focus);
        return;
    }
    // Only a new entry outside the surplus-swipe case is saved below with the dialog staying open.
    // The other cases run writeAtOk if the caller gave one, then close; without it the caller
    // finds the result in the request.
    if (!(r.blnShowNeed && r.blnNew)) {
        if (r.writeAtOk) {
            const bool written = host::clerkWrite(
                this,
                [&] {
                    const QString failure = r.writeAtOk(r);
                    if (!failure.isEmpty())
                        ShowInfo(failure);
                    // False tells clerkWrite that nothing was written. The reason has been shown
                    // already.
                    return failure.isEmpty();
                },
                QStringLiteral("补加班没有成功，请重试！"));
            if (!written) {
                // Put back to false so that ShowWOTEdit does not report success if the user now
                // gives up.
                r.blnOkPress = false;
                return;
            }
        }
        accept();
        return;
    }
    // Kept outside the lambda because the steps below go by saved.ok, not by what clerkWrite
    // returns.
    WOTSaveResult saved;
    host::clerkWrite(
        this,
        [&] {
            saved = SaveWOTEntry(host::sessionConnection(), r);
            if (!saved.ok)
                ShowInfo(saved.message);
            return saved.ok;
        },
        QStringLiteral("加班安排合法性检查过程中发生错误！"));
    if (!saved.ok) {
        r.blnOkPress = false;
        return;
    }
    // Ready for the next entry: blank, no persons.
    txtPersonName->clear();
    // showPersons writes nothing when the table gives no rows, so without the clear above the last
    // names would stay in the box.
    Load(r);
}

void tbmWOTEdit::cmdCancel_Click() {
    m_request->blnOkPress = false;
    reject();
}

// The picker works on a copy, so when it returns false the box and the unread flag stay as they
// were. Picked names count as read, which also settles an earlier failed read.
void tbmWOTEdit::cmdRef_Click() {
    QString names = txtPersonName->text();
    if (PickPersonsInto(host::sessionConnection(), m_request->strTable, names, this)) {
        txtPersonName->setText(names);
        m_personUnread = false;
    }
}

// Called on focus-out and again by OK after a failed read. Returns false only when the names could
// not be read; the modified flag then stays set, so leaving the box again makes another try.
bool tbmWOTEdit::txtPersonName_LostFocus() {
    QString names;
    {
        const platform::WaitCursor waiting;
        names = ParsePersonInput(host::sessionConnection(), m_request->strTable, txtPersonName->text(),
                                 &m_personUnread);
    }
    // Unread is not "nobody": the box keeps what was typed.
    if (m_personUnread)
        return false;
    txtPersonName->setText(names);
    txtPersonName->setModified(false);
    return true;
}

} // namespace korva::business
