/*
 * Lets the clerk pick two sides, each with a date, persons and a shift, and hands them to the
 * exchange functions as one request. The same controls serve two modes: in single mode the shift
 * follows from the chosen person and date, in batch mode the date and shift decide which persons
 * can be chosen. A change to what a choice was based on therefore rereads the shift or clears the
 * persons. OK first runs the checks, then the exchange, and the outcome decides whether the dialog
 * closes or stays for corrections. ExchangeSchedule opens the dialog and refreshes the workbench
 * after a success.
 */
#include "scheduling/ShiftExchangeDialog.h"
#include "host/ClerkWrite.h"
#include "host/CommonChecks.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/RefList.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/services/MessageBox.h"
#include "platform/services/clsLogin.h"
#include "scheduling/ClassicSchedule.h"
#include "scheduling/ScheduleStore.h"
#include "scheduling/ScheduleWorkbench.h"
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using korva::platform::DbError;

namespace korva::scheduling {

namespace {

const QString kShiftExchangeDialogRefError = QStringLiteral("参照发生错误!");

QString countText(int n) {
    return QStringLiteral("(%1人)").arg(n);
}

// The session's login date comes before the computer's clock, which serves only when there is no
// login.
QDate today() {
    return host::state().login ? host::state().login->LoginDate() : QDate::currentDate();
}

} // namespace

// Bundles the controls and state of one side so that the handlers can be written once for both.
// The last two members are references to the dialog's own fields: writing through a Side, even a
// const copy, changes the dialog. A Side must not outlive the dialog.
struct tbmTeamExchangePsn::Side {
    platform::DatePicker* date;
    QComboBox* persons;
    QToolButton* ref;
    QLabel* count;
    QComboBox* shift;
    QStringList& codes;
    QString& remembered;
};

// The pointers are copied as they are at the call, so the controls must exist before the first
// call. The values follow the member order of Side. Whatever k is other than 1 gives the second
// side.
tbmTeamExchangePsn::Side tbmTeamExchangePsn::side(int k) {
    if (k == 1)
        return {dtpDate1, CmbCode1, cmdRef1, LblCount1, CmbTeam1, m_codes1, m_shift1};
    return {dtpDate2, CmbCode2, cmdRef2, LblCount2, CmbTeam2, m_codes2, m_shift2};
}

tbmTeamExchangePsn::tbmTeamExchangePsn(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tbmTeamExchangePsn"));
    setWindowTitle(QStringLiteral("调班"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    tabMode = new QTabBar(this);
    tabMode->setObjectName(QStringLiteral("tabMode"));
    tabMode->addTab(QStringLiteral("单人调班"));
    tabMode->addTab(QStringLiteral("批量调班"));
    // Takes the control pointers by reference, so each call fills the dialog's own members. Both
    // calls must come before side() or layoutRows is used.
    auto makeSide = [this](int k, platform::DatePicker*& date, QComboBox*& persons, QToolButton*& ref,
                           QLabel*& count, QComboBox*& shift) {
        date = new platform::DatePicker(this);
        date->setObjectName(QStringLiteral("dtpDate%1").arg(k));
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        persons = new QComboBox(this);
        persons->setObjectName(QStringLiteral("CmbCode%1").arg(k));
        persons->setMinimumContentsLength(8);
        ref = new QToolButton(this);
        ref->setObjectName(QStringLiteral("cmdRef%1").arg(k));
        ref->setText(QStringLiteral("..."));
        count = new QLabel(countText(0), this);
        count->setObjectName(QStringLiteral("LblCount%1").arg(k));
        shift = new QComboBox(this);
        shift->setObjectName(QStringLiteral("CmbTeam%1").arg(k));
        shift->setMinimumContentsLength(8);
    };
    makeSide(1, dtpDate1, CmbCode1, cmdRef1, LblCount1, CmbTeam1);
    makeSide(2, dtpDate2, CmbCode2, cmdRef2, LblCount2, CmbTeam2);
    txtReason = new QLineEdit(this);
    txtReason->setObjectName(QStringLiteral("txtReason"));
    txtReason->setMaxLength(30);
    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Creates six labels in a fixed order, which layoutRows relies on: row * 3 is the date label,
    // + 1 the person, + 2 the shift. The person label of the second row is thus number 4.
    for (int row = 0; row < 2; ++row)
        for (const char* text : {"日期", "员工", "班次"})
            m_labels << new QLabel(QString::fromUtf8(text), this);

    m_grid = new QGridLayout();
    auto* reason = new QHBoxLayout();
    reason->addWidget(new QLabel(QStringLiteral("原因"), this));
    reason->addWidget(txtReason, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* l = new QVBoxLayout(this);
    l->addWidget(tabMode);
    l->addLayout(m_grid);
    l->addLayout(reason);
    l->addStretch();
    l->addLayout(buttons);

    m_grid->setColumnStretch(8, 1); // the rows keep to the left in both layouts

    fillShifts(false);
    blnOkPress = false;
    // m_mode is still 0, so this call does not stop at the test for an unchanged mode and sets up
    // the single layout in full. The signals are connected further down, so the dialog's handlers
    // stay quiet during this setup.
    switchMode(0);
    resize(sizeHint().width() + 40, sizeHint().height());

    connect(tabMode, &QTabBar::currentChanged, this, [this](int tab) { switchMode(tab); });
    for (int k : {1, 2}) {
        const Side s = side(k);
        connect(s.ref, &QToolButton::clicked, this, [this, k] { cmdRef_Click(k); });
        connect(s.date, &platform::DatePicker::dateChanged, this, [this, k] { dateChanged(k); });
        // activated reports a choice by the user and not a change made in code. Filling the box or
        // showing a person's shift therefore does not reach shiftChosen, which could clear the
        // persons.
        connect(s.shift, &QComboBox::activated, this, [this, k] { shiftChosen(k); });
    }
    // textEdited is not sent for setText, so the correction below does not call this handler
    // again.
    connect(txtReason, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString clean = host::FilterNameText(text);
        if (clean != text) {
            // Moves the cursor back by the number of characters dropped. If one was dropped with
            // the cursor at 3, it goes to 2; the lower bound 0 covers a cursor near the start.
            const int pos = txtReason->cursorPosition() - static_cast<int>(text.size() - clean.size());
            txtReason->setText(clean);
            txtReason->setCursorPosition(std::max(0, pos));
        }
    });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        blnOkPress = false;
        QDialog::reject();
    });
    // Reaches the controls that exist at this moment, nested ones included. A control created
    // later would need the filter installed separately, so this stays at the end of the
    // constructor.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

// Without this, Enter in a field would go on to the dialog and could press its default button. The
// two buttons are left out so that Enter keeps its usual effect on them.
bool tbmTeamExchangePsn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && watched != cmdOk &&
            watched != cmdCancel) {
            focusNextChild(); // Enter moves on as Tab does
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Places the same widgets in one of two column orders. Single mode has the date in columns 0-1,
// the person group in 2-5 and the shift in 6-7. Batch mode puts the shift in 2-3, before the
// person group in 4-7, because there the persons are looked up by shift.
void tbmTeamExchangePsn::layoutRows(bool single) {
    for (int k : {1, 2}) {
        const Side s = side(k);
        const int row = k - 1;
        QLabel* date = m_labels[row * 3];
        QLabel* person = m_labels[row * 3 + 1];
        QLabel* shift = m_labels[row * 3 + 2];
        // Each widget leaves its old cell before it gets a new one. On the first call none is in
        // the grid yet and the removal has no effect.
        for (QWidget* w :
             std::initializer_list<QWidget*>{date, s.date, person, s.persons, s.ref, s.count, shift, s.shift})
            m_grid->removeWidget(w);
        m_grid->addWidget(date, row, 0);
        m_grid->addWidget(s.date, row, 1);
        const int personAt = single ? 2 : 4, shiftAt = single ? 6 : 2;
        m_grid->addWidget(person, row, personAt);
        m_grid->addWidget(s.persons, row, personAt + 1);
        m_grid->addWidget(s.ref, row, personAt + 2);
        m_grid->addWidget(s.count, row, personAt + 3);
        m_grid->addWidget(shift, row, shiftAt);
        m_grid->addWidget(s.shift, row, shiftAt + 1);
    }
}

// The query finishes before a box is cleared, so a failed read leaves both boxes as they were. In
// single mode the display flag must not narrow the list: showPersonShift searches it for the
// person's stored shift, which may be one that is not flagged.
void tbmTeamExchangePsn::fillShifts(bool displayedOnly) {
    try {
        const platform::Recordset rs = host::sessionConnection().query(
            displayedOnly
                ? QStringLiteral("select cDutyCode, vDutyName from hr_tm_DutyBasic where bDisplayFlag=1")
                : QStringLiteral("select cDutyCode, vDutyName from hr_tm_DutyBasic"));
        for (QComboBox* box : {CmbTeam1, CmbTeam2}) {
            box->clear();
            for (const QVariantList& r : rs.rows())
                box->addItem(r[1].toString().trimmed());
            // Adding to an empty combo box selects the first entry; this takes the selection back,
            // so that no shift counts as chosen until the clerk or showPersonShift sets one.
            box->setCurrentIndex(-1);
        }
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: exchange shifts:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, QStringLiteral("初始化班次信息发生错误！")));
    }
}

// Arranges the rows for a tab and, when the mode really changes, resets both sides and the reason.
// m_mode is the tab index plus 1, so choosing tab 1 while m_mode is 2 returns after the layout and
// keeps the entries.
void tbmTeamExchangePsn::switchMode(int tab) {
    const bool single = tab == 0;
    layoutRows(single);
    if (tab + 1 == m_mode)
        return;
    fillShifts(!single);
    for (int k : {1, 2}) {
        const Side s = side(k);
        // In single mode the shift and person boxes only display what the reference button and the
        // date bring. In batch mode the clerk uses them directly.
        s.shift->setEnabled(!single);
        s.persons->setEnabled(!single);
        // Keeps the date change from reaching dateChanged, which asks batch() while m_mode still
        // holds the previous mode.
        const QSignalBlocker block(s.date);
        s.date->setValue(today());
        setPersons(k, {}, {});
        s.remembered.clear();
    }
    txtReason->clear();
    // Set last, so until this point batch() answers for the mode being left.
    m_mode = tab + 1;
}

// Replaces a side's persons as a whole; codes and names must match by index, since they are stored
// apart. Empty lists clear the side and show "(0人)". The entry selected in the box is for viewing
// only, as request() sends the full list.
void tbmTeamExchangePsn::setPersons(int k, const QStringList& codes, const QStringList& names) {
    const Side s = side(k);
    s.codes = codes;
    s.persons->clear();
    s.persons->addItems(names);
    s.persons->setCurrentIndex(names.isEmpty() ? -1 : 0);
    s.count->setText(countText(static_cast<int>(codes.size())));
}

// Serves single mode, where codes holds one person. Without a person it returns and leaves the
// shift box alone. A person without a named shift on that date gets an empty selection.
void tbmTeamExchangePsn::showPersonShift(int k) {
    const Side s = side(k);
    if (s.codes.isEmpty())
        return;
    // The person is the one chosen, by code: a namesake is never taken for them.
    const QString name =
        host::GetDutyName(GetPsnDutyCode(host::sessionConnection(), s.codes.front(), s.date->Value()));
    if (name.trimmed().isEmpty()) {
        s.shift->setCurrentIndex(-1);
        return;
    }
    for (int i = 0; i < s.shift->count(); ++i)
        if (s.shift->itemText(i).trimmed() == name.trimmed()) {
            s.shift->setCurrentIndex(i);
            return;
        }
}

// Lists the persons the clerk may choose and stores the choice on side k. The statement grows
// piece by piece, and the parameters must be added in the same order as the text: date and shift
// in batch mode, then those of the department rights.
void tbmTeamExchangePsn::cmdRef_Click(int k) {
    const Side s = side(k);
    try {
        platform::Connection& conn = host::sessionConnection();
        const host::SqlCondition rights = host::GetDeptRightFilter(QStringLiteral("cDept_num"));
        QString sql =
            QStringLiteral("select cPsn_Num, cPsn_Name, cDept_num from hr_hi_person where rCheckInFlag=1 and "
                           "bTakeTm=1");
        QVariantList params;
        const bool many = batch();
        // Batch mode offers only persons who have the chosen shift on the chosen date. That is why
        // a later change of either one clears the persons.
        if (many) {
            const QString shift = s.shift->currentIndex() < 0 ? QString() : s.shift->currentText().trimmed();
            sql +=
                QStringLiteral(" and cPsn_Num in (select cPsn_Num from hr_tm_DayResult where dDutyDate=? and "
                               "cDutyCode=?)");
            params << platform::bindDate(s.date->Value())
                   << (shift.isEmpty() ? QString() : host::GetDutyCode(shift));
        }
        // The parentheses keep the rights condition together. Should it contain an "or", that
        // could otherwise let persons past the conditions in front of it.
        sql += QStringLiteral(" and (%1) order by cPsn_Num").arg(rights.text);
        params << rights.params;
        const platform::Recordset rs = conn.query(sql, params);
        std::vector<QStringList> rows;
        for (const QVariantList& r : rs.rows()) // the code a key, as stored
            rows.push_back({r[0].toString(), r[1].toString().trimmed(), r[2].toString().trimmed()});
        const QStringList headers{QStringLiteral("人员编码"), QStringLiteral("人员名称"),
                                  QStringLiteral("部门编码")};
        const QList<int> widths{3000, 4000, 0};
        // Both lists are filled in step, so that a code and its name share one index.
        QStringList codes, names;
        if (many) {
            for (const QStringList& r :
                 platform::RefList::pickMany(this, QStringLiteral("员工"), headers, rows, {}, widths)) {
                codes << r.value(0);
                names << r.value(1);
            }
        } else {
            const QStringList picked =
                platform::RefList::pick(this, QStringLiteral("员工"), headers, rows, widths);
            // A row needs both code and name to count. A shorter answer leaves codes empty and is
            // treated below as no choice.
            if (picked.size() >= 2) {
                codes << picked[0];
                names << picked[1];
            }
        }
        // Closing the reference without a choice keeps the persons already on that side.
        if (codes.isEmpty())
            return;
        setPersons(k, codes, names);
        if (!many)
            showPersonShift(k);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: exchange reference:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, kShiftExchangeDialogRefError));
    }
}

// In batch mode the persons were picked for the old date, so they are dropped. In single mode the
// person stays and the shift is read again for the new date.
void tbmTeamExchangePsn::dateChanged(int k) {
    if (batch()) {
        setPersons(k, {}, {});
        return;
    }
    showPersonShift(k);
}

// Choosing the same entry again also arrives here, and the comparison with the remembered name
// keeps the persons then. Another shift clears them, because they were listed as having the
// previous one.
void tbmTeamExchangePsn::shiftChosen(int k) {
    if (!batch())
        return;
    const Side s = side(k);
    const QString name = s.shift->currentText().trimmed();
    if (name != s.remembered) {
        setPersons(k, {}, {});
        s.remembered = name;
    }
}

// Copies the controls into a plain value, so the checks and the exchange both work on the same
// input. Codes come from the stored lists and names from the boxes; setPersons filled both in the
// same order.
ExchangeRequest tbmTeamExchangePsn::request() const {
    ExchangeRequest r;
    r.batch = m_mode == 2;
    auto fill = [](ExchangeSide& side, const platform::DatePicker* date, const QComboBox* shift,
                   const QComboBox* persons, const QStringList& codes) {
        side.date = date->Value();
        // With no entry selected the name is left empty instead of being read from the box.
        side.shiftName = shift->currentIndex() < 0 ? QString() : shift->currentText();
        side.codes = codes;
        for (int i = 0; i < persons->count(); ++i)
            side.names << persons->itemText(i);
    };
    fill(r.one, dtpDate1, CmbTeam1, CmbCode1, m_codes1);
    fill(r.two, dtpDate2, CmbTeam2, CmbCode2, m_codes2);
    r.reason = txtReason->text().trimmed();
    return r;
}

// Works in two stages. A refusal from the checks leaves the dialog open with its input. An error
// closes it, except when the database was busy, since the same request may then succeed later.
void tbmTeamExchangePsn::cmdOk_Click() {
    platform::Connection& conn = host::sessionConnection();
    const ExchangeRequest r = request();
    QString refusal;
    try {
        // The wait object lives inside the try block, so it is gone before a message is shown.
        const host::ClerkWait waiting(this);
        refusal = CheckExchange(conn, r);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: exchange checks:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, QStringLiteral("调班发生错误！")));
        if (platform::isBusyCode(e.code()))
            return; // the dialog stays for another try
        blnOkPress = false;
        QDialog::reject();
        return;
    }
    if (!refusal.isEmpty()) {
        host::ShowInfo(refusal);
        return;
    }
    ExchangeResult result;
    {
        const host::ClerkWait waiting(this);
        result = ExchangeShifts(conn, r);
    }
    switch (result.outcome) {
    case ExchangeResult::Exchanged:
        // Must be set before the dialog closes, because ExchangeSchedule reads this flag and not
        // the result of exec.
        blnOkPress = true;
        QDialog::accept();
        return;
    case ExchangeResult::OvertimeConflict:
    case ExchangeResult::ShiftConflict:
    case ExchangeResult::Sealed:
        host::ShowInfo(result.message());
        return; // the dialog stays open for corrections
    case ExchangeResult::Failed:
        // Another user's write in the way: nothing moved, the dialog stays for another try.
        if (platform::isBusyCode(platform::lastStatementErrorCode())) {
            host::ShowInfo(platform::busyText());
            return;
        }
        break;
    }
    // Reached after a failure that was not a busy database. Unlike the conflicts above, it closes
    // the dialog.
    host::ShowInfo(result.message());
    blnOkPress = false;
    QDialog::reject();
}

void ExchangeSchedule(ScheduleWorkbench& w) {
    tbmTeamExchangePsn dialog(w.workbenchWidget());
    platform::DialogService::exec(dialog);
    if (dialog.blnOkPress)
        w.ShowSchedule();
}

} // namespace korva::scheduling
