/*
 * Runs one dialog with five pages, for leave, trips, vacation, rest taken for overtime and
 * vacation quotas, chosen by v.intDealtype from 2 to 6. Form_Load fills the page from the caller's
 * UDProcessVars. Leaving a field then refreshes what depends on it, through eventFilter and
 * leaveHandler. The amount box's "Tag" property holds the last computed text, so a differing text
 * counts as typed, while m_amountSpan and m_storedSpan remember which span an amount belongs to.
 * OK first finishes postponed or failed reads, then checks input, person times and conflicts. New
 * leave and trips are saved here and the page starts afresh; the rest goes to the commit callback
 * and closes the dialog.
 */
#include "business/tbmUDProcess.h"
#include "business/BusinessRules.h"
#include "business/PersonInput.h"
#include "host/ClerkWrite.h"
#include "host/FormRegistry.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "host/TbmCommonWidgets.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/InputLimits.h"
#include "platform/controls/TimePicker.h"
#include "platform/controls/WaitCursor.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/services/MessageBox.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

using korva::platform::DatePicker;
using korva::platform::DbError;
using korva::platform::TimePicker;

namespace korva::business {

namespace {

const QString kAmountUnread = QStringLiteral("读取所选人员时发生错误，请重试！");
const QString kTypeUnread = QStringLiteral("读取类别信息发生错误！");
const QString kRefUnread = QStringLiteral("读取参考信息时发生错误");

// The code of a reference read's failure: the procedures' own failures carry none, the last
// statement's is theirs.
QString failureCode(const DbError& e) {
    // The fallback may hold the code of an older statement, so callers clear it with
    // noteStatementErrorCode before they start reading.
    return e.code().isEmpty() ? platform::lastStatementErrorCode() : e.code();
}
// What a reference line says when its read failed: the busy text when another user's write was
// in the way.
QString referenceFailure(const DbError& e) {
    return host::clerkFailureText(failureCode(e), kRefUnread);
}

// A dialog the registry can make by name; the workbench opens it with its own variables.
UDProcessVars& registryVars() {
    // The dialog keeps a reference to its variables, so they have to outlive the factory call; a
    // function-local static does. Dialogs made through the registry share this one set.
    static UDProcessVars vars;
    return vars;
}
// Registration happens during static initialization; the dialog itself is not made until the
// lambda is called.
const host::FormRegistrar registrar(QStringLiteral("tbmUDProcess"), QStringLiteral("日常业务维护"),
                                    [] { return new tbmUDProcess(registryVars()); });

// The fixed four decimals matter beyond display: box and "Tag" are compared as text, so computed
// amounts must be written in one form, 1.5 as "1.5000".
QString amountText(double value) {
    return QString::number(value, 'f', 4);
}

platform::Connection& conn() {
    return host::sessionConnection();
}

QDate dateOf(const QString& text) {
    return host::DateFromText(host::FormatDateText(text.trimmed()));
}
// The single-letter format takes one or two digits, so "8:05:00" and "08:05:00" both read. A text
// that is no time gives an invalid QTime.
QTime timeOf(const QString& text) {
    return QTime::fromString(TimeOfDateText(text), QStringLiteral("H:m:s"));
}

// The kind's type table for the include-rest flag and the type code: 2 leave, 3 trip, 4 vacation.
const char* typeTable(int kind) {
    // Any kind other than 2 and 3 gets the vacation table; the quota page asks with 4 because its
    // types are the vacation types.
    return kind == 2 ? "hr_tm_LeaveType" : kind == 3 ? "hr_tm_ErrandType" : "hr_tm_VacType";
}

} // namespace

// v stays a reference, so vars must outlive the dialog. The controls have to exist before
// Form_Load, which writes into them.
tbmUDProcess::tbmUDProcess(UDProcessVars& vars, QWidget* parent) : QDialog(parent), v(vars) {
    setObjectName(QStringLiteral("tbmUDProcess"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    buildControls();
    Form_Load();
}

// The children are deleted by the base class destructor, when this class's own members are already
// gone, so the filters have to come off here.
tbmUDProcess::~tbmUDProcess() {
    // Focus leaving boxes while the dialog goes must not run its handlers.
    for (QWidget* w : findChildren<QWidget*>())
        w->removeEventFilter(this);
}

// The answer is read from vars and not from the dialog's result code. After a new leave or trip is
// saved, Form_Load sets the flag back, so closing the dialog then returns false although records
// were written.
bool tbmUDProcess::open(UDProcessVars& vars, QWidget* owner, Commit commit) {
    vars.blnOkPress = false;
    tbmUDProcess dialog(vars, owner);
    dialog.setCommit(std::move(commit));
    platform::DialogService::exec(dialog);
    return vars.blnOkPress;
}

// k goes into the object names, which cmdOk_Click uses to find the box a refusal points at. The
// four pages share this layout, and buildControls adjusts what differs.
tbmUDProcess::SpanPage tbmUDProcess::buildSpanPage(const QString& caption, const QString& k,
                                                   bool withReason) {
    SpanPage p;
    p.frame = new QGroupBox(caption);
    p.frame->setObjectName(QStringLiteral("Fra") + k);
    auto* g = new QGridLayout(p.frame);
    g->setHorizontalSpacing(8);
    const auto edit = [&](const QString& name) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        return e;
    };
    p.nameLabel = new QLabel(QStringLiteral("人员名称"));
    p.name = edit(QStringLiteral("txt%1Name").arg(k));
    p.ref = new QPushButton(QStringLiteral("..."));
    p.ref->setObjectName(QStringLiteral("cmd%1Ref").arg(k));
    p.ref->setFixedWidth(28);
    // In a QDialog an auto-default button can be pressed by Enter from another field; here Enter
    // moves the focus on.
    p.ref->setAutoDefault(false);
    p.depLabel = new QLabel(QStringLiteral("部    门"));
    p.dep = edit(QStringLiteral("txt%1Dep").arg(k));
    p.dep->setReadOnly(true);
    p.type = new QComboBox;
    p.type->setObjectName(QStringLiteral("com%1Type").arg(k));
    p.bDate = new DatePicker;
    p.bDate->setObjectName(QStringLiteral("dtp%1BDate").arg(k));
    p.bTime = new TimePicker;
    p.bTime->setObjectName(QStringLiteral("dtp%1BTime").arg(k));
    p.eDate = new DatePicker;
    p.eDate->setObjectName(QStringLiteral("dtp%1EDate").arg(k));
    p.eTime = new TimePicker;
    p.eTime->setObjectName(QStringLiteral("dtp%1ETime").arg(k));
    for (TimePicker* t : {p.bTime, p.eTime}) {
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        t->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    }
    p.amountLabel = new QLabel;
    // An amount box keeps whatever is typed or pasted (a minus, letters, more digits than the
    // column keeps): OK refuses it with the page's message rather than the box changing it.
    p.amount = edit(QStringLiteral("edt%1Amount").arg(k));
    p.unitLabel = new QLabel;
    p.app = edit(QStringLiteral("txt%1App").arg(k));
    p.reason = edit(QStringLiteral("txt%1Reason").arg(k));
    p.rem = edit(QStringLiteral("txt%1Rem").arg(k));
    for (QLineEdit* e : {p.app, p.reason, p.rem})
        host::AttachNameFilter(e);
    p.last = new QComboBox;
    p.last->setObjectName(QStringLiteral("com%1Last").arg(k));
    p.last->hide();

    auto* nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->addWidget(p.name, 1);
    nameRow->addWidget(p.ref);
    int row = 0;
    g->addWidget(p.nameLabel, row, 0);
    g->addLayout(nameRow, row, 1, 1, 3);
    ++row;
    g->addWidget(p.depLabel, row, 0);
    g->addWidget(p.dep, row, 1, 1, 3);
    ++row;
    // This label has to stay at row 2, column 0: buildControls finds it by that position to hide
    // it on the rest page.
    g->addWidget(new QLabel(caption + QStringLiteral("类别")), row, 0);
    g->addWidget(p.type, row, 1);
    auto* amountRow = new QHBoxLayout;
    amountRow->setContentsMargins(0, 0, 0, 0);
    amountRow->addWidget(p.amount, 1);
    amountRow->addWidget(p.unitLabel);
    g->addWidget(p.amountLabel, row, 2);
    g->addLayout(amountRow, row, 3);
    ++row;
    g->addWidget(new QLabel(QStringLiteral("开始日期")), row, 0);
    g->addWidget(p.bDate, row, 1);
    g->addWidget(new QLabel(QStringLiteral("开始时间")), row, 2);
    g->addWidget(p.bTime, row, 3);
    ++row;
    g->addWidget(new QLabel(QStringLiteral("截止日期")), row, 0);
    g->addWidget(p.eDate, row, 1);
    g->addWidget(new QLabel(QStringLiteral("截止时间")), row, 2);
    g->addWidget(p.eTime, row, 3);
    ++row;
    g->addWidget(new QLabel(QStringLiteral("审 批 人")), row, 0);
    g->addWidget(p.app, row, 1, 1, 3);
    ++row;
    if (withReason) {
        g->addWidget(new QLabel(caption + QStringLiteral("原因")), row, 0);
        g->addWidget(p.reason, row, 1, 1, 3);
        ++row;
    } else {
        // The box is hidden but still exists, because InitSpanPage writes it and pageInput reads
        // it on every page.
        p.reason->hide();
    }
    g->addWidget(new QLabel(QStringLiteral("备   注")), row, 0);
    g->addWidget(p.rem, row, 1, 1, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    // row still stands at the last line used, so the stretch goes to the first empty one and keeps
    // the fields together at the top.
    g->setRowStretch(row + 1, 1);
    return p;
}

void tbmUDProcess::buildControls() {
    Fra = new QStackedWidget(this);
    Fra->setObjectName(QStringLiteral("Fra"));
    L = buildSpanPage(QStringLiteral("请假"), QStringLiteral("L"), true);
    E = buildSpanPage(QStringLiteral("出差"), QStringLiteral("E"), true);
    H = buildSpanPage(QStringLiteral("休假"), QStringLiteral("H"), false);
    R = buildSpanPage(QStringLiteral("调休"), QStringLiteral("WOTtoRest"), false);
    // The names the pages' boxes go by.
    L.amount->setObjectName(QStringLiteral("edtLHours"));
    L.app->setObjectName(QStringLiteral("TxtLApp"));
    E.amount->setObjectName(QStringLiteral("edtEDays"));
    E.app->setObjectName(QStringLiteral("TxtEApp"));
    E.bDate->setObjectName(QStringLiteral("dtpEBdate"));
    E.eDate->setObjectName(QStringLiteral("dtpEEdate"));
    H.amount->setObjectName(QStringLiteral("edtHDays"));
    R.amount->setObjectName(QStringLiteral("edtWOTtoRestHours"));
    R.type->hide();
    L.amountLabel->setText(QStringLiteral("请假时间"));
    E.amountLabel->setText(QStringLiteral("出差天数"));
    E.unitLabel->setText(QStringLiteral("(天)"));
    H.amountLabel->setText(QStringLiteral("休假时间"));
    R.amountLabel->setText(QStringLiteral("调休时间"));
    R.unitLabel->setText(QStringLiteral("(小时)"));
    // On these two pages the persons are fixed before the dialog opens, so the name is shown only
    // and cannot be picked.
    for (SpanPage* p : {&H, &R}) {
        p->ref->hide();
        p->name->setReadOnly(true);
    }
    // The rest page has no type: its row holds the amount only.
    if (auto* g = qobject_cast<QGridLayout*>(R.frame->layout()))
        if (QLayoutItem* item = g->itemAtPosition(2, 0); item && item->widget())
            item->widget()->hide();

    FraHP = new QGroupBox(QStringLiteral("休假额度"));
    FraHP->setObjectName(QStringLiteral("FraHP"));
    {
        auto* g = new QGridLayout(FraHP);
        g->setHorizontalSpacing(8);
        txtHPName = new QLineEdit;
        txtHPName->setObjectName(QStringLiteral("txtHPName"));
        txtHPName->setReadOnly(true);
        txtHPDep = new QLineEdit;
        txtHPDep->setObjectName(QStringLiteral("txtHPDep"));
        txtHPDep->setReadOnly(true);
        comHPType = new QComboBox;
        comHPType->setObjectName(QStringLiteral("comHPType"));
        txtHPYear = new QLineEdit;
        txtHPYear->setObjectName(QStringLiteral("txtHPYear"));
        txtHPYear->setReadOnly(true); // what is typed is never read
        dtpHPBDate = new DatePicker;
        dtpHPBDate->setObjectName(QStringLiteral("dtpHPBDate"));
        dtpHPEDate = new DatePicker;
        dtpHPEDate->setObjectName(QStringLiteral("dtpHPEDate"));
        edtHPTotal = new QLineEdit;
        edtHPTotal->setObjectName(QStringLiteral("edtHPTotal"));
        chkBeComputed = new QCheckBox(QStringLiteral("公式生成总休时间"));
        chkBeComputed->setObjectName(QStringLiteral("chkBeComputed"));
        txtHPRem = new QLineEdit;
        txtHPRem->setObjectName(QStringLiteral("txtHPRem"));
        host::AttachNameFilter(txtHPRem);
        auto* unit = new QLabel;
        // No member keeps this label; Form_Load finds it again by this name to write the unit into
        // it.
        unit->setObjectName(QStringLiteral("labHPUnit"));
        int row = 0;
        g->addWidget(new QLabel(QStringLiteral("人员名称")), row, 0);
        g->addWidget(txtHPName, row, 1);
        g->addWidget(new QLabel(QStringLiteral("部   门")), row, 2);
        g->addWidget(txtHPDep, row, 3);
        ++row;
        g->addWidget(new QLabel(QStringLiteral("休假类别")), row, 0);
        g->addWidget(comHPType, row, 1);
        g->addWidget(new QLabel(QStringLiteral("考勤年度")), row, 2);
        g->addWidget(txtHPYear, row, 3);
        ++row;
        g->addWidget(new QLabel(QStringLiteral("开始日期")), row, 0);
        g->addWidget(dtpHPBDate, row, 1);
        g->addWidget(new QLabel(QStringLiteral("截止日期")), row, 2);
        g->addWidget(dtpHPEDate, row, 3);
        ++row;
        auto* totalRow = new QHBoxLayout;
        totalRow->setContentsMargins(0, 0, 0, 0);
        totalRow->addWidget(edtHPTotal, 1);
        totalRow->addWidget(unit);
        g->addWidget(new QLabel(QStringLiteral("总休时间")), row, 0);
        g->addLayout(totalRow, row, 1);
        g->addWidget(chkBeComputed, row, 2, 1, 2);
        ++row;
        g->addWidget(new QLabel(QStringLiteral("备   注")), row, 0);
        g->addWidget(txtHPRem, row, 1, 1, 3);
        g->setColumnStretch(1, 1);
        g->setColumnStretch(3, 1);
        g->setRowStretch(row + 1, 1);
    }
    // No text box takes more than its column keeps.
    const struct {
        // A null reason marks a page whose table gets no limit for a reason box, since that page
        // hides it.
        SpanPage* page;
        const char *table, *reason;
    } columns[] = {{&L, "hr_tm_Leave", "vLeaveReason"},
                   {&E, "hr_tm_Errand", "vReason"},
                   {&H, "hr_tm_Vac", nullptr},
                   {&R, "hr_tm_OverTimeToRest", nullptr}};
    for (const auto& c : columns) {
        const QString table = QLatin1String(c.table);
        platform::limitToColumn(c.page->app, table, QStringLiteral("vApprover"));
        platform::limitToColumn(c.page->rem, table, QStringLiteral("vRemark"));
        if (c.reason)
            platform::limitToColumn(c.page->reason, table, QLatin1String(c.reason));
    }
    platform::limitToColumn(txtHPRem, QStringLiteral("hr_tm_VacRate"), QStringLiteral("vRemark"));
    // The order matters: Form_Load shows the page at index kind - 2, so leave must come first and
    // the quota page fifth.
    for (QWidget* w :
         {static_cast<QWidget*>(L.frame), static_cast<QWidget*>(E.frame), static_cast<QWidget*>(H.frame),
          static_cast<QWidget*>(R.frame), static_cast<QWidget*>(FraHP)})
        Fra->addWidget(w);

    LabRef = new QLabel(this);
    LabRef->setObjectName(QStringLiteral("LabRef"));
    LabVacRef = new QLabel(this);
    LabVacRef->setObjectName(QStringLiteral("LabVacRef"));
    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton* b : {cmdOk, cmdCancel})
        b->setAutoDefault(false);
    // Kept hidden and only mirrors the flag; the computations read m_includeRest.
    chkincluderestdayleave = new QCheckBox(QStringLiteral("是否包括休息日"), this);
    chkincluderestdayleave->setObjectName(QStringLiteral("chkincluderestdayleave"));
    chkincluderestdayleave->hide();

    auto* bottom = new QHBoxLayout;
    auto* refs = new QVBoxLayout;
    refs->addWidget(LabRef);
    refs->addWidget(LabVacRef);
    bottom->addLayout(refs, 1);
    bottom->addWidget(cmdOk);
    bottom->addWidget(cmdCancel);
    auto* l = new QVBoxLayout(this);
    l->addWidget(Fra);
    l->addLayout(bottom);
    setFixedSize(560, 340);

    connect(cmdOk, &QPushButton::clicked, this, &tbmUDProcess::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &tbmUDProcess::cmdCancel_Click);
    // The captured pointers lead to members of the dialog, so they stay valid as long as the
    // connections do.
    for (SpanPage* p : {&L, &E}) {
        p->name->installEventFilter(this);
        connect(p->ref, &QPushButton::clicked, this, [this, p] { PersonRef(*p); });
    }
    // The filter is installed again for every child at the end. Qt moves an already installed
    // filter rather than adding it twice, so each event is still handled once.
    for (QComboBox* c : {L.type, E.type, H.type})
        c->installEventFilter(this);
    // activated fires only when the clerk chooses, not when code sets the index, so filling the
    // list on load starts no read here.
    connect(H.type, qOverload<int>(&QComboBox::activated), this, [this] {
        v.strHTypeName = H.type->currentText().trimmed();
        ShowVacRestRef();
    });
    for (QWidget* w :
         {static_cast<QWidget*>(H.bDate), static_cast<QWidget*>(H.bTime), static_cast<QWidget*>(H.eDate),
          static_cast<QWidget*>(H.eTime), static_cast<QWidget*>(R.bDate), static_cast<QWidget*>(R.bTime),
          static_cast<QWidget*>(R.eDate), static_cast<QWidget*>(R.eTime)})
        w->installEventFilter(this);
    connect(comHPType, qOverload<int>(&QComboBox::activated), this, &tbmUDProcess::HPTypeClicked);
    // clicked does not fire on setChecked. Code that changes the tick therefore has to bring the
    // total box and v.bCompute into line itself, as HPTypeClicked does.
    connect(chkBeComputed, &QCheckBox::clicked, this, [this](bool ticked) {
        if (ticked) {
            edtHPTotal->clear();
            edtHPTotal->setEnabled(false);
        } else {
            edtHPTotal->setText(amountText(0));
            edtHPTotal->setEnabled(true);
            edtHPTotal->setFocus();
        }
        v.bCompute = ticked;
    });
    // Enter moves on, everywhere in the dialog.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

// The quota page has no SpanPage and gives null. Callers that dereference the result without a
// test must pass 2 to 5.
tbmUDProcess::SpanPage* tbmUDProcess::pageOf(int kind) {
    switch (kind) {
    case 2:
        return &L;
    case 3:
        return &E;
    case 4:
        return &H;
    case 5:
        return &R;
    default:
        return nullptr;
    }
}

// Runs from the constructor and again after each saved leave or trip, so it has to bring back
// everything the previous entry changed.
void tbmUDProcess::Form_Load() {
    setWindowTitle(QStringLiteral("日常业务维护"));
    QString unit1, unit2;
    try {
        unit1 = host::GetTimeUnitName(1);
        unit2 = host::GetTimeUnitName(2);
    } catch (const DbError& e) {
        // A failed read does not stop the dialog: a unit that was not read stays empty and its
        // label shows bare brackets.
        qWarning().noquote() << "korva: time unit names:" << e.message();
    }
    L.unitLabel->setText(QStringLiteral("(%1)").arg(unit1));
    H.unitLabel->setText(QStringLiteral("(%1)").arg(unit2));
    if (auto* u = FraHP->findChild<QLabel*>(QStringLiteral("labHPUnit")))
        u->setText(QStringLiteral("(%1)").arg(unit2));
    // kind - 2 indexes both the page stack and the captions, so an outside value is drawn to the
    // nearest page: 0 opens leave, 9 the quota page.
    const int kind = std::clamp(v.intDealtype, 2, 6);
    Fra->setCurrentIndex(kind - 2);
    // Has to come before the pages are filled, since they take their values from these fields.
    if (v.blnNew)
        v.ResetDealFields(QDate::currentDate());
    static const char* const captions[] = {"请假登记", "出差登记", "休假登记", "调休登记", "休假额度管理"};
    setWindowTitle(QString::fromUtf8(captions[kind - 2]));
    if (kind == 6)
        InitHolPeriodPage();
    else
        InitSpanPage(*pageOf(kind), kind);
    // Reads the type from the page's list, so the list must be filled and its entry chosen first.
    // For the rest and quota pages it sets the flag to false without a read.
    setIncludeRest(kind);
    LabRef->clear();
    LabRef->hide();
    LabVacRef->clear();
    LabVacRef->hide();
    if (kind == 5) {
        LabRef->show();
        ShowRestBalance();
    } else if (kind == 4) {
        LabVacRef->show();
        ShowVacRestRef();
    }
    v.blnOkPress = false;
    blnCheckOk = false;
    // These are the persons recompute asks about. A new vacation or rest entry passes no names, as
    // recompute works from the whole table there.
    m_preview = !v.blnNew ? v.strPsnNum
                          : GetPsnNumsByNames(conn(), v.strTable,
                                              kind == 2   ? L.name->text()
                                              : kind == 3 ? E.name->text()
                                                          : QString());
    // Hidden is not unused: on an edit settleEditAmount writes the amount box, and cmdOk_Click
    // reads it for a new record.
    for (SpanPage* p : {&L, &E}) {
        p->amountLabel->hide();
        p->amount->hide();
        p->unitLabel->hide();
        p->depLabel->hide();
        p->dep->hide();
    }
}

// When the read fails the list stays without entries, and selectByText then leaves nothing chosen.
void tbmUDProcess::FillTypes(QComboBox* list, int kind) {
    list->clear();
    try {
        const platform::Recordset rs =
            conn().query(QStringLiteral("SELECT cCode, vName FROM %1").arg(QLatin1String(typeTable(kind))));
        for (const auto& row : rs.rows())
            list->addItem(row[1].toString().trimmed());
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: business types:" << e.message();
    }
}

// A text not in the list, such as a type deleted since, falls back to the first entry; -1 is set
// only for an empty list.
void tbmUDProcess::selectByText(QComboBox* list, const QString& text) {
    const int i = list->findText(text.trimmed());
    list->setCurrentIndex(i >= 0 ? i : (list->count() > 0 ? 0 : -1));
}

// The chains below pick one group of fields in v for the page, with the rest page as the last
// alternative. After this, box and span keys describe the same state, which recompute and
// settleEditAmount build on.
void tbmUDProcess::InitSpanPage(SpanPage& p, int kind) {
    const bool named = kind == 2 || kind == 3;
    const QString typeName = kind == 2 ? v.strLTypeName : kind == 3 ? v.strETypeName : v.strHTypeName;
    const QString b = kind == 2   ? v.strLBeginDT
                      : kind == 3 ? v.strEBeginDT
                      : kind == 4 ? v.strHBeginDT
                                  : v.strWOTtoRestBeginDT;
    const QString e = kind == 2   ? v.strLEndDT
                      : kind == 3 ? v.strEEndDT
                      : kind == 4 ? v.strHEndDT
                                  : v.strWOTtoRestEndDT;
    const double amount = kind == 2   ? v.dblLHours
                          : kind == 3 ? v.dblEDays
                          : kind == 4 ? v.dblHDays
                                      : v.dblWOTtoRestDays;
    const int last = kind == 2   ? v.intLLast
                     : kind == 3 ? v.intELast
                     : kind == 4 ? v.intHLast
                                 : v.intWOTtoRestLast;

    if (named) {
        p.nameLabel->show();
        p.name->show();
        // An edit belongs to one stored person, so only a new entry may change the names.
        p.ref->setEnabled(v.blnNew);
        p.name->setEnabled(v.blnNew);
        if (v.blnNew) {
            QStringList names;
            try {
                // The table name becomes part of the SQL text, so a name that is no plain
                // identifier is not queried and the person box starts empty.
                if (host::IsPlainIdentifier(v.strTable.trimmed())) {
                    const platform::Recordset rs = conn().query(
                        QStringLiteral("SELECT cPsn_Name FROM hr_hi_person WHERE cPsn_Num IN (SELECT "
                                       "cPsn_Num FROM %1)")
                            .arg(v.strTable.trimmed()));
                    for (const auto& row : rs.rows())
                        names << row[0].toString().trimmed();
                }
            } catch (const DbError& ex) {
                qWarning().noquote() << "korva: business entry persons:" << ex.message();
            }
            p.name->setText(names.join(QLatin1Char(',')));
            // A long list of names would otherwise show its end; this brings its beginning into
            // view.
            p.name->setCursorPosition(0);
        } else {
            p.name->setText(v.strPsnName.trimmed());
            p.dep->setText(v.strDepName.trimmed());
        }
    } else {
        // A new vacation or rest entry is for everyone in the table, so a single name and
        // department appear only for an edit.
        for (QWidget* w : {static_cast<QWidget*>(p.nameLabel), static_cast<QWidget*>(p.name),
                           static_cast<QWidget*>(p.depLabel), static_cast<QWidget*>(p.dep)})
            w->setVisible(!v.blnNew);
        p.name->setText(v.strPsnName.trimmed());
        p.dep->setText(v.strDepName.trimmed());
    }
    if (kind != 5) {
        FillTypes(p.type, kind);
        selectByText(p.type, typeName);
        // The list may have fallen back to another entry than the one v named, so v takes over
        // what is really shown.
        if (kind == 4)
            v.strHTypeName = p.type->currentText().trimmed();
    }
    p.amount->setText(amountText(amount));
    p.amount->setProperty("Tag", QString());
    // An empty begin or end leaves the pickers as they are.
    if (!b.trimmed().isEmpty()) {
        p.bDate->setValue(dateOf(b));
        p.bTime->setValue(timeOf(b));
    }
    if (!e.trimmed().isEmpty()) {
        p.eDate->setValue(dateOf(e));
        p.eTime->setValue(timeOf(e));
    }
    p.app->setText((kind == 2   ? v.strLAppName
                    : kind == 3 ? v.strEAppName
                    : kind == 4 ? v.strHAppName
                                : v.strWOTtoRestAppName)
                       .trimmed());
    p.reason->setText((kind == 2 ? v.strLReason : kind == 3 ? v.strEReason : QString()).trimmed());
    p.rem->setText((kind == 2   ? v.strLRem
                    : kind == 3 ? v.strERem
                    : kind == 4 ? v.strHRem
                                : v.strWOTtoRestRem)
                       .trimmed());
    p.last->clear();
    p.last->addItems({QStringLiteral("否"), QStringLiteral("是")});
    // Any other value leaves the first item, which the list chose by itself when it was filled.
    if (last == 0 || last == 1)
        p.last->setCurrentIndex(last);
    m_storedSpan.clear();
    m_amountSpan = spanKey(kind); // the box holds this span's amount: 0 for a new entry's empty span
    m_storedAmount = m_editAmount = 0;
    if (!v.blnNew) {
        // This is the baseline for the edit: as long as spanKey gives the same text, the stored
        // amount is kept and nothing is computed.
        m_storedSpan = m_amountSpan;
        m_storedAmount = amount;
        p.amount->setProperty("Tag", p.amount->text()); // the stored amount is no typed one
    }
}

// Joins both ends and the type into one text that is only compared for equality. The rest page
// leaves the type out because its list is hidden and unfilled. The persons are not part of it, so
// a change of persons has to clear m_amountSpan, as lookAtPersonBox does.
QString tbmUDProcess::spanKey(int kind) {
    const SpanPage* p = pageOf(kind);
    if (!p)
        return {};
    const QString time = QStringLiteral("HH:mm:ss");
    return p->bDate->Value().toString(Qt::ISODate) + QLatin1Char(' ') + p->bTime->Value().toString(time) +
           QLatin1Char('|') + p->eDate->Value().toString(Qt::ISODate) + QLatin1Char(' ') +
           p->eTime->Value().toString(time) + QLatin1Char('|') +
           (kind == 5 ? QString() : p->type->currentText().trimmed());
}

// An edit whose span or type changed gets the amount a new entry of that span would get, unless
// the clerk typed one; an edit that changed neither keeps the stored amount as it is. True when
// the box holds a typed amount.
std::optional<bool> tbmUDProcess::settleEditAmount(int kind) {
    // There is a third answer: no value when a read failed, already told to the clerk, on which OK
    // has to stop. The kind must be 2 to 5.
    SpanPage& p = *pageOf(kind);
    // Leave and trips hide the amount box, so a difference there is never taken for typing.
    const bool shown = kind == 4 || kind == 5;
    if (shown && p.amount->text().trimmed() != p.amount->property("Tag").toString().trimmed())
        return true;
    const QString key = spanKey(kind);
    // Starts from the stored number and not from the box, which shows four decimals: a stored
    // 1.23456 would come back as 1.2346.
    double amount = m_storedAmount;
    if (key != m_storedSpan) {
        // A new type may count rest days differently, so the flag is read before the computation
        // below uses it.
        if (!setIncludeRest(kind))
            return std::nullopt;
        // Indexed by kind - 2: leave 1, trip 3, vacation 2, rest 4, the same codes the field
        // handlers pass to recompute.
        static const int units[] = {1, 3, 2, 4};
        if (!readFor(
                [&] {
                    amount = ComputeDealTime(conn(), units[kind - 2], p.bDate->Value().toString(Qt::ISODate),
                                             p.bTime->Value().toString(QStringLiteral("HH:mm:ss")),
                                             p.eDate->Value().toString(Qt::ISODate),
                                             p.eTime->Value().toString(QStringLiteral("HH:mm:ss")), v.strPsnNum,
                                             m_includeRest);
                },
                kAmountUnread))
            return std::nullopt;
    }
    m_editAmount = amount;
    // Box, "Tag" and m_amountSpan change together. If one were left behind, a second press of OK
    // would take the computed amount for a typed one, or for another span's.
    p.amount->setText(amountText(m_editAmount));
    p.amount->setProperty("Tag", p.amount->text());
    m_amountSpan = key;
    return false;
}

// A new quota has no single person, so name and department are shown only for an edit.
void tbmUDProcess::InitHolPeriodPage() {
    setWindowTitle(QStringLiteral("休假额度管理"));
    for (QLineEdit* e : {txtHPName, txtHPDep}) {
        e->setVisible(!v.blnNew);
        if (auto* g = qobject_cast<QGridLayout*>(FraHP->layout())) {
            const int idx = g->indexOf(e);
            int r, c, rs, cs;
            g->getItemPosition(idx, &r, &c, &rs, &cs);
            // The caption is found as the item one column to the left, so each box must keep its
            // label directly before it in the grid.
            if (QLayoutItem* label = g->itemAtPosition(r, c - 1); label && label->widget())
                label->widget()->setVisible(!v.blnNew);
        }
    }
    txtHPName->setText(v.strPsnName.trimmed());
    txtHPDep->setText(v.strDepName.trimmed());
    FillTypes(comHPType, 4);
    selectByText(comHPType, v.strHPTypeName);
    comHPType->setEnabled(v.blnNew);
    // A null text means that no type has been applied yet, which makes the call below read the
    // type even if its name is the same as before.
    m_lastQuotaType.clear();
    // Has to run before the tick and total are filled in: for a type without a formula it sets
    // v.bCompute to false, and the lines below go by that value.
    HPTypeClicked();
    txtHPYear->setText(v.strHPYear.trimmed());
    if (!v.strHPBeginDT.trimmed().isEmpty())
        dtpHPBDate->setValue(dateOf(v.strHPBeginDT));
    if (!v.strHPEndDT.trimmed().isEmpty())
        dtpHPEDate->setValue(dateOf(v.strHPEndDT));
    chkBeComputed->setChecked(v.bCompute);
    // setChecked does not run the click handler, so the state and text of the total box are set
    // here by hand.
    edtHPTotal->setEnabled(!v.bCompute);
    edtHPTotal->setText(v.bCompute ? QString() : amountText(v.dblHPTotal));
    txtHPRem->setText(v.strHPRem.trimmed());
}

void tbmUDProcess::HPTypeClicked() {
    const QString name = comHPType->currentText().trimmed();
    // Choosing the same type again leaves tick and total alone. The null test is needed because a
    // null text equals an empty one, so an empty list would otherwise pass as already applied.
    if (!m_lastQuotaType.isNull() && name == m_lastQuotaType)
        return;
    bool formula = false;
    if (!readFor(
            [&] {
                formula = !conn()
                               .query(QStringLiteral(
                                          "SELECT 1 FROM hr_tm_VacType WHERE vName = ? AND bFormulaUsed = 1"),
                                      {name})
                               .isEmpty();
            },
            kTypeUnread)) {
        // Unread is no "without formula": the type applied before stays chosen, with its box and
        // total; with none applied yet no formula is offered until the type is read.
        const int applied = m_lastQuotaType.isNull() ? -1 : comHPType->findText(m_lastQuotaType);
        if (applied >= 0)
            comHPType->setCurrentIndex(applied);
        else
            chkBeComputed->setEnabled(false);
        return;
    }
    chkBeComputed->setEnabled(formula);
    // Without a formula the total has to be typed: the box opens and gets a zero only if it was
    // empty, so a total already there survives the change of type.
    if (!formula) {
        chkBeComputed->setChecked(false);
        v.bCompute = false;
        edtHPTotal->setEnabled(true);
        if (edtHPTotal->text().trimmed().isEmpty())
            edtHPTotal->setText(amountText(0));
    }
    // Recorded only after the type has been applied in full; the failure path above relies on it
    // naming the last type that was.
    m_lastQuotaType = name;
}

// Runs a read under the wait cursor and returns true when it went through. A DbError is logged,
// shown to the clerk and answered with false, so callers only have to stop; other exceptions pass
// through.
bool tbmUDProcess::readFor(const std::function<void()>& read, const QString& failed) {
    QString failure;
    {
        // Only the cursor: a repaint here would let a typed time settle under the read.
        const platform::WaitCursor waiting;
        try {
            read();
        } catch (const DbError& e) {
            qWarning().noquote() << "korva: business entry read:" << e.message() << e.sql();
            failure = host::clerkFailureText(e, failed);
        }
    }
    if (failure.isEmpty())
        return true;
    // Shown after the block has ended, so the message box does not appear under the wait cursor.
    host::ShowInfo(failure);
    return false;
}

bool tbmUDProcess::setIncludeRest(int kind) {
    int flag = 0;
    if (kind >= 2 && kind <= 4 &&
        !readFor([&] { flag = GetIncludeRest(conn(), kind, pageOf(kind)->type->currentText()); }, kTypeUnread)) {
        // Unread is not "without rest days": read again before anything is computed from it.
        m_includeRestUnread = true;
        // m_includeRest keeps its former value, which may belong to another type. cmdOk_Click sees
        // the unread mark and reads again before it goes on.
        return false;
    }
    m_includeRestUnread = false;
    chkincluderestdayleave->setChecked(flag != 0);
    chkincluderestdayleave->hide();
    m_includeRest = flag != 0;
    return true;
}

// Brings the amount box in line with the span. True means the box can be used, also when nothing
// had to be done; false means a read failed and the clerk was told. p must be the page of
// v.intDealtype, because the key is taken from that page.
bool tbmUDProcess::recompute(SpanPage& p, int unitCode) {
    // The box follows the span: passing through a field that was not changed keeps the box,
    // typed or computed; an edit's stored span shows the stored amount.
    const QString key = spanKey(v.intDealtype);
    if (key == m_amountSpan)
        return true;
    // An edit changed and then changed back gets its stored amount again without a read, even if
    // the schedule would now give another.
    if (!v.blnNew && key == m_storedSpan) {
        m_amountSpan = key;
        p.amount->setText(amountText(m_storedAmount));
        p.amount->setProperty("Tag", p.amount->text());
        return true;
    }
    const QString bDate = p.bDate->Value().toString(Qt::ISODate), eDate = p.eDate->Value().toString(Qt::ISODate),
                  bTime = p.bTime->Value().toString(QStringLiteral("HH:mm:ss")),
                  eTime = p.eTime->Value().toString(QStringLiteral("HH:mm:ss"));
    // A new vacation or rest entry stores each listed person's own amount: the box shows one
    // that OK stores, not the table's first person's, who may have no schedule for the span.
    const bool forTable = v.blnNew && (&p == &H || &p == &R);
    double amount = 0;
    // An amount that could not be read is none: the box keeps what it held, to be computed again.
    if (!readFor(
            [&] {
                amount = forTable ? ComputeTableDealTime(conn(), unitCode, bDate, bTime, eDate, eTime, v.strTable,
                                                         m_includeRest)
                                  : ComputeDealTime(conn(), unitCode, bDate, bTime, eDate, eTime, m_preview,
                                                    m_includeRest);
            },
            kAmountUnread))
        return false;
    // From here the amount belongs to the new span. One typed for the former span is replaced, and
    // the fresh "Tag" marks the box as computed.
    m_amountSpan = key;
    p.amount->setText(amountText(amount));
    p.amount->setProperty("Tag", p.amount->text());
    return true;
}

// ShowVacRestRef takes the begin from v and not from the pickers, so the texts are written there
// first. False comes back for a busy database or an amount that could not be read.
bool tbmUDProcess::vacationLeft(bool tell) {
    const auto text = [](DatePicker* d, TimePicker* t) {
        return host::FormatDateText(d->Value()) + QLatin1Char(' ') +
               t->Value().toString(QStringLiteral("HH:mm:ss"));
    };
    v.strHBeginDT = text(H.bDate, H.bTime);
    v.strHEndDT = text(H.eDate, H.eTime);
    // Found busy: the amount is not read into a second wait; it is computed again later.
    if (!ShowVacRestRef(tell))
        return false;
    return recompute(H, 2);
}

// Two rows are enough to tell one person from several. With none, several or an unusable table
// name the result is empty, and the callers then show no reference line.
QString tbmUDProcess::onePersonOfTable() const {
    if (!v.blnNew)
        return v.strPsnNum;
    if (!host::IsPlainIdentifier(v.strTable.trimmed()))
        return {};
    const platform::Recordset rs =
        conn().query(QStringLiteral("SELECT cPsn_Num FROM %1 LIMIT 2").arg(v.strTable.trimmed()));
    return rs.RecordCount() == 1 ? rs.at(0, 0).toString() : QString(); // a key, as stored
}

// False only when another user's write was in the way. Any other failure shows in the line but
// returns true, so vacationLeft still computes the amount.
bool tbmUDProcess::ShowVacRestRef(bool tell) {
    LabVacRef->clear();
    QString failure;
    bool busy = false;
    {
        // The reads may wait for another user's write.
        const platform::WaitCursor waiting;
        // failureCode falls back on the last statement's code; without this reset an earlier busy
        // failure could be taken for this one.
        platform::noteStatementErrorCode({});
        try {
            const QString person = onePersonOfTable();
            if (person.isEmpty())
                return true;
            v.strHTypeName = H.type->currentText().trimmed();
            // Read here, not looked up: a type that could not be read is no type without quota.
            const QString type =
                conn()
                    .scalar(QStringLiteral("SELECT cCode FROM hr_tm_VacType WHERE vName = ?"),
                            {v.strHTypeName})
                    .toString()
                    .trimmed();
            QString exclude;
            // An edit names its own record as the one to leave out, so that the vacation being
            // changed does not count against what is left.
            if (!v.blnNew)
                exclude =
                    conn()
                        .scalar(QStringLiteral("SELECT iRecordID FROM hr_tm_Vac WHERE pk_hr_tm_Vac = ?"),
                                {v.strRecordID.trimmed().toLongLong()})
                        .toString()
                        .trimmed();
            // A person missing from the result counts as 0, and a negative remainder is shown as
            // 0.0000 below.
            const double left = remainingVacation(conn(), {person}, type,
                                                  host::DateTimeFromText(v.strHBeginDT.trimmed()), exclude)
                                    .value(person, 0.0);
            LabVacRef->setText(QStringLiteral("参考信息：当前可休假时间为") +
                               QString::number(std::max(0.0, left), 'f', 4) + host::GetTimeUnitName(2));
            return true;
        } catch (const DbError& e) {
            qWarning().noquote() << "korva: remaining vacation:" << e.message() << e.sql();
            failure = referenceFailure(e);
            busy = platform::isBusyCode(failureCode(e));
        } catch (const std::exception& e) {
            // Failures that are not database errors leave busy false, so they never lead to a
            // message box or stop the caller.
            qWarning().noquote() << "korva: remaining vacation:" << e.what();
            failure = kRefUnread;
        }
    }
    LabVacRef->setText(failure);
    // OK passes tell as true, because its press would otherwise end without a word. When a field
    // is merely left, the line is notice enough.
    if (busy && tell)
        host::ShowInfo(failure);
    return !busy;
}

// Works like the vacation line but returns nothing, as no amount depends on it: a failure shows in
// the line only. The table must hold exactly one person.
void tbmUDProcess::ShowRestBalance() {
    // The reads may wait for another user's write.
    const platform::WaitCursor waiting;
    platform::noteStatementErrorCode({});
    try {
        const QString person = onePersonOfTable();
        if (person.isEmpty())
            return;
        BalanceOptions options;
        // The rest being edited is left out of the balance, which would otherwise already be
        // reduced by it.
        if (!v.blnNew)
            options.leaveOutRestKey = v.strRecordID.trimmed();
        // No entry for the person counts as 0, and an overdrawn balance is shown as 0.00.
        const double balance = overtimeBalances(conn(), {person}, options).value(person, 0.0);
        LabRef->setText(QStringLiteral("参考信息：当前可调休时间为") +
                        QString::number(std::max(0.0, balance), 'f', 2) + QStringLiteral("小时"));
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: overtime balance:" << e.message() << e.sql();
        LabRef->setText(referenceFailure(e));
    } catch (const std::exception& e) {
        qWarning().noquote() << "korva: overtime balance:" << e.what();
        LabRef->setText(kRefUnread);
    }
}

// Called after the person box has changed, by leaving it or by picking. An empty box clears
// amount, "Tag" and person list without a read.
bool tbmUDProcess::lookAtPersonBox(SpanPage& p, int unitCode) {
    if (p.name->text().trimmed().isEmpty()) {
        p.amount->clear();
        p.amount->setProperty("Tag", QString());
        m_preview.clear();
        return true;
    }
    m_preview = GetPsnNumsByNames(conn(), v.strTable, p.name->text());
    m_amountSpan.clear(); // another person's schedule: the same span may come to another amount
    return recompute(p, unitCode);
}

// A disabled box belongs to an edit, whose person cannot change, so it counts as read. False means
// the names could not be read.
bool tbmUDProcess::PersonBoxLeft(SpanPage& p) {
    if (!p.name->isEnabled())
        return true;
    QString names;
    {
        const platform::WaitCursor waiting;
        // The call reports an unread box through m_personUnread. The flag outlives this method,
        // and cmdOk_Click uses it to decide whether to read again.
        names = ParsePersonInput(conn(), v.strTable, p.name->text(), &m_personUnread);
    }
    // The box keeps what was typed when it could not be read; OK reads it again.
    if (m_personUnread)
        return false;
    // The box now shows the names as they were resolved, and lookAtPersonBox reads them from
    // there.
    p.name->setText(names);
    return lookAtPersonBox(p, &p == &L ? 1 : 3);
}

void tbmUDProcess::PersonRef(SpanPage& p) {
    QString box = p.name->text();
    // Picked persons replace whatever could not be read, so the mark is taken off; when nothing
    // was picked it stays.
    if (PickPersonsInto(conn(), v.strTable, box, this))
        m_personUnread = false;
    p.name->setText(box);
    lookAtPersonBox(p, &p == &L ? 1 : 3);
}

bool tbmUDProcess::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            // On the two buttons Enter is left to the button itself; on other watched widgets it
            // is swallowed below and moves the focus.
            if (watched == cmdOk || watched == cmdCancel)
                return QDialog::eventFilter(watched, event);
            focusNextChild();
            return true;
        }
    }
    // Leaving a field for another field of the dialog, not the window for a message box.
    const auto reason =
        event->type() == QEvent::FocusOut ? static_cast<QFocusEvent*>(event)->reason() : Qt::OtherFocusReason;
    if (event->type() == QEvent::FocusOut && reason != Qt::ActiveWindowFocusReason &&
        reason != Qt::PopupFocusReason) {
        // The focus is already where it goes. Pressed on 确定, the clerk waits once, in OK; on 取消,
        // not at all.
        QWidget* to = QApplication::focusWidget();
        // An empty function means that nothing depends on this field, and the branch for the two
        // buttons is tried instead.
        if (auto leave = leaveHandler(watched)) {
            if (to == cmdOk || to == cmdCancel)
                m_leftForButton = std::move(leave);
            else
                leave(false);
        } else if ((watched == cmdOk || watched == cmdCancel) && to != cmdOk && to != cmdCancel) {
            // Not pressed after all: the field's refresh runs now.
            if (auto left = std::exchange(m_leftForButton, {}))
                left(false);
        }
    }
    // The event is passed on, not consumed, so the widget still handles its own loss of focus.
    return QDialog::eventFilter(watched, event);
}

// Tells which refresh a field needs when it is left. The handlers return false when a read failed,
// which cmdOk_Click takes as the end of the press. Only the vacation handlers use their argument,
// since only they have a reference line to report on.
std::function<bool(bool)> tbmUDProcess::leaveHandler(QObject* w) {
    if (w == L.name)
        return [this](bool) { return PersonBoxLeft(L); };
    if (w == E.name)
        return [this](bool) { return PersonBoxLeft(E); };
    if (w == L.type)
        return [this](bool) { return setIncludeRest(2); };
    if (w == E.type)
        return [this](bool) { return setIncludeRest(3); };
    // The rest-day flag comes first because the amount depends on it; when it cannot be read, the
    // second part is not started.
    if (w == H.type)
        return [this](bool tell) { return setIncludeRest(4) && vacationLeft(tell); };
    if (w == H.bDate || w == H.bTime || w == H.eDate || w == H.eTime)
        return [this](bool tell) { return vacationLeft(tell); };
    if (w == R.bDate || w == R.bTime || w == R.eDate || w == R.eTime)
        return [this](bool) { return recompute(R, 4); };
    return {};
}

// Takes a snapshot of the page as texts and values without judging them. Boxes changed later do
// not show in it, which is why cmdOk_Click takes another after settling an edit.
DealPageInput tbmUDProcess::pageInput() const {
    DealPageInput in;
    // The quota page has its own controls and no times, persons or approver; those members stay at
    // their defaults.
    if (v.intDealtype == 6) {
        in.type = comHPType->currentText();
        in.beginDate = dtpHPBDate->Value();
        in.endDate = dtpHPEDate->Value();
        in.amount = edtHPTotal->text();
        in.remark = txtHPRem->text();
        in.formula = chkBeComputed->isChecked();
        return in;
    }
    // pageOf hands out a changeable pointer and is not const; the page is only read here.
    const SpanPage* p = const_cast<tbmUDProcess*>(this)->pageOf(v.intDealtype);
    if (!p)
        return in;
    in.personBox = p->name->text();
    in.type = p->type->currentText();
    in.beginDate = p->bDate->Value();
    in.beginTime = p->bTime->Value();
    in.endDate = p->eDate->Value();
    in.endTime = p->eTime->Value();
    in.amount = p->amount->text();
    in.approver = p->app->text();
    in.reason = p->reason->text();
    in.remark = p->rem->text();
    return in;
}

void tbmUDProcess::cmdOk_Click() {
    // The field left for this press is refreshed first, under this wait: once a read failed
    // (told), nothing more is read.
    if (auto left = std::exchange(m_leftForButton, {})) {
        // The cursor covers only the postponed refresh, because the block ends before the checks
        // begin.
        const platform::WaitCursor waiting;
        if (!left(true))
            return;
    }
    const int kind = v.intDealtype;
    const DealPageInput in = pageInput();
    // An invalid date is stopped here, before a read or a computation is given a span without an
    // end.
    if (!in.beginDate.isValid() || !in.endDate.isValid()) {
        host::ShowInfo(QStringLiteral("日期不正确，请重新输入！"));
        return;
    }
    // Every read from here may wait for another user's write; an earlier failure's code is not this step's.
    const platform::WaitCursor waiting;
    platform::noteStatementErrorCode({});
    // What a failed read left unknown is read again now; a failure again is told and ends here.
    if (v.blnNew && (kind == 2 || kind == 3) && m_personUnread) {
        // Runs even if the box was not just left: an earlier failure may be long past, but its
        // names are still unresolved.
        PersonBoxLeft(*pageOf(kind));
        if (m_personUnread)
            return;
    }
    if (m_includeRestUnread && !setIncludeRest(kind))
        return;
    // A typed amount is left alone. An untouched one is brought up to the present span, which
    // costs no read when it already fits.
    if (v.blnNew && (kind == 4 || kind == 5)) {
        SpanPage& p = *pageOf(kind);
        const bool typed = p.amount->text().trimmed() != p.amount->property("Tag").toString().trimmed();
        if (!typed && !recompute(p, kind == 4 ? 2 : 4))
            return;
    }
    // The quota page is kept out because it has no span whose amount could be settled.
    const bool edit = !v.blnNew && kind >= 2 && kind <= 5;
    bool editTyped = false;
    if (edit) {
        const std::optional<bool> settled = settleEditAmount(kind);
        if (!settled)
            return;
        editTyped = *settled;
    }
    // An edit is read again because settleEditAmount may just have written a new amount into the
    // box.
    const Refusal r = CheckDealInput(conn(), v, edit ? pageInput() : in);
    blnCheckOk = !r.refused();
    if (!blnCheckOk) {
        if (r.personBox)
            host::ShowMsg(r.message, 64, QStringLiteral("考勤休假管理"));
        else
            host::ShowInfo(r.message);
        // The focus is an object name given in buildSpanPage or buildControls. If the names no
        // longer match, findChild gives null and the focus simply stays where it is.
        if (!r.focus.isEmpty())
            if (auto* w = findChild<QWidget*>(r.focus))
                w->setFocus();
        return;
    }
    // The unrounded amount is put into v here, after the check, so that an untyped edit is not
    // stored with the four decimals of its box.
    if (edit && !editTyped) {
        // A vacation or rest span that comes to nothing is not saved, as a new entry of it would
        // not be; leave and trips are kept ahead of the schedule.
        if ((kind == 4 || kind == 5) && m_editAmount == 0 && spanKey(kind) != m_storedSpan) {
            host::ShowInfo(ZeroPeopleMessage({v.strPsnName.trimmed()}));
            return;
        }
        (kind == 2   ? v.dblLHours
         : kind == 3 ? v.dblEDays
         : kind == 4 ? v.dblHDays
                     : v.dblWOTtoRestDays) = m_editAmount;
    }
    // The leave and trip pages hide their amount box: nothing there is typed. A new record gets
    // each person's amount from the schedule; an edit's amount is settled above.
    const bool hiddenAmount = kind == 2 || kind == 3;
    SpanPage* p = pageOf(kind);
    // Passed over by the quota page, which has no span, and by edits of leave and trips, whose
    // amount is already in v.
    if (p && !(hiddenAmount && !v.blnNew)) {
        AmountBox box{p->amount->text(), p->amount->property("Tag").toString()};
        if (hiddenAmount)
            box.tag = box.text;
        const QString refusal = ComputePersonTimes(conn(), v, box, platform::wallClock(in.beginDate, in.beginTime),
                                                   platform::wallClock(in.endDate, in.endTime), m_includeRest);
        if (!refusal.isEmpty()) {
            host::ShowInfo(refusal);
            p->amount->setFocus();
            return;
        }
    } else {
        // Drops person times from an earlier press, so they cannot go along with this one.
        v.colpersontime.clear();
    }
    const Verdict verdict = CheckDealConflict(conn(), v);
    if (!verdict.ok) {
        // Some verdicts have already been shown to the clerk; told keeps them from appearing
        // twice.
        if (!verdict.told && !verdict.message.isEmpty())
            host::ShowInfo(verdict.message);
        return;
    }
    // Set before the write and taken back on each failing path below, so that a dialog closed
    // after a failure does not count as accepted.
    v.blnOkPress = true;
    if (v.blnNew && (kind == 2 || kind == 3)) {
        // The wait lives inside the lambda and ends with it, before any message is shown.
        const SaveOutcome saved = [&] {
            const host::ClerkWait waiting(this);
            return SaveNewSpans(conn(), v);
        }();
        if (!saved.ok) {
            v.blnOkPress = false;
            host::ShowInfo(saved.message);
            return;
        }
        // The save succeeded, yet some persons came to no time at all; the clerk is told who they
        // are.
        if (const QString zero = ZeroPeopleMessage(saved.zeroPeople); !zero.isEmpty())
            host::ShowInfo(zero);
        // Continuous entry: the next registration starts afresh.
        try {
            // The records are already stored, so a table that cannot be emptied is only logged and
            // the next entry starts all the same.
            if (host::IsPlainIdentifier(v.strTable.trimmed()))
                conn().exec(QStringLiteral("DELETE FROM %1").arg(v.strTable.trimmed()));
        } catch (const DbError& e) {
            qWarning().noquote() << "korva: person work table:" << e.message();
        }
        // The dialog stays open, and Form_Load resets fields, flags and lists for the next
        // registration.
        L.name->clear();
        E.name->clear();
        Form_Load();
        return;
    }
    // A commit that fails keeps the dialog open with everything as entered. Without a callback the
    // dialog just accepts, and the caller finds the values in v.
    if (m_commit && !m_commit(v)) {
        v.blnOkPress = false;
        return;
    }
    accept();
}

void tbmUDProcess::cmdCancel_Click() {
    // The refresh postponed when the focus moved to this button is dropped, so cancelling starts
    // no read.
    m_leftForButton = {};
    v.blnOkPress = false;
    reject();
}

} // namespace korva::business
