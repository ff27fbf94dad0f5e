/*
 * Runs the swipe import as the operator sees it: it checks that there are persons to import for,
 * reads the stored settings, has them confirmed, runs the importer behind a wait window and turns
 * its outcome into messages. An early stop returns before ImportSwipeFile is called. A static
 * object at the end enters these functions in the host's hook table while the program or library
 * loads. The hooks share one long-lived confirmation dialog, whereas SubImport builds its own for
 * each run.
 */
#include "timeclock/SwipeImportRun.h"
#include "host/ClerkWrite.h"
#include "host/LibraryState.h"
#include "host/CommonChecks.h"
#include "host/Messages.h"
#include "host/clsProductFacade.h"
#include "platform/controls/WaitDialog.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "platform/services/Settings.h"
#include "timeclock/tbmMachineSet.h"
#include "timeclock/tbmMachineSetDes.h"
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

using korva::host::FormatResString;
using korva::host::GetResString;
using korva::host::ShowInfo;

namespace korva::timeclock {

namespace {
QString importText(const char* n) { return GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmDataImport.") + QLatin1String(n)); }

QString yesNo(bool v) { return v ? QStringLiteral("是") : QStringLiteral("否"); }

void fillDialog(tbmMachineSetDes& d, const InterfaceConfig& cfg) {
    d.strDesFirst = yesNo(cfg.DesFirst);
    d.strDesEnd = yesNo(cfg.DesEnd);
    d.strFileName = cfg.KqFileName;
    d.strFileFormat = cfg.FileFormat;
    d.strKqsz = cfg.KqszPath;
    d.strKqjs = cfg.KqjsPath;
    // The shared dialog may still hold 1 from its last showing, which would otherwise count as a
    // fresh consent.
    d.intReturn = 0;
    d.loadTexts();
}

// The texts of the last showing stay for a showing without texts (ShowModalDlg 1).
tbmMachineSetDes& confirmationDialog() {
    // QPointer turns null when the dialog is destroyed elsewhere, so the next call builds a new
    // one instead of using a dangling pointer.
    static QPointer<tbmMachineSetDes> d;
    if (!d)
        d = new tbmMachineSetDes;
    return *d;
}
} // namespace

QString TimeClockDataFolder() {
    // Without a login the folder is asked for with an empty account id.
    const auto* login = host::state().login;
    return korva::platform::Settings::dataFolder(login ? login->AccountId() : QString());
}

QString InterfaceConfigPath() { return ConfigFilePath(TimeClockDataFolder()); }

QString CardErrLogFolder() { return QDir(TimeClockDataFolder()).filePath(QStringLiteral("TM/CardErrLog")); }

bool ReadMachineConfig(const QString& path, InterfaceConfig& cfg) {
    // cfg serves as the start value and is overwritten only on success. A file without any record
    // counts as success and leaves cfg as it came in.
    const ConfigFileRead r = ReadConfigFile(path, cfg);
    if (r.status == ConfigFileRead::Missing) {
        ShowInfo(GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmTransCommonFunction.011")));
        return false;
    }
    if (r.status != ConfigFileRead::Ok) {
        ShowInfo(GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmTransCommonFunction.012")));
        return false;
    }
    cfg = r.record;
    return true;
}

bool ConfirmImport(QWidget* owner, const InterfaceConfig& cfg) {
    tbmMachineSetDes d(owner);
    fillDialog(d, cfg);
    korva::platform::DialogService::exec(d);
    // Closing the dialog in a way that does not set intReturn to 1 counts as a refusal, because
    // fillDialog set it to 0.
    return d.intReturn == 1;
}

ImportResult SubImport(QWidget* owner) {
    // The result for the early exits. Its outcome is Failed also when the operator merely declines
    // the confirmation, so a caller cannot tell the two apart.
    ImportResult none;
    none.outcome = ImportResult::Failed;
    korva::platform::Connection* conn = host::openSessionConnection();
    if (!conn)
        return none;
    const bool classic = korva::platform::isClassic();
    // Stays empty outside the classic edition, and the count then covers all persons who take part
    // in attendance.
    host::SqlCondition scope;
    try {
        // The classic edition counts only the persons of the operator's departments.
        if (classic)
            scope = host::GetDeptRightFilter(QStringLiteral("cDept_num"));
        QString sql = QStringLiteral("SELECT count(*) FROM hr_hi_person WHERE rCheckInFlag = 1 AND bTakeTm = 1");
        // The parentheses keep an OR inside the department filter from widening the whole WHERE
        // clause.
        if (!scope.text.isEmpty())
            sql += QStringLiteral(" AND (%1)").arg(scope.text);
        if (conn->scalar(sql, scope.params).toLongLong() == 0) {
            ShowInfo(importText("0001"));
            none.outcome = ImportResult::NoAttendancePersons;
            return none;
        }
    } catch (const korva::platform::DbError&) {
        ShowInfo(importText("0002"));
        return none;
    }
    InterfaceConfig cfg;
    // ReadMachineConfig has already told the operator what is wrong, so nothing more is shown
    // here.
    if (!ReadMachineConfig(InterfaceConfigPath(), cfg))
        return none;
    if (!ConfirmImport(owner, cfg))
        return none;

    ImportRequest req;
    req.connection = conn;
    req.config = cfg;
    req.classic = classic;
    // The same department filter that was used for the count goes on to the importer, so both work
    // from one set of persons.
    req.personScope = scope.text;
    req.personScopeParams = scope.params;
    // In the classic edition the log folder stays empty, in line with the early return after the
    // import that offers no log.
    if (!classic)
        req.logFolder = CardErrLogFolder();
    std::unique_ptr<korva::platform::WaitDialog> wait;
    // Widgets need a QApplication. Under a plain QCoreApplication wait stays null and the progress
    // callback does nothing.
    if (QApplication::instance() && qobject_cast<QApplication*>(QApplication::instance()))
        wait = std::make_unique<korva::platform::WaitDialog>(owner, importText("0004"));
    QElapsedTimer shown;
    shown.start();
    req.progress = [&](int percent) {
        // Limits updates to one per 200 ms. Of calls at 50, 150 and 210 ms only the third changes
        // the text, and the clock then starts again.
        if (!wait || shown.elapsed() < 200)
            return;
        shown.restart();
        wait->setText(FormatResString(QStringLiteral("ZN.HR.TM.KORVA.tbmDataImport.0023"), 1, QString::number(percent)));
        // Lets the wait window repaint during the import, but holds back mouse and key events so
        // that the operator cannot start something else in the middle of it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    ImportResult r;
    {
        // The inner block ends this object's life right after the import, before any message is
        // shown.
        const host::ClerkWait waiting(owner);
        r = ImportSwipeFile(req);
    }
    // The wait window goes before the message boxes below, so that it does not stay open beside
    // them.
    wait.reset();

    // Each outcome except Imported shows its message and returns, so the code after the switch
    // deals only with a finished import.
    switch (r.outcome) {
    case ImportResult::NoAttendancePersons:
        ShowInfo(importText("0001"));
        return r;
    case ImportResult::NoFileOrLayout:
        ShowInfo(importText("0003"));
        return r;
    case ImportResult::BadLayout:
        ShowInfo(importText("0018"));
        return r;
    case ImportResult::FileMissing:
        ShowInfo(importText("0024") + QStringLiteral("\r\n") + QDir::toNativeSeparators(cfg.KqFileName));
        return r;
    case ImportResult::FileUnreadable:
        ShowInfo(importText("0019") + QStringLiteral("\r\n") + QDir::toNativeSeparators(cfg.KqFileName));
        return r;
    case ImportResult::NotText:
        ShowInfo(importText("0020"));
        return r;
    case ImportResult::EmptyFile:
        ShowInfo(importText("0005"));
        return r;
    case ImportResult::NoData:
        ShowInfo(importText("0006"));
        return r;
    case ImportResult::Failed:
        // A busy result gets its own text, so the operator can tell it from a real failure.
        ShowInfo(r.busy ? platform::busyText() : importText("0009"));
        return r;
    case ImportResult::Imported:
        break;
    }
    // Everything below comes after the commit.
    if (r.sealed > 0)
        ShowInfo(importText("0007"));
    if (classic) {
        // Lines that yield no swipe are neither logged nor counted there.
        ShowInfo(importText("0008"));
        return r;
    }
    if (r.logFailed)
        ShowInfo(importText("0021") + QStringLiteral("\r\n") + QDir::toNativeSeparators(r.logPath));
    // The success message appears only when no line was rejected; otherwise the question about the
    // log takes its place.
    if (r.rejected() > 0) {
        const int answer =
            korva::host::ShowMsg(FormatResString(QStringLiteral("ZN.HR.TM.KORVA.tbmDataImport.0015"), 1,
                                                 QString::number(r.rejected())),
                                 36, GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmMachineSetDes.002")));
        if (answer == korva::platform::MsgYes)
            ShowImportErrorLog(r.logPath, owner);
    } else {
        ShowInfo(importText("0008"));
    }
    return r;
}

void ShowImportErrorLog(const QString& path, QWidget* owner) {
    // The dialog lives on the stack and owns the layout and the text box, so both go with it when
    // the function returns.
    QDialog view(owner);
    view.setObjectName(QStringLiteral("CardErrLogView"));
    view.setWindowTitle(importText("0022"));
    auto* v = new QVBoxLayout(&view);
    auto* text = new QPlainTextEdit(&view);
    text->setObjectName(QStringLiteral("txtLog"));
    text->setReadOnly(true);
    // Keeps each log line on one row, however long it is.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFile f(path);
    // If the file cannot be opened the window still appears, with an empty text.
    if (f.open(QIODevice::ReadOnly))
        text->setPlainText(DecodeClockText(f.readAll()));
    v->addWidget(text);
    view.resize(800, 500);
    korva::platform::DialogService::exec(view);
}

void ShowMachineSet(QWidget* owner) {
    // The screen gets the same path that SubImport reads its settings from.
    tbmMachineSet screen(InterfaceConfigPath(), owner);
    korva::platform::DialogService::exec(screen);
}

namespace {

// The facade's time-clock members reach this subsystem through the host's hook table.
struct RegisterMembers {
    // Runs during static initialization, before main or while a library loads, so it should do no
    // more than store the hooks. The work inside them waits until they are called.
    RegisterMembers() {
        auto& m = host::TimeClockMembers::instance();
        // Other subsystems hook flags of their own: pass those on, whichever registered first.
        m.showModalDlg = [previous = m.showModalDlg](short& flag) {
            // Flag 1 shows the shared dialog again without filling it, flag 3 opens the device
            // screen, and other values go to the hook that was registered before.
            if (flag == 1) {
                // Shown with whatever texts the last opener left.
                tbmMachineSetDes& d = confirmationDialog();
                d.intReturn = 0;
                d.loadTexts();
                korva::platform::DialogService::exec(d);
            } else if (flag == 3) {
                ShowMachineSet(nullptr);
            } else if (previous) {
                previous(flag);
            }
        };
        m.showMachineSetDesDlg = []() {
            InterfaceConfig cfg;
            if (!ReadMachineConfig(InterfaceConfigPath(), cfg))
                return false;
            // Filling the shared dialog here is what leaves the texts that a later showing with
            // flag 1 displays.
            tbmMachineSetDes& d = confirmationDialog();
            fillDialog(d, cfg);
            korva::platform::DialogService::exec(d);
            return d.intReturn == 1;
        };
        // The result is dropped, since SubImport reports to the operator itself.
        m.subImport = []() { SubImport(nullptr); };
    }
};
// Its construction is the registration. Nothing refers to it by name, so the hooks exist only if
// this object file is really linked in.
const RegisterMembers s_registerSwipeImportRun;

} // namespace

} // namespace korva::timeclock
