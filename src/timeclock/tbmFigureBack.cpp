/*
 * Lists the known devices in a grid, lets the clerk mark some of them and runs one operation on
 * those, chosen by iGetState: restoring or backing up fingerprints, downloading swipes or writing
 * cards. Texts and rows are loaded afresh on every showing, so the opener sets iGetState
 * beforehand. The persons come from the persons member or, for fingerprints with IsNew set, from
 * the keys in dct. A run leaves its report and error text in members, which are shown after the
 * dialog has been accepted.
 */
#include "timeclock/tbmFigureBack.h"
#include "host/ClerkWrite.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/WaitDialog.h"
#include "platform/data/DbError.h"
#include "timeclock/DeviceTypeCatalogue.h"
#include "timeclock/SwipeImportRun.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using korva::host::GetResString;
using korva::host::ShowInfo;

namespace korva::timeclock {

namespace {
QString resFigureBack(const char* n) { return GetResString(QStringLiteral("ZN.HR.TM.KORVA.frmFigureBack.") + QLatin1String(n)); }
const QColor kLocked(232, 232, 232);
} // namespace

tbmFigureBack::tbmFigureBack(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tbmFigureBack"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    v->addWidget(Label1);
    SgrdMachine = new korva::platform::DravikGrid(this);
    SgrdMachine->setObjectName(QStringLiteral("SgrdMachine"));
    SgrdMachine->setEditable(false);
    v->addWidget(SgrdMachine);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdBack = new QPushButton(this);
    Command1 = new QPushButton(this);
    cmdBack->setDefault(true);
    buttons->addWidget(cmdBack);
    buttons->addWidget(Command1);
    v->addLayout(buttons);
    connect(cmdBack, &QPushButton::clicked, this, &tbmFigureBack::cmdBack_Click);
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);
    // Column 0 carries the mark, "Y" or blank, and run() takes a row with any non-blank text there
    // as chosen. The grid itself is not editable, so marks are toggled here; clicks on the heading
    // row or another column change nothing.
    connect(SgrdMachine, &korva::platform::DravikGrid::Click, this, [this] {
        const int r = SgrdMachine->Row();
        if (SgrdMachine->Col() != 0 || r < 1 || r >= SgrdMachine->Rows())
            return;
        SgrdMachine->setTextMatrix(r, 0, SgrdMachine->TextMatrix(r, 0).trimmed().isEmpty() ? QStringLiteral("Y")
                                                                                            : QString());
    });
    resize(560, 320);
    loadDevices();
}

// Every caller gets the same dialog, so members set for one use are still there at the next. It
// has no parent to delete it; should it be deleted elsewhere, the QPointer turns null and the next
// call creates a new one.
tbmFigureBack& tbmFigureBack::shared() {
    static QPointer<tbmFigureBack> d;
    if (!d)
        d = new tbmFigureBack;
    return *d;
}

// Loading before the base class handles the event brings texts and rows in line with the current
// iGetState. It also drops the marks of an earlier showing, because column 0 is rewritten blank.
void tbmFigureBack::showEvent(QShowEvent* e) {
    loadDevices();
    QDialog::showEvent(e);
}

void tbmFigureBack::loadDevices() {
    setWindowTitle(resFigureBack("001"));
    cmdBack->setText(resFigureBack("003"));
    cmdBack->setToolTip(resFigureBack("003"));
    Command1->setText(resFigureBack("002"));
    Command1->setToolTip(resFigureBack("002"));
    // The hint belongs to the two fingerprint states. In other states the label still receives a
    // text but stays hidden.
    Label1->setVisible(iGetState == 1 || iGetState == 2);
    Label1->setText(iGetState == 1 ? resFigureBack("005") : resFigureBack("004"));
    Label1->setToolTip(Label1->text());

    std::vector<MachineRow> rows;
    // Without a connection the grid keeps just its heading row, so nothing can be marked and run()
    // stops at its message for an empty choice.
    if (host::state().connection)
        rows = ReadMachineRows(*host::state().connection);
    SgrdMachine->setCols(5);
    SgrdMachine->setFixedRows(1);
    SgrdMachine->setFixedCols(0);
    SgrdMachine->setRows(1 + static_cast<int>(rows.size()));
    const char* heads[] = {"006", "007", "008", "009", "010"};
    for (int c = 0; c < 5; ++c)
        SgrdMachine->setTextMatrix(0, c, resFigureBack(heads[c]));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        // The order of these cells is a contract with run(), which reads the five columns back to
        // build the device address. A moved column has to move in both places. Data row i lands in
        // grid row i + 1, below the heading.
        const QString cells[] = {QString(), rows[i].imachineno, rows[i].vDescription, rows[i].iCom, rows[i].vLinkType};
        for (int c = 0; c < 5; ++c) {
            SgrdMachine->setTextMatrix(r, c, cells[c]);
            SgrdMachine->setCellBackColor(r, c, kLocked);
        }
    }
    const int twips[] = {600, 1100, 2600, 900, 2400};
    for (int c = 0; c < 5; ++c)
        SgrdMachine->setColWidth(c, twips[c]);
}

// Results of the previous run are cleared first because the dialog is reused. When run() answers
// false the dialog stays open with its marks; otherwise it closes, even after errors, and the
// messages follow. Only the swipe download fills m_report, so the notice about kept devices can
// appear for that state alone.
void tbmFigureBack::cmdBack_Click() {
    m_errText.clear();
    m_report = {};
    if (!run())
        return;
    accept();
    if (!m_report.keptDevices.isEmpty())
        ShowInfo(host::FormatResString(QStringLiteral("ZN.HR.TM.KORVA.frmFigureBack.024"), 2,
                                       m_report.keptDevices.join(QLatin1Char(',')),
                                       QString::number(m_report.rejected)));
    if (!m_errText.trimmed().isEmpty())
        ShowInfo(m_errText);
}

// Answers false when a check stopped the run before any operation began and the clerk can correct
// the choice, true when the dialog should close.
bool tbmFigureBack::run() {
    std::vector<korva::platform::DeviceAddress> devices;
    for (int r = 1; r < SgrdMachine->Rows(); ++r) {
        if (SgrdMachine->TextMatrix(r, 0).trimmed().isEmpty())
            continue;
        const auto a = DeviceAddressOf({SgrdMachine->TextMatrix(r, 0), SgrdMachine->TextMatrix(r, 1),
                                        SgrdMachine->TextMatrix(r, 2), SgrdMachine->TextMatrix(r, 3),
                                        SgrdMachine->TextMatrix(r, 4)});
        // One marked row without a usable address stops the whole run, even if the other marked
        // devices are fine.
        if (!a) {
            ShowInfo(resFigureBack("026"));
            return false;
        }
        devices.push_back(*a);
    }
    if (devices.empty()) {
        ShowInfo(resFigureBack("011"));
        return false;
    }
    // driver.driver is dereferenced further down, after both failing statuses have returned; a
    // further failing status would need its own return here.
    DriverLookup driver = CreateCurrentDriver(MachineXmlPath());
    if (driver.status == DriverLookup::NoDriver) {
        ShowInfo(resFigureBack("013"));
        return false;
    }
    if (driver.status == DriverLookup::NotRegistered) {
        ShowInfo(resFigureBack("012"));
        return false;
    }
    auto* conn = host::state().connection.get();
    if (!conn)
        return true;
    DeviceOperations ops(*conn, *driver.driver, devices);
    // IsNew counts only for the fingerprint states; writing cards uses persons whatever its value.
    const bool fromKeys = IsNew && (iGetState == 1 || iGetState == 2);
    std::vector<DevicePerson> chosen = persons;
    if (fromKeys) {
        try {
            chosen = PersonsFromKeys(*conn, dct);
        } catch (const korva::platform::DbError&) {
            // When the keys cannot be resolved the dialog still closes, and the keys are dropped
            // so that they do not carry over into the next use.
            ShowInfo(iGetState == 2 ? resFigureBack("014") : resFigureBack("015"));
            dct.clear();
            return true;
        }
    }
    switch (iGetState) {
    case 1:
        ops.RestoreFingerprints(chosen);
        break;
    case 2:
        // With persons taken from keys an empty function is passed in place of backupShown, so the
        // opener's callback is not handed over.
        ops.BackupFingerprints(chosen, fromKeys ? std::function<void(int, const QString&)>() : backupShown);
        break;
    case 3: {
        // The clerk sees which device is read or stored and how far the run got.
        korva::platform::WaitDialog wait(this, resFigureBack("029"));
        QElapsedTimer shown;
        QString lastStep;
        auto waiting = std::make_unique<host::ClerkWait>(this);
        m_report = ops.DownloadSwipes(CardErrLogFolder(), {}, [&](const QString& step, double done) {
            // Limits repainting: a report with the same step text within 100 ms of the last one
            // shown is skipped, while a new step or a finished run gets through. Reports of one
            // step at 0, 40 and 120 ms show the first and the third.
            if (step == lastStep && shown.isValid() && shown.elapsed() < 100 && done < 1.0)
                return;
            shown.start();
            // A report without a step text moves the bar on under the last step named.
            if (!step.isEmpty())
                lastStep = step;
            wait.setProgress(lastStep, done);
        });
        waiting.reset();
        break;
    }
    case 4:
        ops.WriteCardsToDevices(chosen);
        break;
    default:
        break;
    }
    // ops ends with this call, so its error text is copied out for cmdBack_Click() to show.
    m_errText = ops.errText();
    // The host tool's list is used once.
    if (fromKeys)
        dct.clear();
    return true;
}

} // namespace korva::timeclock
