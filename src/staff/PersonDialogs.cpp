/*
 * Provides four Qt dialogs for staff records: a value for a batch change, the question about
 * overwriting a card, a run of consecutive cards, and a list of person codes. The batch and code
 * dialogs write no data; they leave their result in public fields with a flag for OK. The card
 * dialog writes through the free function AssignCardNumbers, which calls back to open dlgRepCard.
 * m_editState and m_closing decide together whether closing asks first. The code dialog is reached
 * through a hook filled during static initialisation.
 */
#include "PersonDialogs.h"
#include "platform/data/StatementError.h"
#include "host/ClerkWrite.h"
#include "host/CharacterFilter.h"
#include "host/CommonChecks.h"
#include "host/Help.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PersonPanelHooks.h"
#include "host/Rights.h"
#include "host/TbmCommon.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/RefList.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/MessageBox.h"
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using korva::host::ShowInfo;

namespace korva::staff {

namespace {

const QString kTakeTm = QStringLiteral("是否考勤");
const QString kRule = QStringLiteral("考勤规则");
const QString kTeam = QStringLiteral("所属班组");

// Code boxes take letters, digits and '.', typed or pasted.
void filterAsCode(QLineEdit* edit) {
    // textEdited fires for the user's changes only, so the setText below does not call this again.
    // The cursor moves back by the number of characters dropped: if "1-2" is pasted into an empty
    // box, the text shrinks from 3 to 2 characters and the cursor goes from 3 to 2.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString clean = korva::host::FilterCodeText(text, false);
        if (clean != text) {
            const int pos = edit->cursorPosition() - static_cast<int>(text.size() - clean.size());
            edit->setText(clean);
            edit->setCursorPosition(std::max(0, pos));
        }
    });
}

} // namespace

// ---- batch modify --------------------------------------------------------------------------

tbmPersonBatchModify::tbmPersonBatchModify(QWidget* parent, CodeNameSource rules, CodeNameSource teams)
    : QDialog(parent), m_rules(std::move(rules)), m_teams(std::move(teams)) {
    setObjectName(QStringLiteral("tbmPersonBatchModify"));
    setWindowTitle(QStringLiteral("批量修改"));
    comField = new QComboBox(this);
    comField->setObjectName(QStringLiteral("comField"));
    // The order counts: comField_Click and ShowFieldReference go by index, 0 for the yes/no list,
    // 1 for the rules and 2 for the teams.
    comField->addItems({kTakeTm, kRule, kTeam});
    comFieldValue = new QComboBox(this);
    comFieldValue->setObjectName(QStringLiteral("comFieldValue"));
    txtFieldValue = new QLineEdit(this);
    txtFieldValue->setObjectName(QStringLiteral("txtFieldValue"));
    txtFieldValue->setMaxLength(20);
    cmdReference = new QPushButton(QStringLiteral("…"), this);
    cmdReference->setObjectName(QStringLiteral("cmdReference"));
    cmdSetNull = new QPushButton(QStringLiteral("×"), this);
    cmdSetNull->setObjectName(QStringLiteral("cmdSetNull"));
    cmdOk = new QPushButton(QStringLiteral("立即替换"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(QStringLiteral("退出"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("替换项目"), this), 0, 0);
    g->addWidget(comField, 0, 1, 1, 3);
    auto* lblFieldName = new QLabel(QStringLiteral("替换内容"), this);
    lblFieldName->setObjectName(QStringLiteral("lblFieldName"));
    g->addWidget(lblFieldName, 1, 0);
    g->addWidget(comFieldValue, 1, 1);
    g->addWidget(txtFieldValue, 1, 1);
    g->addWidget(cmdReference, 1, 2);
    g->addWidget(cmdSetNull, 1, 3);
    auto* b = new QHBoxLayout();
    b->addStretch();
    b->addWidget(cmdOk);
    b->addWidget(cmdCancel);
    g->addLayout(b, 2, 0, 1, 4);
    filterAsCode(txtFieldValue);
    connect(comField, &QComboBox::currentIndexChanged, this, [this] { comField_Click(); });
    connect(cmdReference, &QPushButton::clicked, this, [this] { ShowFieldReference(); });
    connect(cmdSetNull, &QPushButton::clicked, this, [this] { cmdSetNull_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Exit and Escape both end in rejected, so the flag is reset in one place and a caller that
    // reads it after a cancel finds no choice.
    connect(this, &QDialog::rejected, this, [this] {
        blnPressOk = false;
        strRefName.clear();
        strRefCode.clear();
    });
    // The entries were added before the signal was connected, so the first field has to be set up
    // by hand.
    comField_Click();
}

void tbmPersonBatchModify::comField_Click() {
    const bool list = comField->currentIndex() == 0;
    if (list) {
        comFieldValue->clear();
        comFieldValue->addItems({QStringLiteral("是"), QStringLiteral("否")});
        comFieldValue->setCurrentIndex(0);
    }
    comFieldValue->setVisible(list);
    txtFieldValue->setVisible(!list);
    cmdReference->setVisible(!list);
    cmdSetNull->setVisible(!list);
    // Only a change of field drops the picked value; a repeated call for the same field keeps it.
    // m_lastField starts at -1, so the first call counts as a change.
    if (comField->currentIndex() != m_lastField) {
        m_lastField = comField->currentIndex();
        strRefCode.clear();
        strRefName.clear();
        strRefValue.clear();
        txtFieldValue->clear();
    }
}

// Calls the source function at each opening and offers its rows. The picked name goes into the box
// and the code into strRefCode; after a failed read or no pick the earlier choice stays.
void tbmPersonBatchModify::ShowFieldReference() {
    const int f = comField->currentIndex();
    if (f != 1 && f != 2)
        return;
    try {
        std::vector<QStringList> rows;
        for (const CodeName& c : (f == 1 ? m_rules : m_teams)())
            rows.push_back({c.code, c.name});
        const QStringList picked = korva::platform::RefList::pick(
            this, f == 1 ? kRule : kTeam,
            f == 1 ? QStringList{QStringLiteral("规则编码"), QStringLiteral("规则名称")}
                   : QStringList{QStringLiteral("班组编码"), QStringLiteral("班组名称")},
            rows, {3000, 4000});
        if (picked.size() < 2)
            return;
        strRefCode = picked[0];
        strRefValue = picked[1];
        txtFieldValue->setText(picked[1]);
    } catch (const korva::platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("读取参考信息时发生错误")));
    }
}

void tbmPersonBatchModify::cmdSetNull_Click() {
    strRefCode.clear();
    strRefName.clear();
    strRefValue.clear();
    txtFieldValue->clear();
}

// For the yes/no field strRefCode hands out the text 是 or 否 itself; for the others it is the
// picked code.
void tbmPersonBatchModify::cmdOk_Click() {
    if (comField->currentIndex() == 0) {
        strRefName = kTakeTm;
        strRefCode = comFieldValue->currentText().trimmed();
    } else {
        // Text typed but not picked would otherwise clear every selected row.
        const QString typed = txtFieldValue->text().trimmed();
        // After a pick of R1 named Early the box holds Early and passes; with Earl left in it the
        // texts differ and OK is refused. Text without a pick fails on the empty code. After the ×
        // button, code and text are both empty, which passes.
        if (!typed.isEmpty() && (strRefCode.isEmpty() || typed != strRefValue.trimmed())) {
            ShowInfo(QStringLiteral("请从参照中选择替换内容，或按清空按钮清除！"));
            return;
        }
        strRefName = comField->currentText();
    }
    blnPressOk = true;
    accept();
}

// Enter moves to the next control; passed on to QDialog it could press a default button and end
// the dialog early.
void tbmPersonBatchModify::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F2 && focusWidget() == txtFieldValue) {
        ShowFieldReference();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- overwrite question --------------------------------------------------------------------

dlgRepCard::dlgRepCard(QWidget* parent, const QString& strMsg) : QDialog(parent) {
    setObjectName(QStringLiteral("dlgRepCard"));
    setWindowTitle(QStringLiteral("是否覆盖已有卡号"));
    Label1 = new QLabel(strMsg, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(Label1);
    auto* b = new QHBoxLayout();
    // A caption's position is the number press gets and also the value of Overwrite, so this order
    // must match the enum: 是 is 0 and 取消 is 4.
    const QStringList captions{QStringLiteral("是"), QStringLiteral("全是"), QStringLiteral("否"),
                               QStringLiteral("全否"), QStringLiteral("取消")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* button = new QPushButton(captions[i], this);
        button->setObjectName(QStringLiteral("Command1_%1").arg(i));
        connect(button, &QPushButton::clicked, this, [this, i] { press(i); });
        b->addWidget(button);
    }
    l->addLayout(b);
}

// Ends the question with accepted whatever the button. Closed without a click, the dialog keeps
// its initial answer 4, which is Overwrite::Cancel.
void dlgRepCard::press(int index) {
    m_answer = index;
    accept();
}

// ---- card numbers --------------------------------------------------------------------------

tbmPersonCardSet::tbmPersonCardSet(QWidget* parent, korva::platform::Connection& conn)
    : QDialog(parent), m_conn(conn) {
    setObjectName(QStringLiteral("tbmPersonCardSet"));
    setWindowTitle(QStringLiteral("分配卡号"));
    TbrMain = new korva::platform::KeyedToolbar(this);
    TbrMain->setObjectName(QStringLiteral("TbrMain"));
    TbrMain->AddButton(QStringLiteral("Confirm"), 0, QStringLiteral("确定"));
    TbrMain->AddButton(QStringLiteral("Help"), 0, QStringLiteral("帮助"));
    TbrMain->AddButton(QStringLiteral("Exit"), 0, QStringLiteral("退出"));
    connect(TbrMain, &korva::platform::KeyedToolbar::ButtonClick, this, [this](QAction* button) {
        // The boxes' focus-loss steps first, as leaving them for the toolbar would run them.
        EdtMiddle_LostFocus();
        txtBehindEnd->setText(edtBehind->text());
        txtFormEnd->setText(edtForm->text());
        ExecuteCardCommand(korva::platform::KeyedToolbar::keyOf(button));
    });

    auto box = [this](const char* name, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        return e;
    };
    EdtPerson = box("EdtPerson", true);
    edtForm = box("edtForm", false);
    EdtMiddle = box("EdtMiddle", false);
    edtBehind = box("edtBehind", false);
    txtFormEnd = box("txtFormEnd", true);
    txtMiddleEnd = box("txtMiddleEnd", true);
    txtBehindEnd = box("txtBehindEnd", true);
    edtForm->setMaxLength(20);
    edtBehind->setMaxLength(20);
    EdtMiddle->setMaxLength(9);
    EdtMiddle->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this));
    filterAsCode(edtForm);
    filterAsCode(edtBehind);
    // A signal would cover leaving the box; the filter also sees it gain focus, which m_editState
    // needs.
    EdtMiddle->installEventFilter(this);
    connect(edtForm, &QLineEdit::editingFinished, this, [this] { txtFormEnd->setText(edtForm->text()); });
    connect(edtBehind, &QLineEdit::editingFinished, this, [this] { txtBehindEnd->setText(edtBehind->text()); });

    auto* l = new QVBoxLayout(this);
    l->addWidget(TbrMain);
    auto* g = new QGridLayout();
    g->addWidget(new QLabel(QStringLiteral("    卡号头部     （固定，允许空）"), this), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("     卡号中部      （连续整数，非空）"), this), 0, 2);
    g->addWidget(new QLabel(QStringLiteral("    卡号尾部   （固定，允许空）"), this), 0, 3);
    g->addWidget(new QLabel(QStringLiteral("起始卡号"), this), 1, 0);
    g->addWidget(edtForm, 1, 1);
    g->addWidget(EdtMiddle, 1, 2);
    g->addWidget(edtBehind, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("终止卡号"), this), 2, 0);
    g->addWidget(txtFormEnd, 2, 1);
    g->addWidget(txtMiddleEnd, 2, 2);
    g->addWidget(txtBehindEnd, 2, 3);
    g->addWidget(new QLabel(QStringLiteral("人数"), this), 3, 0);
    g->addWidget(EdtPerson, 3, 1);
    l->addLayout(g);
}

// The size of colPerson is the length of the run. An end number already shown is not worked out
// again here, so the persons come first.
void tbmPersonCardSet::setPersons(const QStringList& persons) {
    colPerson = persons;
    EdtPerson->setText(QString::number(persons.size()));
}

// Entering the middle box marks the dialog as having work to lose, even if nothing is typed: from
// then on closeEvent asks. Leaving it works out the end number. The event is passed on in both
// cases.
bool tbmPersonCardSet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EdtMiddle) {
        if (event->type() == QEvent::FocusIn)
            m_editState = 2;
        else if (event->type() == QEvent::FocusOut)
            EdtMiddle_LostFocus();
    }
    return QDialog::eventFilter(watched, event);
}

// Pads the start and shows the last number. For 3 persons and start 98 the last is 100, so the
// boxes become 098 and 100; start 0098 gives 0098 and 0100. Without a valid range both boxes are
// left alone, and the message comes from CheckCardRun on confirm.
void tbmPersonCardSet::EdtMiddle_LostFocus() {
    const auto range = WidenMiddle(EdtMiddle->text(), static_cast<int>(colPerson.size()));
    if (!range)
        return;
    EdtMiddle->setText(range->start);
    txtMiddleEnd->setText(range->end);
}

void tbmPersonCardSet::ExecuteCardCommand(const QString& key) {
    if (key.compare(QLatin1String("Confirm"), Qt::CaseInsensitive) == 0) {
        AssignCardNumbers();
    } else if (key.compare(QLatin1String("Help"), Qt::CaseInsensitive) == 0) {
        korva::host::ShowHelpTopic(this, korva::host::state().helpFile, 0);
    } else if (key.compare(QLatin1String("Exit"), Qt::CaseInsensitive) == 0) {
        close();
    }
}

// Checks the run, writes it and closes the dialog when it ends. True only if every person was
// handled; closeEvent relies on that to decide whether it may go on closing.
bool tbmPersonCardSet::AssignCardNumbers() {
    const CardPattern pattern{edtForm->text(), EdtMiddle->text(), edtBehind->text()};
    const QString bad = CheckCardRun(pattern, static_cast<int>(colPerson.size()));
    if (!bad.isEmpty()) {
        // A card may be too long because of its head or tail, so only other messages send the
        // focus to the middle box. The test goes by the message's opening words, so rewording it
        // changes this choice.
        if (!bad.startsWith(QStringLiteral("卡号的总长度")))
            EdtMiddle->setFocus();
        ShowInfo(bad);
        return false;
    }
    const CardRunResult r = korva::staff::AssignCardNumbers(m_conn, colPerson, pattern, [this](const QString& q) {
        dlgRepCard ask(this, q);
        korva::platform::DialogService::exec(ask);
        return static_cast<Overwrite>(ask.answer());
    });
    // A cancel also ends the run for good: persons written before it keep their cards. m_closing
    // lets close() pass closeEvent without the question about unsaved work.
    if (r.completed || r.cancelled) {
        m_editState = 0;
        m_closing = true;
        close();
        m_closing = false;
        return r.completed;
    }
    // A run that broke off or met the busy message still has work to do, so closing must ask
    // again. Both cases are told by the message text.
    if (r.message.startsWith(QStringLiteral("分配卡号的过程中")) || r.message == korva::platform::busyText())
        m_editState = 2;
    ShowInfo(r.message);
    return false;
}

// Asks only while m_editState is 2 and the dialog is not closing itself. QDialog's handler rejects
// a visible dialog, so done comes after it and the result is Accepted for each close that goes
// through; it does not tell whether cards were written.
void tbmPersonCardSet::closeEvent(QCloseEvent* e) {
    if (m_closing || m_editState != 2) {
        m_editState = 0;
        QDialog::closeEvent(e);
        done(QDialog::Accepted);
        return;
    }
    const int answer = korva::host::AskSaveChanges(2);
    // 6 runs the assignment and goes on closing only if it completes, 2 keeps the dialog open, and
    // another answer closes without writing.
    if (answer == 6) {
        m_closing = true;
        const bool ok = AssignCardNumbers();
        m_closing = false;
        if (!ok) {
            e->ignore();
            return;
        }
    } else if (answer == 2) {
        m_editState = 0;
        e->ignore();
        return;
    }
    m_editState = 0;
    QDialog::closeEvent(e);
    done(QDialog::Accepted);
}

// Ctrl+F4 and Escape go through close(), so closeEvent can ask; a plain reject would skip it. When
// Enter leaves the middle box, the end number is worked out as well.
void tbmPersonCardSet::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::ControlModifier)) {
        close();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- person codes --------------------------------------------------------------------------

tbmPersonNumSet::tbmPersonNumSet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tbmPersonNumSet"));
    setWindowTitle(QStringLiteral("考勤人员编号"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    // Typed, these characters go nowhere; pasted, they stay in the box and OK refuses them, so
    // nothing pasted changes unseen.
    new korva::host::CharacterFilter(this, QStringLiteral("\"%&'*;<>?_|"));
    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("人员编号（多个以逗号分隔）"), this));
    l->addWidget(Text1);
    auto* b = new QHBoxLayout();
    b->addStretch();
    b->addWidget(cmdOk);
    b->addWidget(cmdCancel);
    l->addLayout(b);
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        blnOkPress = false;
        reject();
    });
}

namespace {
// The person panels of the workbenches ask for codes through this dialog.
struct PersonCodeHook {
    // Registers the dialog while the static object below is built, so this object file must be
    // linked into the program for the panels to get it. Callers go by the returned flag: after a
    // cancel, codes is set to a text that is still empty.
    PersonCodeHook() {
        korva::host::PersonCodeDialogHook::instance().show = [](QWidget* parent, QString& codes) {
            tbmPersonNumSet dialog(parent);
            korva::platform::DialogService::exec(dialog);
            codes = dialog.mStrPsnNum;
            return dialog.blnOkPress;
        };
    }
} personCodeHook;
} // namespace

// Hands out the trimmed text as a whole, without splitting it at the commas. On a refused
// character the dialog stays open and the result fields keep their values.
void tbmPersonNumSet::cmdOk_Click() {
    const QString t = Text1->text().trimmed();
    if (!korva::host::CheckSpecialChars(t)) {
        ShowInfo(QStringLiteral("员工编码含有非法字符！"));
        Text1->setFocus();
        return;
    }
    mStrPsnNum = t;
    blnOkPress = true;
    accept();
}

} // namespace korva::staff
