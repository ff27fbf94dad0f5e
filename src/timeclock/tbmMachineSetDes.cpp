/*
 * Shows the import settings read-only and lets the user confirm the import, cancel, or start one
 * of two outside programs. The public strings are filled first; exec then resets intReturn, copies
 * the strings into the controls and runs the modal loop. The import and cancel buttons set
 * intReturn and end the loop, while starting a program leaves the dialog open.
 */
#include "timeclock/tbmMachineSetDes.h"
#include "host/Messages.h"
#include "platform/services/ProgramLauncher.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using korva::host::GetResString;

namespace korva::timeclock {

namespace {
QString resMachineSetDes(const char* n) { return GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmMachineSetDes.") + QLatin1String(n)); }

QLabel* label(const char* key, QWidget* parent) {
    auto* l = new QLabel(resMachineSetDes(key), parent);
    l->setToolTip(l->text());
    return l;
}

QPushButton* desButton(const char* key, const char* name, QWidget* parent) {
    auto* b = new QPushButton(resMachineSetDes(key), parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(b->text());
    return b;
}
} // namespace

tbmMachineSetDes::tbmMachineSetDes(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tbmMachineSetDes"));
    setWindowTitle(resMachineSetDes("011"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    v->addWidget(label("008", this));
    auto* row = new QHBoxLayout;
    row->addWidget(label("005", this));
    lblDesFirst = new QLabel(this);
    row->addWidget(lblDesFirst);
    row->addWidget(label("007", this));
    lblDesEnd = new QLabel(this);
    row->addWidget(lblDesEnd);
    row->addStretch();
    v->addLayout(row);
    v->addWidget(label("010", this));
    txtFileName = new QPlainTextEdit(this);
    txtFileName->setReadOnly(true);
    txtFileName->setMaximumHeight(60);
    v->addWidget(txtFileName);
    v->addWidget(label("006", this));
    txtFileFormat = new QPlainTextEdit(this);
    txtFileFormat->setReadOnly(true);
    txtFileFormat->setMaximumHeight(60);
    v->addWidget(txtFileFormat);
    QLabel* note = label("009", this);
    note->setWordWrap(true);
    v->addWidget(note);
    auto* buttons = new QHBoxLayout;
    cmdExecuteKqjs = desButton("001", "cmdExecuteKqjs", this);
    cmdExecuteKqsz = desButton("004", "cmdExecuteKqsz", this);
    cmdOk = desButton("002", "cmdOk", this);
    cmdCancel = desButton("003", "cmdCancel", this);
    buttons->addStretch();
    for (QPushButton* b : {cmdExecuteKqjs, cmdExecuteKqsz, cmdOk, cmdCancel})
        buttons->addWidget(b);
    v->addLayout(buttons);
    // Enter presses the focused button (a program button starts its program); elsewhere it imports.
    cmdOk->setDefault(true);
    // The filter sees Enter before the text boxes do, which lets Enter import from there as well.
    txtFileName->installEventFilter(this);
    txtFileFormat->installEventFilter(this);

    // intReturn is set before accept, because accept ends the loop in exec and the opener reads
    // the value next.
    connect(cmdOk, &QPushButton::clicked, this, [this] {
        intReturn = 1;
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        intReturn = 0;
        reject();
    });
    // The lambdas read the command strings at the time of the click, so values assigned after
    // construction are the ones used.
    connect(cmdExecuteKqjs, &QPushButton::clicked, this, [this] { startProgram(strKqjs); });
    connect(cmdExecuteKqsz, &QPushButton::clicked, this, [this] { startProgram(strKqsz); });
}

// The full-width comma separates the first text from the label that follows it in the same row.
void tbmMachineSetDes::loadTexts() {
    lblDesFirst->setText(strDesFirst.trimmed() + QStringLiteral("，"));
    lblDesEnd->setText(strDesEnd.trimmed());
    txtFileName->setPlainText(strFileName.trimmed());
    txtFileFormat->setPlainText(strFileFormat.trimmed());
}

// Resetting intReturn first means that closing by the title bar or Escape, which bypasses both
// buttons, still yields 0, even if an earlier showing ended with 1.
int tbmMachineSetDes::exec() {
    intReturn = 0;
    loadTexts();
    cmdOk->setFocus();
    return QDialog::exec();
}

// Takes both the main Return key and the keypad's Enter. Returning true consumes the key, so the
// box does not handle it as well; other events go on to the base class.
bool tbmMachineSetDes::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdOk->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// An empty command line is passed over without a message; a failed start is reported and the
// dialog stays open.
void tbmMachineSetDes::startProgram(const QString& commandLine) {
    if (commandLine.isEmpty())
        return;
    if (!korva::platform::ProgramLauncher::instance().startDetached(commandLine.trimmed()))
        korva::host::ShowInfo(resMachineSetDes("012"));
}

} // namespace korva::timeclock
