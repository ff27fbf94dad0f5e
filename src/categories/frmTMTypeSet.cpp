/*
 * Shows the attendance parameters in a dialog and writes them back when the clerk confirms an
 * edit. The constructor fills a grid of categories and two minute boxes; hidden grid columns carry
 * the code and table of a row, so the grid is the working copy that fromScreen turns back into
 * parameters. Ticks change only after Command1_Click has obtained the edit right and set
 * m_editing. Command2_Click checks the minutes, saves and closes, while a refused or failed save
 * keeps the dialog open. Closing by button, key or window frame ends in releaseRights, which gives
 * the rights back once.
 */
#include "frmTMTypeSet.h"
#include "platform/data/StatementError.h"
#include "host/ClerkWrite.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using korva::host::ShowInfo;

namespace korva::categories {

namespace {

const QString kOpenRight = QStringLiteral("TM011201");
const QString kEditRight = QStringLiteral("TM011202");
const QString kTick = QStringLiteral("√");
constexpr int kHelpContext = 40000100;

const host::FormRegistrar registrar(QStringLiteral("frmTMTypeSet"), QStringLiteral("考勤休假参数设置"),
                                    [] { return new frmTMTypeSet; });

// The minutes are not checked as numbers here: CheckCardOffsets converts both texts when
// Command2_Click runs.
QLineEdit* minuteBox(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setValidator(host::freeTextValidator(e));
    return e;
}

} // namespace

frmTMTypeSet::frmTMTypeSet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmTMTypeSet"));
    setWindowTitle(QStringLiteral("考勤休假参数设置"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* card = new QGroupBox(QStringLiteral("加班刷卡时间范围设置（审批流）"), this);
    edtBeginCardAhead = minuteBox(QStringLiteral("edtBeginCardAhead"), card);
    edtEndCardForward = minuteBox(QStringLiteral("edtEndCardForward"), card);
    auto* g = new QGridLayout(card);
    g->addWidget(new QLabel(QStringLiteral("加班上班提前"), card), 0, 0);
    g->addWidget(edtBeginCardAhead, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("分钟之内打卡有效"), card), 0, 2);
    g->addWidget(new QLabel(QStringLiteral("加班下班推迟"), card), 1, 0);
    g->addWidget(edtEndCardForward, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("分钟之内打卡有效"), card), 1, 2);

    auto* flags = new QGroupBox(QStringLiteral("实际出勤时间算法"), this);
    SgrdType = new platform::DravikGrid(flags);
    SgrdType->setObjectName(QStringLiteral("SgrdType"));
    auto* fl = new QVBoxLayout(flags);
    fl->addWidget(new QLabel(QStringLiteral("以下请假、休假、出差、调休类别计为出勤，请选中："), flags));
    fl->addWidget(SgrdType);

    Command1 = new QPushButton(QStringLiteral("编辑"), this);
    Command2 = new QPushButton(QStringLiteral("确定"), this);
    Command3 = new QPushButton(QStringLiteral("取消"), this);
    Command4 = new QPushButton(QStringLiteral("帮助"), this);
    auto* buttons = new QHBoxLayout();
    for (QPushButton* b : {Command1, Command2, Command3, Command4}) {
        // QDialog makes its push buttons auto-default, so Enter on a focused one would press it;
        // turning that off leaves Enter to keyPressEvent.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2->setObjectName(QStringLiteral("Command2"));
    Command3->setObjectName(QStringLiteral("Command3"));
    Command4->setObjectName(QStringLiteral("Command4"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(card);
    v->addWidget(flags, 1);
    v->addLayout(buttons);

    connect(Command1, &QPushButton::clicked, this, [this]() { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this]() { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this]() { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this,
            [this]() { host::ShowHelpTopic(this, host::state().helpFile, kHelpContext); });
    connect(SgrdType, &platform::DravikGrid::Click, this, [this]() { SgrdType_Click(); });

    SgrdType->setEditable(false);
    SgrdType->setCols(5);
    SgrdType->setFixedCols(0);
    SgrdType->setRows(1);
    SgrdType->setFixedRows(1);
    const char* const headers[] = {"考勤类别", "子类别", "是否计出勤"};
    for (int c = 0; c < 3; ++c) {
        SgrdType->setTextMatrix(0, c, QString::fromUtf8(headers[c]));
        SgrdType->setCellBackColor(0, c, QColor(198, 227, 255));
        SgrdType->setColAlignment(c, 4);
    }
    SgrdType->setColWidth(2, 1000);
    // Columns 3 and 4 hold the code and the table name. Zero width keeps them from view, yet
    // fromScreen reads them to know which record a tick belongs to.
    SgrdType->setColWidth(3, 0);
    SgrdType->setColWidth(4, 0);

    // The grid must have its five columns and header before this call, because the rows are added
    // as tab-separated text that fills columns 0 to 4.
    LoadAttendanceFlags();
    edtBeginCardAhead->setEnabled(false);
    edtEndCardForward->setEnabled(false);
    LoadCardOffsets();
    Command1->setEnabled(true);
    Command2->setEnabled(false);
}

// Covers a dialog destroyed without having been closed; after a normal close m_released makes this
// a no-op.
frmTMTypeSet::~frmTMTypeSet() {
    releaseRights();
}

// A failed read shows a message and goes on with a default-built p, so the group headings still
// appear. Setting the row count to 1 first drops old rows and keeps the header.
void frmTMTypeSet::LoadAttendanceFlags() {
    AttendanceParams p;
    try {
        p = LoadAttendanceParams(host::sessionConnection());
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("显示考勤类别参数错误，请重试！")));
    }
    SgrdType->setRows(1);
    // Four tabs leave columns 1 to 4 blank. The blank name stops SgrdType_Click from ticking a
    // heading, and the blank code makes fromScreen skip it.
    auto group = [this](const QString& name) { SgrdType->AddItem(name + QStringLiteral("\t\t\t\t")); };
    auto row = [this](const QString& name, bool counts, const QString& code, const QString& table) {
        // The four-argument arg() replaces all places in one pass, so a name that itself contains
        // %2 is not expanded again.
        SgrdType->AddItem(QStringLiteral("\t%1\t%2\t%3\t%4").arg(name, counts ? kTick : QString(), code, table));
    };
    const std::pair<QString, const std::vector<AttendanceFlag>*> groups[] = {
        {QStringLiteral("请假"), &p.leave}, {QStringLiteral("休假"), &p.vacation}, {QStringLiteral("出差"), &p.errand}};
    for (const auto& [name, list] : groups) {
        group(name);
        for (const AttendanceFlag& f : *list)
            row(f.name, f.counts, f.code, f.table);
    }
    group(QStringLiteral("调休"));
    // This parameter has no code of its own. The "0" only keeps the row from looking like a
    // heading to fromScreen, which recognises it by the table name hr_tm_paras.
    if (p.restRow)
        row(QStringLiteral("调休"), p.restCounts, QStringLiteral("0"), QStringLiteral("hr_tm_paras"));
}

bool frmTMTypeSet::LoadCardOffsets() {
    try {
        const AttendanceParams p = LoadAttendanceParams(host::sessionConnection());
        edtBeginCardAhead->setText(QString::number(p.beginCardAhead));
        edtEndCardForward->setText(QString::number(p.endCardForward));
        return true;
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("显示加班偏移量参数错误，请重试！")));
        return false;
    }
}

// Toggles column 2 while editing. A row with a name and no tick gets one; a ticked row, or a
// heading with no name in column 1, ends up blank. Row 0 is the header and is ignored.
void frmTMTypeSet::SgrdType_Click() {
    if (!m_editing || SgrdType->Col() != 2)
        return;
    const int r = SgrdType->Row();
    if (r < 1)
        return;
    const bool tick = !SgrdType->TextMatrix(r, 1).trimmed().isEmpty() && SgrdType->TextMatrix(r, 2).trimmed().isEmpty();
    SgrdType->setTextMatrix(r, 2, tick ? kTick : QString());
}

void frmTMTypeSet::Command1_Click() {
    // The argument -1 asks for the right and 0, used elsewhere in this class, gives it back. On
    // refusal the dialog stays in viewing mode.
    if (!host::CheckRight(kEditRight, -1))
        return;
    m_editing = true;
    Command1->setEnabled(false);
    Command2->setEnabled(true);
    edtBeginCardAhead->setEnabled(true);
    edtEndCardForward->setEnabled(true);
}

// Rebuilds the parameters from the grid alone; the two minute values are left for the caller to
// fill in.
AttendanceParams frmTMTypeSet::fromScreen() const {
    AttendanceParams p;
    for (int r = 1; r < SgrdType->Rows(); ++r) {
        const QString code = SgrdType->TextMatrix(r, 3).trimmed();
        const QString table = SgrdType->TextMatrix(r, 4).trimmed();
        const bool counts = !SgrdType->TextMatrix(r, 2).trimmed().isEmpty();
        if (code.isEmpty())
            continue;
        if (table == QLatin1String("hr_tm_paras")) {
            p.restRow = true;
            p.restCounts = counts;
        } else {
            // Leave, vacation and errand rows all go into p.leave, whichever list they were loaded
            // from. The table name in each entry is what still tells them apart, so it must not be
            // dropped.
            p.leave.push_back({table, code, SgrdType->TextMatrix(r, 1), counts});
        }
    }
    return p;
}

void frmTMTypeSet::Command2_Click() {
    int begin = 0, end = 0;
    // The check comes before anything is written, and it also delivers the converted minutes in
    // begin and end, which are used only when the refusal text is empty.
    const QString refusal = CheckCardOffsets(edtBeginCardAhead->text(), edtEndCardForward->text(), &begin, &end);
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        return;
    }
    if (m_editing) {
        AttendanceParams p = fromScreen();
        p.beginCardAhead = begin;
        p.endCardForward = end;
        platform::Connection* c = host::openSessionConnection();
        bool saved = false;
        if (c) {
            // The inner block ends the wait before a failure message can appear. Without a
            // connection, saved stays false and the failure path below is taken.
            const host::ClerkWait waiting(this);
            saved = SaveAttendanceParams(*c, p);
        }
        if (!saved) {
            // The dialog stays with what was typed.
            ShowInfo(host::clerkFailureText(platform::lastStatementErrorCode(),
                                            QStringLiteral("保存参数没有成功，请重试！")));
            return;
        }
        m_editing = false;
    }
    host::CheckRight(kEditRight, 0);
    accept();
}

void frmTMTypeSet::Command3_Click() {
    m_editing = false;
    host::CheckRight(kEditRight, 0);
    reject();
}

// Reached from done, closeEvent and the destructor, often more than once for one dialog. The
// m_released flag lets only the first call through, so a right is not given back again after
// another form may have taken it.
void frmTMTypeSet::releaseRights() {
    if (m_released)
        return;
    m_released = true;
    m_editing = false;
    host::CheckRight(kEditRight, 0);
    host::CheckRight(kOpenRight, 0);
}

// accept() and reject() both pass through here, so the button handlers and Escape need no release
// of the opening right themselves.
void frmTMTypeSet::done(int r) {
    releaseRights();
    QDialog::done(r);
}

// QDialog's own closeEvent may call reject() and so done(); the release there then finds
// m_released already set.
void frmTMTypeSet::closeEvent(QCloseEvent* e) {
    releaseRights();
    QDialog::closeEvent(e);
}

void frmTMTypeSet::keyPressEvent(QKeyEvent* e) {
    // Enter moves on as Tab does; it never closes the dialog.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    // Other keys keep QDialog's handling; Escape, for instance, rejects the dialog and reaches
    // releaseRights through done.
    QDialog::keyPressEvent(e);
}

} // namespace korva::categories
