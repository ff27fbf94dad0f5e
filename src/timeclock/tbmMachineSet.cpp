/*
 * Edits one InterfaceConfig record in memory and writes it to the settings file on request. The
 * boxes are only a view: each text change passes through boxChanged into m_cfg, and the checks and
 * the write read m_cfg alone. The pickers and the layout editor join that path by setting box
 * texts. Two states run side by side: m_saved decides whether closing asks a question, and the
 * Save button's enabled state decides whether F6 or a click can save. Saving from the toolbar and
 * from the close question both call CheckRight before and after the write.
 */
#include "timeclock/tbmMachineSet.h"
#include "host/ClassicShell.h"
#include "host/Help.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "timeclock/tbmFileFormatSet.h"
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using korva::host::GetResString;
using korva::host::ShowInfo;
using korva::platform::MsgCancel;
using korva::platform::MsgYes;

namespace korva::timeclock {

namespace {
QString resMachineSet(const char* n) { return GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmMachineSet.") + QLatin1String(n)); }
constexpr int kMachineSetHelpContext = 40000210;
const QString kSaveRight = QStringLiteral("TM010802");
} // namespace

tbmMachineSet::tbmMachineSet(const QString& configPath, QWidget* parent) : QDialog(parent), m_path(configPath) {
    setObjectName(QStringLiteral("tbmMachineSet"));
    setWindowTitle(resMachineSet("001"));
    auto* v = new QVBoxLayout(this);
    TbrMain = new korva::platform::KeyedToolbar(this);
    TbrMain->AddButton(QStringLiteral("Save"), 0, resMachineSet("010"))->setToolTip(resMachineSet("009"));
    TbrMain->AddButton(QStringLiteral("btnSep1"), korva::platform::KeyedToolbar::tbrSeparator);
    TbrMain->AddButton(QStringLiteral("Help"), 0, resMachineSet("012"))->setToolTip(resMachineSet("011"));
    TbrMain->AddButton(QStringLiteral("Exit"), 0, resMachineSet("014"))->setToolTip(resMachineSet("013"));
    // Save starts disabled. Typing, a picker or the layout editor enables it, and a successful
    // write disables it again.
    TbrMain->setButtonEnabled(QStringLiteral("Save"), false);
    connect(TbrMain, &korva::platform::KeyedToolbar::ButtonClick, this,
            [this](QAction* a) { TbrMain_ButtonClick(korva::platform::KeyedToolbar::keyOf(a)); });
    v->addWidget(TbrMain);
    auto* title = new QLabel(resMachineSet("001"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setToolTip(title->text());
    v->addWidget(title);

    auto* grid = new QGridLayout;
    // Builds one line of label, box and button and ties the box to one field of the record by a
    // member pointer. box is a reference to the dialog's own member, so the member is null until
    // its row has run. textChanged fires for typing and for setText alike, so the field follows
    // both; textEdited fires for typing alone, so filling the boxes on load leaves Save disabled.
    auto row = [&](int r, const char* key, QLineEdit*& box, QAbstractButton* button,
                   QString InterfaceConfig::*field) {
        auto* l = new QLabel(resMachineSet(key), this);
        l->setToolTip(l->text());
        box = new QLineEdit(this);
        grid->addWidget(l, r, 0);
        grid->addWidget(box, r, 1);
        grid->addWidget(button, r, 2);
        connect(box, &QLineEdit::textChanged, this,
                [this, field](const QString& text) { boxChanged(field, text); });
        // What the clerk types is a change to save, as much as what a picker puts there.
        connect(box, &QLineEdit::textEdited, this,
                [this] { TbrMain->setButtonEnabled(QStringLiteral("Save"), true); });
    };
    // The buttons must exist before the rows are built, because row() puts each one into the grid
    // at once.
    cmdKqszPath = new QToolButton(this);
    cmdKqjsPath = new QToolButton(this);
    cmdKqFileName = new QToolButton(this);
    cmdKqFileFormat = new QPushButton(QStringLiteral("..."), this);
    for (QToolButton* b : {cmdKqszPath, cmdKqjsPath, cmdKqFileName})
        b->setText(QStringLiteral("..."));
    row(0, "002", txtKqszPath, cmdKqszPath, &InterfaceConfig::KqszPath);
    row(1, "003", txtKqjsPath, cmdKqjsPath, &InterfaceConfig::KqjsPath);
    row(2, "004", txtKqFileName, cmdKqFileName, &InterfaceConfig::KqFileName);
    row(3, "005", txtKqFileFormat, cmdKqFileFormat, &InterfaceConfig::FileFormat);
    v->addLayout(grid);
    v->addStretch();
    connect(cmdKqszPath, &QToolButton::clicked, this, [this] { pick(txtKqszPath, true); });
    connect(cmdKqjsPath, &QToolButton::clicked, this, [this] { pick(txtKqjsPath, true); });
    connect(cmdKqFileName, &QToolButton::clicked, this, [this] { pick(txtKqFileName, false); });
    connect(cmdKqFileFormat, &QPushButton::clicked, this, &tbmMachineSet::editLayout);
    resize(560, 260);
    // The classic edition takes the values from the pickers and the layout editor alone, and
    // on a year carried forward only shows them.
    if (korva::platform::isClassic()) {
        // Set before the settings are loaded, since LoadInterfaceConfig reads it to decide whether
        // to show the first-setting message.
        m_yearLocked = host::ClassicShell::yearLocked();
        for (QLineEdit* box : {txtKqszPath, txtKqjsPath, txtKqFileName, txtKqFileFormat})
            box->setReadOnly(true);
        for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{cmdKqszPath, cmdKqjsPath, cmdKqFileName,
                                                                          cmdKqFileFormat})
            b->setEnabled(!m_yearLocked);
    }

    // Runs last: it fills the boxes made above, and their connections must already be in place.
    LoadInterfaceConfig();
    m_saved = true;
}

// Any status other than Ok gives a default record, so nothing of an earlier m_cfg survives a
// failed read. m_loading brackets the four setText calls, because each may call boxChanged, which
// would otherwise mark the record as changed.
void tbmMachineSet::LoadInterfaceConfig() {
    const ConfigFileRead r = ReadConfigFile(m_path);
    m_cfg = r.status == ConfigFileRead::Ok ? r.record : InterfaceConfig{};
    m_loading = true;
    txtKqszPath->setText(m_cfg.KqszPath);
    txtKqjsPath->setText(m_cfg.KqjsPath);
    txtKqFileName->setText(m_cfg.KqFileName);
    txtKqFileFormat->setText(m_cfg.FileFormat);
    m_loading = false;
    // A missing file gets the first-setting message, while an unreadable one, or one read without
    // any record, gets a different text. An Ok read with at least one record says nothing.
    if (r.status == ConfigFileRead::Missing) {
        if (!m_yearLocked) // no first setting in a year carried forward
            ShowInfo(resMachineSet("015") + QStringLiteral("\r\n") + resMachineSet("016"));
    } else if (r.status == ConfigFileRead::Unreadable || r.records == 0)
        ShowInfo(resMachineSet("017"));
}

// Stores the trimmed text, so blanks typed around a path stay visible in the box but do not reach
// the record.
void tbmMachineSet::boxChanged(QString InterfaceConfig::*field, const QString& text) {
    // The loaded texts are no change of the user's.
    if (!m_loading)
        m_saved = false;
    // Only the box's own field: while loading, the boxes not filled yet still hold nothing.
    m_cfg.*field = text.trimmed();
}

// Puts a chosen file into a box; an empty choice or a refused text leaves the box and the Save
// button as they were. program only widens the filter to all files; otherwise text files are
// offered first.
void tbmMachineSet::pick(QLineEdit* box, bool program) {
    const QString filter = program ? QStringLiteral("*") : QStringLiteral("*.txt;;*");
    const QString chosen =
        korva::platform::FileDialogService::getOpenFileName(this, windowTitle(), box->text().trimmed(), filter)
            .trimmed();
    if (chosen.isEmpty())
        return;
    // A double quote would end the value in the settings file.
    if (!IsStorableConfigText(chosen)) {
        ShowInfo(resMachineSet("022"));
        return;
    }
    // setText does not emit textEdited, so Save has to be enabled here. The setText below then
    // reaches boxChanged, which stores the path and clears m_saved; picking the path already shown
    // emits nothing and leaves m_saved alone.
    TbrMain->setButtonEnabled(QStringLiteral("Save"), true);
    box->setText(chosen);
}

// The editor works on copies of the layout and its flags. They go back into the record only when
// blnPressOk is set, so a cancelled edit changes none of them.
void tbmMachineSet::editLayout() {
    tbmFileFormatSet editor(this);
    editor.strFileFormat = txtKqFileFormat->text().trimmed();
    editor.blnDesEnd = m_cfg.DesEnd;
    editor.blnDesFirst = m_cfg.DesFirst;
    editor.blnFlag = m_cfg.Flag;
    editor.strFlag = m_cfg.FlagValue;
    editor.showEditor();
    TbrMain->setButtonEnabled(QStringLiteral("Save"), true);
    if (editor.blnPressOk) {
        // Cleared by hand because the flags and FlagValue have no box: a change in them alone
        // would never reach boxChanged.
        m_saved = false;
        m_cfg.DesEnd = editor.blnDesEnd;
        m_cfg.DesFirst = editor.blnDesFirst;
        m_cfg.Flag = editor.blnFlag;
        m_cfg.FlagValue = editor.strFlag.trimmed();
        txtKqFileFormat->setText(editor.strFileFormat.trimmed());
    }
    m_cfg.FileFormat = txtKqFileFormat->text().trimmed();
}

// Checks completeness, then the texts, then writes; the first failure shows its message and
// returns with m_saved and the Save button untouched. It does not check the right itself, so a
// caller has to do that first, as TbrMain_ButtonClick and mayClose do.
bool tbmMachineSet::SaveInterfaceConfig() {
    if (!ConfigIsComplete(m_cfg)) {
        ShowInfo(resMachineSet("020"));
        return false;
    }
    // pick tests only what a file dialog returned. Typed texts and the layout editor's values
    // arrive untested, so the whole record is tested here.
    for (const QString& v : {m_cfg.KqszPath, m_cfg.KqjsPath, m_cfg.KqFileName, m_cfg.FileFormat, m_cfg.FlagValue}) {
        if (!IsStorableConfigText(v)) {
            ShowInfo(resMachineSet("022"));
            return false;
        }
    }
    QString error;
    if (!WriteConfigFile(m_path, m_cfg, &error)) {
        ShowInfo(resMachineSet("021") + QStringLiteral("\r\n") + QDir::toNativeSeparators(m_path));
        return false;
    }
    m_saved = true;
    TbrMain->setButtonEnabled(QStringLiteral("Save"), false);
    return true;
}

// Keys are compared in lower case. The keyboard shortcuts come through here too, so a key press
// and a click take the same steps.
void tbmMachineSet::TbrMain_ButtonClick(const QString& key) {
    const QString k = key.toLower();
    if (k == QStringLiteral("save")) {
        if (!korva::host::CheckRight(kSaveRight, -1))
            return;
        SaveInterfaceConfig();
        // Follows the save whether or not it succeeded, so that the call with -1 is matched by
        // this one on both outcomes.
        korva::host::CheckRight(kSaveRight, 0);
    } else if (k == QStringLiteral("help")) {
        setFocus();
        korva::host::ShowHelpTopic(this, korva::host::state().helpFile, kMachineSetHelpContext);
    } else if (k == QStringLiteral("exit")) {
        close();
    }
}

void tbmMachineSet::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F6 && e->modifiers() == Qt::NoModifier) {
        // F6 obeys the button's state, so it does nothing while there is nothing to save.
        if (TbrMain->isButtonEnabled(QStringLiteral("Save")))
            TbrMain_ButtonClick(QStringLiteral("Save"));
        return;
    }
    if (e->key() == Qt::Key_F1) {
        TbrMain_ButtonClick(QStringLiteral("Help"));
        return;
    }
    if (e->key() == Qt::Key_F4 && e->modifiers() == Qt::ControlModifier) {
        close();
        return;
    }
    if (e->key() == Qt::Key_Escape)
        return; // closing goes through Exit and its question
    QDialog::keyPressEvent(e);
}

// Cancel keeps the screen open, Yes closes it only after a good save, and any other answer closes
// it and drops the changes.
bool tbmMachineSet::mayClose() {
    if (m_saved)
        return true;
    const int answer = korva::host::ShowMsg(resMachineSet("007"), 35, korva::host::AppTitle());
    if (answer == MsgCancel)
        return false;
    if (answer != MsgYes)
        return true;
    // Tested before the right is requested, and with a message of its own; SaveInterfaceConfig
    // would repeat the test with a different text.
    if (!ConfigIsComplete(m_cfg)) {
        ShowInfo(resMachineSet("008"));
        return false;
    }
    if (!korva::host::CheckRight(kSaveRight, -1))
        return false;
    // A failed write keeps the screen open: closing would lose the settings silently.
    const bool ok = SaveInterfaceConfig();
    korva::host::CheckRight(kSaveRight, 0);
    return ok;
}

// QDialog::closeEvent calls reject on a visible dialog, which leads on to done. m_closing is
// therefore set first, so that done does not ask the question a second time.
void tbmMachineSet::closeEvent(QCloseEvent* e) {
    if (m_closing || mayClose()) {
        m_closing = true;
        e->accept();
        QDialog::closeEvent(e);
    } else {
        e->ignore();
    }
}

// Catches the ways out that send no close event first, such as accept or reject. Returning without
// calling the base keeps the dialog open.
void tbmMachineSet::done(int r) {
    if (!m_closing && !mayClose())
        return;
    m_closing = true;
    QDialog::done(r);
}

} // namespace korva::timeclock
