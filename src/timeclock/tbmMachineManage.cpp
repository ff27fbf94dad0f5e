/*
 * Keeps the list of registered time clocks. Rows come into the grid from the database or from a
 * search through the current type's driver, and go back through Save and Delete. The grid is the
 * working copy; setRows() and rows() convert between it and MachineRow lists, and a search changes
 * only the grid until SubSave() writes it. SubModify() opens the descriptions of marked rows and
 * swaps the Delete and Save buttons; SubSave() swaps them back after a reload. Without a
 * connection nothing is loaded, deleted or saved.
 */
#include "timeclock/tbmMachineManage.h"
#include "host/ClerkWrite.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "platform/controls/HostKeys.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/services/MessageBox.h"
#include "timeclock/DeviceTypeCatalogue.h"
#include "timeclock/MachineRegister.h"
#include <QApplication>
#include <QPointer>
#include <algorithm>
#include <QEvent>
#include <QFrame>
#include <QVBoxLayout>

using korva::host::ButtonDef;
using korva::host::GetResString;
using korva::host::ShowInfo;

namespace korva::timeclock {

namespace {

QString resMachineManage(const char* n) {
    return GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmMachineManage.") + QLatin1String(n));
}
const QString kFormName = QStringLiteral("tbmMachineManage");
const QString kOpenRight = QStringLiteral("TM010801");
const QString kMachineManageEditRight = QStringLiteral("TM010802");
constexpr int kHelpContext = 40000112;
const QColor kMachineManageLocked(232, 232, 232);
const QColor kWhite(255, 255, 255);
// Grid columns in the order of the cells array in setRows(); a column added here needs its cell
// there. ColHidden lies past the five shown columns and holds no text.
enum Col { ColMark, ColNo, ColDesc, ColCom, ColIp, ColHidden, ColCount };

ButtonDef machineButton(const char* key, const char* tip, const char* caption, const char* group, const char* portalKey) {
    ButtonDef d;
    d.key = QString::fromLatin1(key);
    d.toolTip = resMachineManage(tip);
    d.caption = resMachineManage(caption);
    d.portalGroup = QString::fromLatin1(group);
    d.portalKey = QString::fromLatin1(portalKey);
    return d;
}

// Static objects in one source file are initialised from top to bottom, so this has to stay below
// kFormName, which it uses.
const host::FormRegistrar registrarMachineManage(kFormName, QStringLiteral("考勤机管理"), [] { return new tbmMachineManage; });

} // namespace

tbmMachineManage::tbmMachineManage(QWidget* parent) : host::ListFormFrame(parent) {
    setObjectName(kFormName);
    auto sep = [](const char* k) { return ButtonDef::separatorKey(QString::fromLatin1(k)); };
    host::FrameSetup s;
    s.caption = resMachineManage("001");
    ButtonDef help = machineButton("Help", "015", "016", "iAssistant", "help");
    ButtonDef exit = machineButton("Exit", "017", "018", "", "");
    help.icon = 145;
    exit.icon = 146;
    s.buttons = {machineButton("Query", "007", "008", "ISEARCH", "query"),
                 machineButton("Modify", "009", "010", "IEDIT", "setting"),
                 machineButton("Delete", "011", "012", "IEDIT", "Delete"),
                 sep("btnSep1"),
                 machineButton("Save", "013", "014", "IEDIT", "save"),
                 sep("btnSep2"),
                 help,
                 exit};
    s.unloadRights = {kOpenRight};
    s.helpContextId = kHelpContext;
    s.enterToKeyMap = false;
    s.panes.leftWidth = 0;
    s.panes.leftMin = 0;
    s.panes.splitterMovable = false;
    s.panes.minWidth = 6000;
    s.panes.minHeight = 3000;
    LoadFrame(s);
    FraLeft()->hide();

    commands()
        .once(QStringLiteral("Query"), kMachineManageEditRight, [this] { subRegister(); })
        .once(QStringLiteral("Modify"), kMachineManageEditRight, [this] { SubModify(); })
        .once(QStringLiteral("Delete"), kMachineManageEditRight, [this] { SubDelete(); })
        .once(QStringLiteral("Save"), kMachineManageEditRight, [this] { SubSave(); })
        .add(QStringLiteral("Help"), [this] {
            setFocus();
            host::ShowHelpTopic(this, host::state().helpFile, kHelpContext);
        });

    SgrdMachine = new korva::platform::DravikGrid(FraContainer());
    SgrdMachine->setObjectName(QStringLiteral("SgrdMachine"));
    FraContainer()->layout()->addWidget(SgrdMachine);
    SgrdMachine->installEventFilter(this);
    // Only a click in the mark column of a data row counts, row 0 being the heading. It turns a
    // blank mark into "Y" and any other text into blank.
    connect(SgrdMachine, &korva::platform::DravikGrid::Click, this, [this] {
        const int r = SgrdMachine->Row(), c = SgrdMachine->Col();
        if (c != ColMark || r < 1 || r >= SgrdMachine->Rows())
            return;
        SgrdMachine->setTextMatrix(r, ColMark, SgrdMachine->TextMatrix(r, ColMark).trimmed().isEmpty()
                                                   ? QStringLiteral("Y")
                                                   : QString());
    });
    InitSgrdLst();
    resize(760, 460);
}

// Prefers the window the host has on record as open. Otherwise one hidden window is made on first
// use and kept; the QPointer becomes null if that window is deleted, and the next call then makes
// a new one.
tbmMachineManage& tbmMachineManage::instance() {
    if (auto* open = qobject_cast<tbmMachineManage*>(host::state().forms[kFormName].data()))
        return *open;
    static QPointer<tbmMachineManage> hidden;
    if (!hidden)
        hidden = new tbmMachineManage;
    return *hidden;
}

void tbmMachineManage::InitSgrdLst() {
    SgrdMachine->setCols(ColCount);
    SgrdMachine->setFixedRows(1);
    SgrdMachine->setFixedCols(0);
    SgrdMachine->setRows(1);
    const char* heads[] = {"002", "003", "004", "005", "006"};
    for (int c = 0; c < 5; ++c)
        SgrdMachine->setTextMatrix(0, c, resMachineManage(heads[c]));
    SgrdMachine->setTextMatrix(0, ColHidden, QString());
    SgrdMachine->setColWidth(ColHidden, 0);
    SgrdMachine->setColMaxLength(ColDesc, 200);
    // The grey is also the grid's lock colour: setRows() paints the five shown columns with it,
    // and SubModify() paints a description white to open it.
    SgrdMachine->setLockBackColor(kMachineManageLocked);
    SgrdMachine->setEditable(true);
    OnFormResize();
    LoadMachines();
}

bool tbmMachineManage::eventFilter(QObject* watched, QEvent* event) {
    // The columns share the grid's own width, known only once the grid has been laid out.
    if (watched == SgrdMachine && event->type() == QEvent::Resize)
        OnFormResize();
    return host::ListFormFrame::eventFilter(watched, event);
}

// Widths count 15 twips to the pixel: a grid 600 pixels wide gives 600 * 15 / 5 - 20 = 1780 for
// each shown column. Below 7 pixels the result would be negative and becomes 0.
void tbmMachineManage::OnFormResize() {
    // The constructor creates the grid after LoadFrame(), so a resize before that has nothing to
    // size.
    if (!SgrdMachine)
        return;
    // Five equal columns in twips, the last one hidden.
    const int w = std::max(0, SgrdMachine->width() * 15 / 5 - 20);
    for (int c = 0; c < 5; ++c)
        SgrdMachine->setColWidth(c, w);
    SgrdMachine->setColWidth(ColHidden, 0);
}

// Replaces the grid's contents; list index i lands in grid row i + 1, below the heading. Locking
// the shown columns again ends any editing that SubModify() had opened.
void tbmMachineManage::setRows(const std::vector<MachineRow>& rows) {
    SgrdMachine->setRedraw(false);
    SgrdMachine->setRows(1 + static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        const MachineRow& m = rows[i];
        const QString cells[] = {m.mark, m.imachineno, m.vDescription, m.iCom, m.vLinkType, QString()};
        for (int c = 0; c < ColCount; ++c)
            SgrdMachine->setTextMatrix(r, c, cells[c]);
    }
    for (int c = 0; c < 5; ++c)
        LockGridColumn(c, 1);
    SgrdMachine->setRedraw(true);
}

void tbmMachineManage::LockGridColumn(int col, int firstRow) {
    if (col < 0)
        return;
    for (int r = firstRow; r < SgrdMachine->Rows(); ++r)
        SgrdMachine->setCellBackColor(r, col, kMachineManageLocked);
}

std::vector<MachineRow> tbmMachineManage::rows() const {
    std::vector<MachineRow> out;
    for (int r = 1; r < SgrdMachine->Rows(); ++r)
        out.push_back({SgrdMachine->TextMatrix(r, ColMark), SgrdMachine->TextMatrix(r, ColNo),
                       SgrdMachine->TextMatrix(r, ColDesc), SgrdMachine->TextMatrix(r, ColCom),
                       SgrdMachine->TextMatrix(r, ColIp)});
    return out;
}

void tbmMachineManage::LoadMachines() {
    if (!host::state().connection) {
        setRows({});
        return;
    }
    setRows(ReadMachineRows(*host::state().connection));
}

// Searches for devices and adds the new ones to the grid. The dialog can change the current type
// in the catalogue file, so the driver id is taken from a reading before it and another after it.
void tbmMachineManage::subRegister() {
    const QString path = MachineXmlPath();
    const DeviceTypeCatalogue before = DeviceTypeCatalogue::read(path);
    if (before.status != DeviceTypeCatalogue::Ok) {
        ShowInfo(resMachineManage("020"));
        return;
    }
    // Cleared so that a cancel can be noticed: the dialog fills range only on OK, and if both
    // start values are still empty afterwards, no search is run.
    range.iFromCom = 0;
    range.strFromIP.clear();
    {
        tbmMachineRange dialog(path, range, this);
        korva::platform::DialogService::exec(dialog);
    }
    const QString progIdAfter = DeviceTypeCatalogue::read(path).currentProgId();
    if (range.strFromIP.isEmpty() && range.iFromCom == 0)
        return;
    auto driver = CreateDriver(progIdAfter);
    if (!driver) {
        ShowInfo(resMachineManage("019"));
        return;
    }
    std::vector<korva::platform::DeviceRecord> found;
    QString errText;
    const bool ok = driver->SearchDevices(found, range.blnCom, range.iFromCom, range.iEndCom, range.strFromIP,
                                          range.strEndIP, range.iFromNO, range.iEndNO, errText);
    // A failure without text goes on with whatever was found; only one that brings a message stops
    // here.
    if (!ok && !errText.trimmed().isEmpty()) {
        ShowInfo(errText);
        return;
    }
    const host::ClerkWait waiting(this);
    // Devices of another driver are another kind of device: the list starts afresh.
    std::vector<MachineRow> list =
        progIdAfter.trimmed() != before.currentProgId().trimmed() ? std::vector<MachineRow>{} : rows();
    AddUnlistedMachines(list, found);
    // Marks and edited descriptions of the listed rows stay as they are.
    setRows(list);
}

void tbmMachineManage::setDeleteSave(bool deleteOn, bool saveOn) {
    TbrMain()->setButtonEnabled(QStringLiteral("Delete"), deleteOn);
    TbrMain()->setButtonEnabled(QStringLiteral("Save"), saveOn);
    RefreshEnable();
}

// Returns true when there was nothing to edit and false once editing is open. With three clocks
// and a mark on the second, only the description in grid row 2 is opened, and Save replaces
// Delete.
bool tbmMachineManage::SubModify() {
    if (SgrdMachine->Rows() <= 1)
        return true;
    int marked = 0;
    for (int r = 1; r < SgrdMachine->Rows(); ++r) {
        if (SgrdMachine->TextMatrix(r, ColMark).trimmed().isEmpty())
            continue;
        SgrdMachine->setCellBackColor(r, ColDesc, kWhite);
        ++marked;
    }
    if (marked == 0)
        return true;
    setDeleteSave(false, true);
    return false;
}

// Deletes the marked rows in the database, then reloads the grid from it. With no mark or no
// connection it ends quietly, and after a failure the grid keeps its rows and marks.
void tbmMachineManage::SubDelete() {
    const std::vector<MachineRow> list = rows();
    if (std::none_of(list.begin(), list.end(), [](const MachineRow& r) { return r.marked(); }))
        return;
    if (!host::state().connection)
        return;
    const RegisterWrite w = DeleteMarkedMachines(*host::state().connection, list);
    // badRow counts from 0 and is negative when no row is to blame; the message counts from 1, so
    // 2 is shown as 3.
    if (w.badRow >= 0) {
        ShowInfo(host::FormatResString(QStringLiteral("ZN.HR.TM.KORVA.tbmMachineManage.024"), 1,
                                       QString::number(w.badRow + 1)));
        return;
    }
    if (!w.ok) {
        ShowInfo(resMachineManage("023"));
        return;
    }
    LoadMachines();
}

// Passes on all rows, marked or not. A failure returns before the reload, so typed descriptions
// stay in the grid and Save stays on for another try.
void tbmMachineManage::SubSave() {
    // Closes the cell editor first, so that a description still being typed is in the grid when
    // rows() reads it.
    SgrdMachine->EndEdit();
    if (!host::state().connection)
        return;
    const RegisterWrite w = SaveMachineRows(*host::state().connection, rows());
    if (w.badRow >= 0) {
        ShowInfo(host::FormatResString(QStringLiteral("ZN.HR.TM.KORVA.tbmMachineManage.024"), 1,
                                       QString::number(w.badRow + 1)));
        return;
    }
    if (!w.ok) {
        ShowInfo(resMachineManage("022"));
        return;
    }
    LoadMachines();
    setDeleteSave(true, false);
}

void tbmMachineManage::HookKeyDown(int& keyCode, int shift) {
    // Only F6, F1 and Ctrl+F4 mean something here.
    if (keyCode == platform::HostKey::F6 && shift == 0) {
        // The key does not go through the button, so the button's state is tested here; F6 is used
        // up even when Save is off.
        if (TbrMain()->isButtonEnabled(QStringLiteral("Save")))
            DoToolbarCommand(QStringLiteral("Save"));
        keyCode = 0;
        return;
    }
    if (keyCode == platform::HostKey::F1) {
        DoToolbarCommand(QStringLiteral("Help"));
        keyCode = 0;
        return;
    }
    if (keyCode == platform::HostKey::F4 && (shift & platform::HostKey::CtrlMask))
        host::ListFormFrame::HookKeyDown(keyCode, shift);
}

} // namespace korva::timeclock
