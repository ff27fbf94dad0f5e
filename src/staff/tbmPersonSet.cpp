/*
 * Shows a department tree beside a paged grid of attendance persons and edits their attendance
 * flag, card, rule and team. A tree click, the checkbox or a query loads m_list; FillPersonGrid
 * copies its current page into the grid, and cell edits, list picks and batch changes go into
 * m_list as pending edits until SavePersons or CancelPersonEdits settles them. blnModified locks
 * paging and selection meanwhile, m_editing marks cell editing and blnAllSelected a fully selected
 * page. Code that loads another list asks askPending first, and the flags must be set before
 * UpdatePersonPageButtons, which derives the button states from them.
 */
#include "tbmPersonSet.h"
#include "host/ClerkWrite.h"
#include "PersonDialogs.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PageBar.h"
#include "host/Paging.h"
#include "host/Rights.h"
#include "host/TbmCommon.h"
#include "host/TbmCommonWidgets.h"
#include "host/clsProductFacade.h"
#include "host/tbmPrint.h"
#include "timeclock/DeviceTypeCatalogue.h"
#include "timeclock/tbmFigureBack.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/IFindPos.h"
#include "platform/controls/InputLimits.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include "platform/controls/RefList.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/services/MessageBox.h"
#include "platform/services/Edition.h"
#include "platform/services/ScrivanePrint.h"
#include "platform/services/clsPublicFunctions.h"
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

using korva::host::ButtonDef;
using korva::host::ShowInfo;
using korva::platform::DbError;

namespace korva::staff {

namespace {

// These constants are built in the order written, and the registrar below uses kTitle while it is
// itself being built, so kTitle has to stay above it.
const QString kTitle = QStringLiteral("考勤人员");
const QString kPendingQuestion = QStringLiteral("人员信息有修改，保存请按“确定”，放弃请按“取消”");
// Order matters: a header's position is its Col value and also its position in the list
// personCells returns. A new column has to be added at the same place in all three.
const QStringList kHeaders{QStringLiteral("人员编号"), QStringLiteral("人员姓名"), QStringLiteral("所属部门"),
                           QStringLiteral("是否考勤"), QStringLiteral("考勤卡号"), QStringLiteral("考勤规则"),
                           QStringLiteral("所属班组"), QStringLiteral("备份信息"), QStringLiteral("人员类别"),
                           QStringLiteral("离职日期"), QStringLiteral("到职日期")};
// ColTake to ColTeam (3 to 6) is the block edited here. The colouring code tests it as a range, so
// the editable columns have to stay next to each other.
enum Col { ColNum, ColName, ColDept, ColTake, ColCard, ColRule, ColTeam, ColBackup, ColType, ColLeave, ColEnter };
// The key under which this screen's page size is loaded at opening and saved again by
// CmdPage_Click.
const QString kPageKey = QStringLiteral("TM0107");

// Registers the screen by name while the program's statics are built; each call of the factory
// creates a new form.
const host::FormRegistrar registrar(QStringLiteral("tbmPersonSet"), kTitle, [] { return new tbmPersonSet; });

constexpr auto button = &ButtonDef::of;

// A NULL date gives an empty cell, so the conversion is not tried on it.
QString dateText(const QVariant& v) {
    return v.isNull() ? QString() : host::FormatDateText(platform::dateFromDb(v));
}

// A person's row as the grid shows it, column by column.
QStringList personCells(const PersonRow& p) {
    // NULL has to be tested first, because toInt() turns it into 0 and the person would then show
    // as having a fingerprint. So NULL shows nothing, 10 shows 密码 and another number, say 3, shows
    // 指纹.
    const QString backup = p.ifingerprintno.isNull()        ? QString()
                           : p.ifingerprintno.toInt() == 10 ? QStringLiteral("密码")
                                                            : QStringLiteral("指纹");
    // The cells stand in Col order. A NULL attendance flag stays blank, apart from 否, which stands
    // for a stored value other than 1.
    return {p.cPsn_Num,
            p.cPsn_Name,
            p.cDepName,
            p.bTakeTm.isNull() ? QString() : host::BoolToYesNo(p.bTakeTm.toInt() == 1),
            p.vCardNo,
            p.vRuleName,
            p.vDutyName,
            backup,
            p.vdescription,
            dateText(p.dLeaveDate),
            dateText(p.dEnterUnitDate)};
}

// The card dialog for persons handed in by another program.
struct FacadeHook {
    // Runs once while statics are built and puts two callbacks into the shared time clock members,
    // so that other code can open the card dialog without knowing this form. Both dialogs work on
    // the session's connection and have no parent window.
    FacadeHook() {
        host::TimeClockMembers::instance().showPersonDlg = [](QStringList& rows) {
            if (rows.isEmpty()) {
                ShowInfo(QStringLiteral("您没有选择人员，请选择！"));
                return;
            }
            tbmPersonCardSet dialog(nullptr, host::sessionConnection());
            dialog.setPersons(rows);
            platform::DialogService::exec(dialog);
        };
        // Flag 4 is the card dialog on its own, with no persons handed in; other flags go on.
        auto& members = host::TimeClockMembers::instance();
        // The handler already installed is copied into the lambda before the new one replaces it,
        // which makes a chain: flag 4 is answered here and another flag is handed to the earlier
        // handler, if there was one. Without the copy those flags would be lost.
        members.showModalDlg = [previous = members.showModalDlg](short& flag) {
            if (flag == 4) {
                tbmPersonCardSet dialog(nullptr, host::sessionConnection());
                dialog.setPersons({});
                platform::DialogService::exec(dialog);
            } else if (previous) {
                previous(flag);
            }
        };
    }
} facadeHook;

} // namespace

// The order of the steps counts. The controls exist before LoadFrame, the stored page size is set
// before a list can be read with it, and the paging line is filled last, from a list that is still
// empty.
tbmPersonSet::tbmPersonSet(QWidget* parent) : host::ListFormFrame(parent), m_list(host::sessionConnection()) {
    setObjectName(QStringLiteral("tbmPersonSet"));
    buildControls();
    setPrnControl(new platform::ScrivanePrint(this));

    host::FrameSetup s;
    s.caption = kTitle;
    auto sep = [](const char* k) { return ButtonDef::separatorKey(QString::fromLatin1(k)); };
    s.buttons = {button("Print", "打印", "打印 Ctrl+P", "ifile", "print"),
                 button("Preview", "预览", "打印预览 Ctrl+R", "ifile", "print preview"),
                 button("Output", "输出", "输出 F9", "ifile", "Output"),
                 sep("BtnSep1"),
                 button("Save", "保存", "保存 F6", "IEDIT", "save"),
                 button("Cancel", "放弃", "放弃 Ctrl+G", "IEDIT", "Cancel"),
                 sep("BtnSep2"),
                 button("ModifyAll", "批改", "批改 Ctrl+B", "iBatchDeal", "batch dispose"),
                 button("Modify", "修改", "修改 F8", "IEDIT", "modify"),
                 button("CardSet", "卡号", "分配卡号", "IDEAL", "person"),
                 sep("BtnSep3"),
                 button("SelAll", "全选", "全选 Ctrl+A", "iSelect", "Select all"),
                 button("CancellAll", "全消", "取消全选 Ctrl+Q", "iSelect", "Select none"),
                 sep("BtnSep4"),
                 button("Backup", "备份", "备份指纹", "IDEAL", "copy"),
                 button("ReWrite", "复制", "复制指纹", "IDEAL", "paste"),
                 button("WriteCard", "写卡", "写卡", "IDEAL", "Output"),
                 sep("btnSep5"),
                 button("First", "首页", "首页 Alt+PageUp", "ISEARCH", "first page"),
                 button("Previous", "上页", "上页 PageUp", "ISEARCH", "previous page"),
                 button("Next", "下页", "下页 PageDown", "ISEARCH", "next page"),
                 button("Last", "末页", "末页 Alt+PageDown", "ISEARCH", "last page"),
                 sep("BtnSep6"),
                 button("Query", "查询", "查询 F3", "ISEARCH", "query"),
                 button("Locate", "定位", "定位 Ctrl+F3", "ISEARCH", "location"),
                 sep("BtnSep7"),
                 button("Refresh", "刷新", "刷新 Ctrl+F5", "iAssistant", "refresh"),
                 ButtonDef::standard(QStringLiteral("Help"))};
    // These buttons start disabled because no list is loaded yet. afterLoad enables those that
    // need rows, UpdatePersonPageButtons the page buttons, and Save and Cancel wait for an edit.
    s.disabledButtons = {QStringLiteral("Save"),    QStringLiteral("Cancel"),     QStringLiteral("ModifyAll"),
                         QStringLiteral("Modify"),  QStringLiteral("CardSet"),    QStringLiteral("CancellAll"),
                         QStringLiteral("First"),   QStringLiteral("Previous"),   QStringLiteral("Next"),
                         QStringLiteral("Last"),    QStringLiteral("Locate"),     QStringLiteral("Refresh")};
    s.unloadRights = {QStringLiteral("TM010701"), QStringLiteral("TM010702"), QStringLiteral("TM010703")};
    s.askSaveOnUnload = true;
    s.panes.leftWidth = 3000;
    s.panes.leftMin = 2000;
    LoadFrame(s);
    setupCommands();

    ShowDeviceButtons();
    TvwDept->setImageList(ImgManage());
    m_list.setPageSize(host::LoadPageSize(kPageKey));
    InitPersonGridHeader();
    InitPersonDeptTree();
    UpdatePersonPageButtons();
    host::CenterForm(this);
}

tbmPersonSet::~tbmPersonSet() = default;

// Replaces the print control the commands use. With a null one, Print, Preview and Output do
// nothing.
void tbmPersonSet::setPrnControl(platform::IPrintControl* prn) { m_prn = prn; }

// Creates the tree, the checkbox, the grid and the page bar and connects their signals. No data is
// read here.
void tbmPersonSet::buildControls() {
    TvwDept = new platform::KeyedTree(FraLeft());
    TvwDept->setObjectName(QStringLiteral("TvwDept"));
    TvwDept->setHeaderHidden(true);
    chkShowFlag = new QCheckBox(QStringLiteral("所有人员"), FraLeft());
    chkShowFlag->setObjectName(QStringLiteral("chkShowFlag"));
    chkShowFlag->setToolTip(QStringLiteral("默认显示参与考勤和在职人员，勾选上显示所有有权限部门的审核人员"));
    static_cast<QVBoxLayout*>(FraLeft()->layout())->addWidget(TvwDept, 1);
    FraLeft()->layout()->addWidget(chkShowFlag);

    SGrdPerson = new platform::DravikGrid(FraContainer());
    SGrdPerson->setObjectName(QStringLiteral("SGrdPerson"));
    auto* panel = new host::PageBar(FraContainer());
    // The page bar fills in the five member pointers, which UpdatePersonPageButtons and
    // CmdPage_Click then use directly.
    panel->bind(lblTotalRecords, LabPageTotal, EdtRecord, edtCurPage, CmdPage);
    static_cast<QVBoxLayout*>(FraContainer()->layout())->addWidget(SGrdPerson, 1);
    FraContainer()->layout()->addWidget(panel);

    // Mouse presses arrive at the grid's viewport, not at the grid itself, so the filter has to
    // sit there for eventFilter to see them.
    SGrdPerson->viewport()->installEventFilter(this);
    connect(TvwDept, &platform::KeyedTree::NodeClick, this, [this](int index) { LoadPersonList(index); });
    // clicked is sent for a user's click and not for setChecked, so setting the box from code
    // loads nothing. With no node selected the list is loaded for node 1, the root.
    connect(chkShowFlag, &QCheckBox::clicked, this, [this] {
        LoadPersonList(TvwDept->SelectedIndex() > 0 ? TvwDept->SelectedIndex() : 1);
    });
    connect(panel, &host::PageBar::submitted, this, [this] { CmdPage_Click(); });
    // The text and the cancel flag are passed by reference through the lambda: the handler answers
    // the grid by changing them, so they must not be captured or copied on the way.
    connect(SGrdPerson, &platform::DravikGrid::ValidateEdit, this,
            [this](int r, int c, QString& t, bool& cancel) { SGrdPerson_ValidateEdit(r, c, t, cancel); });
    connect(SGrdPerson, &platform::DravikGrid::Click, this, [this] { SGrdPerson_Click(); });
    connect(SGrdPerson, &platform::DravikGrid::DblClick, this, [this] { SGrdPerson_DblClick(); });
    // Dragging over rows adds them to the selection, starting below the header: a block from 0 to
    // 3 selects rows 1 to 3. It is ignored while edits are pending or the whole page is selected,
    // as those states keep their selection.
    connect(SGrdPerson, &platform::DravikGrid::BlockSelected, this, [this](int from, int to) {
        if (blnModified || blnAllSelected)
            return;
        for (int r = std::max(1, from); r <= to && r < SGrdPerson->Rows(); ++r)
            SGrdPerson->SelectRow(r, true);
    });
}

// The department code behind a node: key "D0102" gives "0102". The root, keyed "R", gives an empty
// code, which m_list takes as every department within the operator's rights.
QString tbmPersonSet::deptOfNode(int nodeIndex) const {
    const QString key = TvwDept->NodeKey(nodeIndex);
    return key.startsWith(QLatin1Char('D')) ? key.mid(1) : QString();
}

// Builds the tree from the departments that have not ended. The parent of a department is not read
// from the table but worked out from its code, its grade and the coding rule, whose digits are the
// code lengths of the levels.
void tbmPersonSet::InitPersonDeptTree() {
    TvwDept->ClearNodes();
    TvwDept->AddNode(QString(), QStringLiteral("R"), host::GetUnitName());
    try {
        QString rule;
        if (host::state().publicFunctions)
            rule = host::state().publicFunctions->CodingRule(QStringLiteral("AA"), QStringLiteral("cDepLevel"));
        // Sorting by code puts a parent such as 01 ahead of its child 0102, so the parent's node
        // is already there when the child looks for it.
        const platform::Recordset rs = host::sessionConnection().query(
            QStringLiteral("SELECT cDepCode, cDepName, iDepGrade FROM Department WHERE dDepEndDate IS NULL "
                           "ORDER BY cDepCode"));
        for (int i = 0; i < rs.RecordCount(); ++i) {
            const QString code = rs.at(i, 0).toString().trimmed();
            const int grade = rs.at(i, 2).toInt();
            int len = 0;
            // Adds up the lengths of the levels above this one. With a rule of "22" and code
            // "0102" at grade 2, one digit is added, len is 2 and the parent is "D01". At grade 1
            // nothing is added and the department goes under the root, as it does when no rule
            // could be read.
            for (int g = 0; g < grade - 1 && g < rule.size(); ++g)
                len += rule.at(g).digitValue();
            QString parent = QStringLiteral("R");
            // A department whose parent is missing (ended, or off the coding rule) hangs under the root.
            if (grade > 1 && len > 0 && TvwDept->NodeIndex(QStringLiteral("D") + code.left(len)) > 0)
                parent = QStringLiteral("D") + code.left(len);
            TvwDept->AddNode(parent, QStringLiteral("D") + code,
                             QStringLiteral("(%1)%2").arg(code, rs.at(i, 1).toString().trimmed()));
        }
    } catch (const DbError& e) {
        // A failed read is reported, but the root was added before it and is still expanded and
        // selected below, so the tree keeps a usable node 1.
        ShowInfo(host::clerkFailureText(e, QStringLiteral("初始化部门或班组信息时发生错误！")));
    }
    TvwDept->AssignStandardImages();
    if (TvwDept->Node(1))
        TvwDept->Node(1)->setExpanded(true);
    TvwDept->SelectNode(1);
}

// Brings the grid back to its header row with column settings and widths. It serves the opening of
// the screen and also FillPersonGrid when there is nothing to list.
void tbmPersonSet::InitPersonGridHeader() {
    SGrdPerson->setRows(1);
    SGrdPerson->setCols(static_cast<int>(kHeaders.size()));
    for (int c = 0; c < kHeaders.size(); ++c) {
        SGrdPerson->setTextMatrix(0, c, kHeaders[c]);
        SGrdPerson->setColAlignment(c, 4);
    }
    SGrdPerson->setColComboList(ColTake, {QStringLiteral("是"), QStringLiteral("否")});
    // A rule or team is typed as its code or its name; the name is the longer.
    platform::limitToColumn(SGrdPerson, ColCard, QStringLiteral("hr_hi_person"), QStringLiteral("vCardNo"));
    // Sets the input limit from the name column, so that either form of entry fits; setRule and
    // setTeam then turn the text into a code.
    platform::limitToColumn(SGrdPerson, ColRule, QStringLiteral("hr_tm_Rule"), QStringLiteral("vName"));
    platform::limitToColumn(SGrdPerson, ColTeam, QStringLiteral("hr_tm_DutyClass"), QStringLiteral("vName"));
    // Cells stay locked until ModifyPersons opens them; a batch change leaves them locked.
    SGrdPerson->setEditable(false);
    SetPersonColumnWidths();
}

void tbmPersonSet::SetPersonColumnWidths() {
    // Shares the width equally among the 11 columns but gives each at least 1000. A grid 1100 wide
    // yields (16500 - 90) / 11 = 1491; one 700 wide would yield 946 and gets 1000, so the columns
    // together are wider than the grid.
    const int w = std::max(1000, (SGrdPerson->width() * 15 - 90) / static_cast<int>(kHeaders.size()));
    for (int c = 0; c < kHeaders.size(); ++c)
        SGrdPerson->setColWidth(c, w);
    // The backup column shows only for fingerprint devices; the list is read again each time.
    if (timeclock::CurrentDeviceKind(timeclock::MachineXmlPath()) != QLatin1String("figure"))
        SGrdPerson->setColWidth(ColBackup, 0);
}

// Settles pending edits before the list is replaced, since loading drops them. Returns false when
// the user chose to save and the save did not go through; the caller must then stop and leave the
// list as it is. Choosing to discard returns true.
bool tbmPersonSet::askPending() {
    if (!blnModified)
        return true;
    if (host::ShowMsg(kPendingQuestion, 65, host::AppTitle()) == 1)
        return SavePersons();
    CancelPersonEdits();
    return true;
}

// Loads the department of a node and shows page 1, ending a selection of the whole page. A tree
// click, the checkbox, Refresh and the card dialog all come through here, so a query result is
// replaced by the department's list.
void tbmPersonSet::LoadPersonList(int nodeIndex) {
    if (!askPending())
        return;
    // Kept so that ShowCardAssignment can load the same node again after its dialog.
    m_currentNode = nodeIndex;
    blnAllSelected = false;
    const QString key = TvwDept->NodeKey(nodeIndex);
    if (key.startsWith(QLatin1Char('R')) || key.startsWith(QLatin1Char('D'))) {
        try {
            m_list.loadDepartment(deptOfNode(nodeIndex), chkShowFlag->isChecked());
        } catch (const DbError&) {
            // After a failed read the list is emptied, so the grid shows no rows and does not keep
            // those of the node left before.
            m_list.clear();
        }
        lngCurPage = 1;
        FillPersonGrid(1);
        UpdatePersonPageButtons();
    }
    afterLoad();
}

// Enables the buttons that need a person in the list. It counts the grid's rows, so it has to run
// after FillPersonGrid, and after setBrowseButtons, which enables the same buttons without looking
// at the rows.
void tbmPersonSet::afterLoad() {
    const bool rows = SGrdPerson->Rows() > 1;
    TbrMain()->setButtonsEnabled({QStringLiteral("ModifyAll"), QStringLiteral("Modify"), QStringLiteral("CardSet"),
                                  QStringLiteral("Locate"), QStringLiteral("Refresh")},
                                 rows);
    RefreshEnable();
}

// Asks for conditions and loads the persons meeting them within the selected department; with the
// root selected the department does not narrow the result. Pending edits are settled before the
// dialog opens, and cancelling the dialog leaves the list as it was.
void tbmPersonSet::QueryPersons() {
    if (!askPending())
        return;
    PersonQueryDialog dialog(this);
    if (platform::DialogService::exec(dialog) != QDialog::Accepted)
        return;
    QString error;
    // An empty result means the terms could not be turned into a condition. The reason is in error
    // and the list shown stays.
    const auto where = BuildQueryCondition(dialog.terms(), host::sessionConnection().dialect(), &error);
    if (!where) {
        ShowInfo(QStringLiteral("查询条件解析失败！") + error);
        return;
    }
    try {
        m_list.loadQuery(*where, deptOfNode(TvwDept->SelectedIndex()), chkShowFlag->isChecked());
    } catch (const DbError&) {
        m_list.clear();
    }
    lngCurPage = 1;
    blnAllSelected = false;
    FillPersonGrid(1);
    UpdatePersonPageButtons();
    afterLoad();
}

// Copies the page m_list holds into the grid, with pending edits applied. It reads nothing from
// the database, so the caller must have loaded the page. Grid row r is list index r - 1, because
// row 0 is the header.
void tbmPersonSet::FillPersonGrid(int page) {
    Q_UNUSED(page); // the page the list read last
    if (!m_list.loaded() || m_list.count() == 0) {
        InitPersonGridHeader();
        return;
    }
    const int n = static_cast<int>(m_list.rows().size());
    // Painting is held back until all cells are set; the early return above comes before this, so
    // painting is not left switched off.
    SGrdPerson->setRedraw(false);
    SGrdPerson->Clear();
    SGrdPerson->setRows(n + 1);
    // Clear has emptied the header too, so its texts are written again.
    for (int c = 0; c < kHeaders.size(); ++c)
        SGrdPerson->setTextMatrix(0, c, kHeaders[c]);
    for (int r = 1; r <= n; ++r) {
        const QStringList cells = personCells(m_list.shown(r - 1));
        for (int c = 0; c < cells.size(); ++c) {
            SGrdPerson->setTextMatrix(r, c, cells[c]);
            // Columns 0 to 2 and 7 to 10 get the lock colour; 3 to 6 can be edited and keep the
            // normal one.
            if (c < ColTake || c > ColTeam)
                SGrdPerson->setCellBackColor(r, c, SGrdPerson->LockBackColor());
        }
    }
    SGrdPerson->setRedraw(true);
}

// Derives the paging line and the page and selection buttons from m_list, lngCurPage, blnModified
// and blnAllSelected. Call it after changing one of these. It also writes the page and page size
// in force back into the boxes, replacing what was typed.
void tbmPersonSet::UpdatePersonPageButtons() {
    const int pages = m_list.pageCount();
    const auto b = host::PageButtons(pages, lngCurPage);
    // While edits are pending the page buttons and the page bar's button are off, whatever the
    // position: on page 2 of 3 all four would be enabled only without edits.
    const bool paging = !blnModified;
    TbrMain()->setButtonEnabled(QStringLiteral("First"), paging && b.First);
    TbrMain()->setButtonEnabled(QStringLiteral("Previous"), paging && b.Previous);
    TbrMain()->setButtonEnabled(QStringLiteral("Next"), paging && b.Next);
    TbrMain()->setButtonEnabled(QStringLiteral("Last"), paging && b.Last);
    // With several pages, 全选 is off once the page is selected and 全消 is on instead. With a single
    // page this line looks at blnModified alone; SelectAllPersons and ClearPersonSelection set
    // both buttons themselves afterwards.
    TbrMain()->setButtonEnabled(QStringLiteral("SelAll"), pages <= 1 ? !blnModified : !blnAllSelected && !blnModified);
    TbrMain()->setButtonEnabled(QStringLiteral("CancellAll"), pages > 1 && blnAllSelected);
    LabPageTotal->setText(QStringLiteral("共%1页").arg(pages));
    edtCurPage->setText(QString::number(lngCurPage));
    EdtRecord->setText(QString::number(m_list.pageSize()));
    lblTotalRecords->setText(QStringLiteral("总记录%1").arg(m_list.loaded() ? m_list.count() : 0));
    CmdPage->setEnabled(!blnModified);
    RefreshEnable();
}

// Moves to a page and shows it, with the selection of the whole page ended. Callers may pass a
// page outside the list, since it is brought within it here.
void tbmPersonSet::ShowPage(int page) {
    // On page 1 Previous asks for page 0 and gets 1; page 9 of 4 becomes 4. The inner max is
    // needed for an empty list: with 0 pages the upper bound would lie below the lower one, which
    // std::clamp does not allow.
    lngCurPage = std::clamp(page, 1, std::max(1, m_list.pageCount()));
    try {
        if (m_list.loaded())
            m_list.loadPage(lngCurPage);
    } catch (const DbError&) {
        m_list.clear();
    }
    FillPersonGrid(lngCurPage);
    // Reset before the buttons are updated, because 全消 depends on it.
    blnAllSelected = false;
    UpdatePersonPageButtons();
    TbrMain()->setButtonEnabled(QStringLiteral("SelAll"), true);
    TbrMain()->setButtonEnabled(QStringLiteral("CancellAll"), false);
    RefreshEnable();
}

// Applies the page size and page typed in the page bar. Both are checked before either is used, so
// a bad number in one box changes nothing. An empty page box means page 1.
void tbmPersonSet::CmdPage_Click() {
    bool ok = true;
    const int size = host::ParsePageSize(EdtRecord->text(), &ok);
    const QString pageText = edtCurPage->text().trimmed();
    bool pageOk = true;
    const int page = pageText.isEmpty() ? 1 : pageText.toInt(&pageOk);
    if (!ok || !pageOk) {
        ShowInfo(QStringLiteral("设置页大小过程发生错误！"));
        return;
    }
    // The size goes in first, because the number of pages ShowPage limits the page to depends on
    // it: 250 persons make 3 pages of 100 but 5 of 50.
    m_list.setPageSize(size);
    ShowPage(page);
    // Saves the size m_list holds after bringing it within its limits, not the number typed.
    host::SavePageSize(kPageKey, m_list.pageSize());
}

// Passes a typed cell to m_list, which checks it and keeps it as a pending edit. An empty message
// accepts it; otherwise cancel is set, the cell stays in editing and m_list is unchanged. A
// database failure during a lookup refuses the value in the same way.
void tbmPersonSet::SGrdPerson_ValidateEdit(int row, int col, QString& text, bool& cancel) {
    if (row < 1)
        return;
    blnModified = true;
    // The person's number, not the row, identifies the edit, since edits are kept per person
    // across pages.
    const QString psn = SGrdPerson->TextMatrix(row, ColNum);
    QString message;
    try {
        switch (col) {
        case ColTake: message = m_list.setTakeTm(psn, text); break;
        case ColCard: message = m_list.setCardNo(psn, text); break;
        case ColRule: message = m_list.setRule(psn, text); break;
        case ColTeam: message = m_list.setTeam(psn, text); break;
        default: return;
        }
    } catch (const DbError& e) {
        message = host::clerkFailureText(e, QStringLiteral("人员信息输入发生错误！"));
    }
    if (!message.isEmpty()) {
        cancel = true;
        ShowInfo(message);
        return;
    }
    const PersonRow shown = m_list.shown(m_list.indexOf(psn));
    // Puts the accepted form into the cell: a rule typed by its code comes back as its name, and a
    // card as m_list keeps it. The flag's text is just trimmed.
    text = col == ColRule ? shown.vRuleName : col == ColTeam ? shown.vDutyName : col == ColCard ? shown.vCardNo : text.trimmed();
}

// Use this to unselect a row, not SelectRow alone, as it also restores the lock colour.
void tbmPersonSet::SelectPersonRow(int r, bool selected) {
    SGrdPerson->SelectRow(r, selected);
    // Unselected, the columns that are not edited here are read-only again.
    if (!selected)
        for (int c = 0; c < kHeaders.size(); ++c)
            if (c < ColTake || c > ColTeam)
                SGrdPerson->setCellBackColor(r, c, SGrdPerson->LockBackColor());
}

// A click turns the row's selection on or off. It does nothing while edits are pending, so the
// rows chosen for a batch change stay selected.
void tbmPersonSet::SGrdPerson_Click() {
    if (blnModified)
        return;
    const int r = SGrdPerson->Row();
    if (r >= 1 && r < SGrdPerson->Rows())
        SelectPersonRow(r, !SGrdPerson->isRowPainted(r));
}

bool tbmPersonSet::eventFilter(QObject* watched, QEvent* event) {
    // With the whole page selected any button asks first; the right button unselects the page.
    if (watched == SGrdPerson->viewport() && event->type() == QEvent::MouseButtonPress && !blnModified &&
        SGrdPerson->Rows() > 1) {
        // Returning true keeps the press from the grid, so it neither moves the current cell nor
        // turns the selection of a row on or off after the question was answered.
        const auto* e = static_cast<QMouseEvent*>(event);
        if (blnAllSelected) {
            // Answer 6 clears the selection. After another answer every row is selected again and
            // the buttons are set to match.
            if (host::ShowMsg(QStringLiteral("请确认是否取消全选？"), 36, host::AppTitle()) == 6)
                ClearPersonSelection();
            else
                SelectAllPersons();
            return true;
        }
        if (e->button() == Qt::RightButton) {
            for (int r = 1; r < SGrdPerson->Rows(); ++r)
                SelectPersonRow(r, false);
            return true;
        }
    }
    return host::ListFormFrame::eventFilter(watched, event);
}

void tbmPersonSet::SGrdPerson_DblClick() {
    // The rule and team cells pick from their lists while editing.
    const int r = SGrdPerson->Row(), c = SGrdPerson->Col();
    // m_editing and not blnModified is tested: a batch change also sets blnModified, but leaves
    // the cells closed.
    if (!m_editing || r < 1 || (c != ColRule && c != ColTeam))
        return;
    try {
        std::vector<QStringList> rows;
        for (const CodeName& x : c == ColRule ? m_list.listRules() : m_list.listTeams())
            rows.push_back({x.code, x.name});
        const QStringList picked = platform::RefList::pick(
            this, c == ColRule ? QStringLiteral("考勤规则") : QStringLiteral("所属班组"),
            c == ColRule ? QStringList{QStringLiteral("规则编码"), QStringLiteral("规则名称")}
                         : QStringList{QStringLiteral("班组编码"), QStringLiteral("班组名称")},
            rows, {3000, 4000});
        // Fewer than two values means no code and name were picked, so nothing changes.
        if (picked.size() < 2)
            return;
        const QString psn = SGrdPerson->TextMatrix(r, ColNum);
        if (c == ColRule)
            m_list.pickRule(psn, {picked[0], picked[1]});
        else
            m_list.pickTeam(psn, {picked[0], picked[1]});
        // The code goes into the pending edit and the name into the cell, matching what
        // FillPersonGrid would show for it.
        SGrdPerson->setTextMatrix(r, c, picked[1]);
        blnModified = true;
    } catch (const DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("人员信息相关数据浏览出错！")));
    }
}

// Sets the toolbar back from editing to browsing. It does not check that there are rows, so
// callers run afterLoad afterwards.
void tbmPersonSet::setBrowseButtons() {
    TbrMain()->setButtonsEnabled({QStringLiteral("Save"), QStringLiteral("Cancel")}, false);
    TbrMain()->setButtonsEnabled({QStringLiteral("Modify"), QStringLiteral("CardSet"), QStringLiteral("SelAll"),
                                  QStringLiteral("ModifyAll"), QStringLiteral("Query"), QStringLiteral("Refresh"),
                                  QStringLiteral("Locate")},
                                 true);
}

// Sends the pending edits and returns to browsing. False means nothing was saved and the edits are
// still pending; askPending and SaveOnUnload pass that on, so the list is not replaced under them.
bool tbmPersonSet::SavePersons() {
    // Closing the editor sends its text through the validation, so the cell being typed in is
    // saved too.
    if (SGrdPerson->isEditing())
        SGrdPerson->EndEdit();
    if (SGrdPerson->isEditing())
        return false; // the cell was refused: nothing is sent
    PersonList::SaveResult r;
    {
        // The wait lasts for this block alone and has ended before a message is shown.
        const host::ClerkWait waiting(this);
        r = m_list.save();
    }
    if (!r.ok) {
        ShowInfo(r.message);
        return false; // the edits stay pending, the page in editing
    }
    m_editing = false;
    // The flags are cleared before the page is drawn and the buttons are updated; otherwise paging
    // would stay locked.
    blnModified = false;
    blnAllSelected = false;
    SGrdPerson->setEditable(false);
    setBrowseButtons();
    // The save has read the list again, and it may now be shorter: page 5 becomes 4 when one page
    // fewer is left.
    lngCurPage = std::clamp(lngCurPage, 1, std::max(1, m_list.pageCount()));
    FillPersonGrid(lngCurPage);
    UpdatePersonPageButtons();
    afterLoad();
    // Persons deleted in the meantime do not make the save fail. Their edits were dropped and
    // their names are listed here, after the rest was saved.
    if (!r.gone.isEmpty()) {
        QString names;
        for (const QString& n : r.gone)
            names += QLatin1Char(' ') + n + QLatin1Char(' ');
        ShowInfo(QStringLiteral("以下人员：") + names + QStringLiteral("已经不存在！"));
    }
    // Gives back both edit rights, as the edits may have come from Modify, from ModifyAll or from
    // both.
    host::CheckRight(QStringLiteral("TM010703"), 0);
    host::CheckRight(QStringLiteral("TM010702"), 0);
    return true;
}

// Drops the pending edits and shows the stored values of the page already read, without going to
// the database.
void tbmPersonSet::CancelPersonEdits() {
    // The editor is closed first, because closing it can add one more pending edit; done after
    // cancel(), that edit would survive.
    if (SGrdPerson->isEditing())
        SGrdPerson->EndEdit();
    m_list.cancel();
    m_editing = false;
    blnModified = false;
    blnAllSelected = false;
    SGrdPerson->setEditable(false);
    setBrowseButtons();
    FillPersonGrid(lngCurPage);
    UpdatePersonPageButtons();
    afterLoad();
    host::CheckRight(QStringLiteral("TM010703"), 0);
    host::CheckRight(QStringLiteral("TM010702"), 0);
}

// Loads the selected department again and returns to the page shown before.
void tbmPersonSet::RefreshPersons() {
    if (!askPending())
        return;
    TbrMain()->setButtonsEnabled({QStringLiteral("Save"), QStringLiteral("Cancel")}, false);
    // Taken after askPending, since a save can move lngCurPage, and before LoadPersonList, which
    // sets it to 1. ShowPage then limits it: page 4 becomes 3 if the list has shrunk to three
    // pages.
    const int keep = lngCurPage;
    LoadPersonList(TvwDept->SelectedIndex() > 0 ? TvwDept->SelectedIndex() : 1);
    ShowPage(keep);
}

// Selects the rows of the page shown, not those of other pages. eventFilter also calls it to
// restore the selection when the user keeps it.
void tbmPersonSet::SelectAllPersons() {
    if (SGrdPerson->Rows() <= 1) {
        ShowInfo(QStringLiteral("没有可选的人员信息！"));
        return;
    }
    for (int r = 1; r < SGrdPerson->Rows(); ++r)
        SGrdPerson->SelectRow(r, true);
    blnAllSelected = true;
    TbrMain()->setButtonsEnabled({QStringLiteral("Modify"), QStringLiteral("SelAll")}, false);
    TbrMain()->setButtonsEnabled({QStringLiteral("CardSet"), QStringLiteral("CancellAll")}, true);
    RefreshEnable();
}

// Unselects the page. The flag is cleared before UpdatePersonPageButtons reads it, and the two
// button calls after that have the last word.
void tbmPersonSet::ClearPersonSelection() {
    for (int r = 1; r < SGrdPerson->Rows(); ++r)
        SelectPersonRow(r, false);
    blnAllSelected = false;
    UpdatePersonPageButtons();
    TbrMain()->setButtonsEnabled({QStringLiteral("Modify"), QStringLiteral("SelAll")}, true);
    TbrMain()->setButtonEnabled(QStringLiteral("CancellAll"), false);
    RefreshEnable();
}

// Opens the cells for editing. blnModified is set at once, before a cell has changed, so paging
// and selection are locked and leaving asks about saving even when nothing was typed.
void tbmPersonSet::ModifyPersons() {
    m_editing = true;
    blnModified = true;
    SGrdPerson->setEditable(true);
    TbrMain()->setButtonsEnabled({QStringLiteral("Save"), QStringLiteral("Cancel")}, true);
    TbrMain()->setButtonsEnabled({QStringLiteral("Modify"), QStringLiteral("ModifyAll"), QStringLiteral("CardSet"),
                                  QStringLiteral("SelAll"), QStringLiteral("CancellAll"), QStringLiteral("Query"),
                                  QStringLiteral("Locate"), QStringLiteral("Refresh")},
                                 false);
    // Has to come after blnModified is set, as that is what turns the page buttons off.
    UpdatePersonPageButtons();
    SGrdPerson->setFocus();
}

void tbmPersonSet::ShowDeviceButtons() {
    // Read once at load: a later change of the device type shows when the screen opens again.
    const QString kind = platform::isClassic() ? QString() : timeclock::CurrentDeviceKind(timeclock::MachineXmlPath());
    // A fingerprint device shows 备份 and 复制, a card device shows 写卡, and the separator comes with
    // either. In the classic edition kind is empty, so all four are hidden.
    const bool figure = kind == QLatin1String("figure"), card = kind == QLatin1String("card");
    TbrMain()->setButtonVisible(QStringLiteral("Backup"), figure);
    TbrMain()->setButtonVisible(QStringLiteral("ReWrite"), figure);
    TbrMain()->setButtonVisible(QStringLiteral("WriteCard"), card);
    TbrMain()->setButtonVisible(QStringLiteral("btnSep5"), figure || card);
    RefreshEnable();
}

// Opens the device dialog for the selected persons. The state comes from the button: 1 for 复制, 2
// for 备份 and 4 for 写卡. In state 4 persons without a card are included.
void tbmPersonSet::ShowDeviceDialog(short deviceState) {
    timeclock::tbmFigureBack dialog(this);
    dialog.iGetState = deviceState;
    for (const SelectedPerson& p : SelectedPersons()) {
        // Backups go by card: a person without one is passed over.
        if (deviceState != 4 && p.vCardNo.trimmed().isEmpty())
            continue;
        dialog.persons.push_back({p.cPsn_Num, p.cPsn_Name, p.vCardNo.trimmed()});
    }
    // The callback gets a position in this list, which is not the grid row when persons were
    // passed over: with rows 1 to 3 selected and no card in row 2, position 1 is row 3. So the
    // position is turned into a person number and the row looked up by it. The lambda holds its
    // own copy of the list.
    const std::vector<timeclock::DevicePerson> persons = dialog.persons;
    dialog.backupShown = [this, persons](int index, const QString& text) {
        const QString code = persons.at(static_cast<size_t>(index)).code;
        for (int r = 1; r < SGrdPerson->Rows(); ++r)
            if (SGrdPerson->TextMatrix(r, ColNum) == code)
                SGrdPerson->setTextMatrix(r, ColBackup, text);
    };
    platform::DialogService::exec(dialog);
}

// Turns the selected grid rows into persons through their numbers; a row whose number is not on
// the page m_list holds is left out.
std::vector<SelectedPerson> tbmPersonSet::SelectedPersons() const {
    std::vector<SelectedPerson> out;
    for (int r : SGrdPerson->SelectedRows()) {
        const int i = m_list.indexOf(SGrdPerson->TextMatrix(r, ColNum));
        if (i < 0)
            continue;
        const PersonRow& p = m_list.rows().at(i); // as stored, never a pending edit
        out.push_back({p.cPsn_Num, p.cPsn_Name, p.vCardNo});
    }
    return out;
}

// Gives one value to all selected persons as pending edits. The command takes right TM010702
// before this runs, so the ways out without pending edits give it back.
void tbmPersonSet::BatchModifyPersons() {
    if (SGrdPerson->Rows() < 2 || SGrdPerson->TextMatrix(1, ColNum).isEmpty())
        return;
    // Kept for the whole method: it supplies the persons and is used at the end to select the same
    // rows again.
    const auto selected = SGrdPerson->SelectedRows();
    if (selected.empty()) {
        ShowInfo(QStringLiteral("没有选择批量人员信息，请选择后再点击批量修改！"));
        host::CheckRight(QStringLiteral("TM010702"), 0);
        return;
    }
    tbmPersonBatchModify dialog(this, [this] { return m_list.listRules(); }, [this] { return m_list.listTeams(); });
    platform::DialogService::exec(dialog);
    if (!dialog.blnPressOk) {
        // After an earlier batch change the edits are still pending, so cancelling this dialog
        // keeps the rights until they are saved or discarded.
        if (!blnModified) {
            host::CheckRight(QStringLiteral("TM010702"), 0);
            host::CheckRight(QStringLiteral("TM010703"), 0);
        }
        return;
    }
    // The dialog names the chosen item by its caption; whatever is neither 是否考勤 nor 考勤规则 is taken
    // as the team.
    const PersonField field = dialog.strRefName == QStringLiteral("是否考勤") ? PersonField::TakeTm
                              : dialog.strRefName == QStringLiteral("考勤规则") ? PersonField::Rule
                                                                              : PersonField::Team;
    QStringList persons;
    for (int r : selected)
        persons << SGrdPerson->TextMatrix(r, ColNum);
    QString message;
    try {
        message = m_list.batchModify(persons, field, dialog.strRefCode);
    } catch (const DbError& e) {
        message = host::clerkFailureText(e, QStringLiteral("读取参考信息时发生错误"));
    }
    if (!message.isEmpty()) {
        ShowInfo(message);
        return;
    }
    // Reached once m_list has accepted the value for all the persons. ModifyAll is not disabled
    // below, so another batch change can be added before saving.
    blnModified = true;
    TbrMain()->setButtonsEnabled({QStringLiteral("Save"), QStringLiteral("Cancel")}, true);
    TbrMain()->setButtonsEnabled({QStringLiteral("SelAll"), QStringLiteral("CancellAll"), QStringLiteral("Modify"),
                                  QStringLiteral("CardSet")},
                                 false);
    // The refill shows the new values but clears the grid, so the selection is put back
    // afterwards.
    FillPersonGrid(lngCurPage);
    for (int r : selected)
        SGrdPerson->SelectRow(r, true);
    UpdatePersonPageButtons();
}

// Opens the card dialog for the selected persons and then loads the department again, whatever the
// dialog's outcome, which shows page 1.
void tbmPersonSet::ShowCardAssignment() {
    QStringList persons;
    for (const SelectedPerson& p : SelectedPersons())
        persons << p.cPsn_Num;
    if (persons.isEmpty()) {
        ShowInfo(QStringLiteral("您没有选择人员，请选择！"));
        return;
    }
    {
        tbmPersonCardSet dialog(this, host::sessionConnection());
        dialog.setPersons(persons);
        platform::DialogService::exec(dialog);
    }
    // Uses the node loaded last, else the selected one, else the root.
    LoadPersonList(m_currentNode > 0 ? m_currentNode : std::max(1, TvwDept->SelectedIndex()));
}

void tbmPersonSet::LocatePerson() {
    if (SGrdPerson->Rows() <= 1) {
        ShowInfo(QStringLiteral("没有人员信息可以定位！"));
        return;
    }
    // The find looks through every page. While edits are pending the list does not page and the
    // selection stays as it is, as for a click.
    platform::GridPages pages;
    pages.pageCount = blnModified ? 1 : std::max(1, m_list.pageCount());
    pages.currentPage = blnModified ? 1 : lngCurPage;
    QString failure;
    // Fills the grid it is given with one page without moving m_list off the page shown, so a
    // search that finds nothing leaves the screen as it was. Rows start below the target's fixed
    // rows, and cells beyond its columns are skipped.
    pages.readPage = [this, &failure](int page, platform::IGrid& into) {
        try {
            const std::vector<PersonRow> rows = m_list.peekPage(page);
            into.setRows(into.FixedRows() + static_cast<int>(rows.size()));
            for (size_t i = 0; i < rows.size(); ++i) {
                const QStringList cells = personCells(rows[i]);
                for (int c = 0; c < cells.size() && c < into.Cols(); ++c)
                    into.setTextMatrix(into.FixedRows() + static_cast<int>(i), c, cells[c]);
            }
            return true;
        } catch (const DbError& e) {
            failure = host::clerkFailureText(e, QStringLiteral("人员信息相关数据浏览出错！"));
            return false;
        }
    };
    // The page is changed first, because ShowPage refills the grid; then the old selection is
    // dropped and the found row selected.
    pages.showFound = [this](int page, int row) {
        if (!blnModified) {
            if (page != lngCurPage)
                ShowPage(page);
            ClearPersonSelection();
            if (row < SGrdPerson->Rows())
                SGrdPerson->SelectRow(row, true);
        }
        // The page may hold fewer rows when it is read again than when it was searched, so the row
        // is kept within the grid: row 12 in a grid of 10 rows becomes 9.
        SGrdPerson->setRow(std::min(row, SGrdPerson->Rows() - 1));
    };
    // failure is captured by reference and filled by readPage, so it is shown after the search has
    // come back unable to read a page.
    if (host::FindInGrid(this, *SGrdPerson, pages) == platform::FindOutcome::Unread)
        ShowInfo(failure);
}

// Returns 100 without asking when no edits are pending, else the user's answer.
int tbmPersonSet::AskSaveOnUnload() {
    if (!blnModified)
        return 100;
    return host::ShowMsg(QStringLiteral("是否保存对当前单据的编辑？"), 35, host::AppTitle());
}

// Passes on whether the save went through, so false means the edits are still pending.
bool tbmPersonSet::SaveOnUnload() { return SavePersons(); }

// Finds the toolbar button for a key and presses it as a click would, so the same checks and
// rights apply. Setting keyCode to 0 marks the key as used; otherwise it keeps its value and goes
// on.
void tbmPersonSet::HookKeyDown(int& keyCode, int shift) {
    namespace HostKey = platform::HostKey;
    // The screen keeps to its own keys: the shared key map is not used here. Ctrl alone has its
    // own keys; every other state, Ctrl with Shift or Alt among them, the others. A key whose
    // button must be shown too presses nothing while that button is hidden. A key that presses
    // nothing goes on to the grid or the cell's editor.
    struct OwnKey {
        int keyCode;
        const char* button;
        bool shownToo;
    };
    static constexpr OwnKey kCtrlAlone[] = {
        {'B', "ModifyAll", true}, {'R', "Preview", true},       {'A', "SelAll", true},
        {'Q', "CancellAll", true}, {'G', "Cancel", true},        {HostKey::F5, "Refresh", false},
        {'P', "Print", false},     {HostKey::F3, "Locate", false},
    };
    static constexpr OwnKey kOtherStates[] = {
        {HostKey::F8, "Modify", true}, {HostKey::F9, "Output", true}, {HostKey::F6, "Save", false},
        {HostKey::F3, "Query", false},
    };
    const bool ctrlAlone = shift == HostKey::CtrlMask;
    // Leaves the screen. keyCode is cleared before ExitForm is called, so the key counts as used
    // whatever happens there.
    if (ctrlAlone && keyCode == HostKey::F4) {
        keyCode = 0;
        int cancel = 0, mode = 1;
        ExitForm(cancel, mode);
        return;
    }
    if (!ctrlAlone && keyCode == HostKey::F1) {
        DoToolbarCommand(QStringLiteral("Help"));
        return;
    }
    OwnKey key{0, nullptr, false};
    if (!ctrlAlone && (keyCode == HostKey::PageUp || keyCode == HostKey::PageDown)) {
        // Alt chooses the ends: PageUp is 上页 and Alt+PageUp is 首页. Shift makes no difference here.
        const bool alt = shift & HostKey::AltMask;
        key = {keyCode, keyCode == HostKey::PageUp ? (alt ? "First" : "Previous") : (alt ? "Last" : "Next"), false};
    } else {
        // The lambda is generic because the two tables are arrays of different lengths. F3 stands
        // in both: with Ctrl alone it is Locate, in another state such as Ctrl+Shift it is Query.
        // Without a match key.button stays null.
        const auto find = [&key, keyCode](const auto& table) {
            for (const OwnKey& k : table)
                if (k.keyCode == keyCode) {
                    key = k;
                    return;
                }
        };
        if (ctrlAlone)
            find(kCtrlAlone);
        else
            find(kOtherStates);
    }
    if (!key.button)
        return;
    QAction* b = TbrMain()->Button(QString::fromLatin1(key.button));
    // A disabled button is not pressed by its key, so the locks set during editing hold for the
    // keyboard as well.
    if (b && (!key.shownToo || b->isVisible()) && platform::KeyedToolbar::buttonEnabled(b)) {
        keyCode = 0;
        TbrMain_ButtonClick(b);
    }
}

// Binds each toolbar key to its method. The lambdas capture this form and are run later, when a
// button is clicked or its key pressed.
void tbmPersonSet::setupCommands() {
    // Print and preview take the page shown; 输出 reads every page into the grid in turn (pending
    // edits shown as on screen) and comes back to the page shown.
    const auto print = [this](host::PrintAction mode) {
        if (!m_prn)
            return;
        // Output refills the grid page by page, so an open cell is settled first; its value then
        // counts as a pending edit and is printed.
        if (mode == host::PrintExport && SGrdPerson->isEditing()) {
            SGrdPerson->EndEdit();
            if (SGrdPerson->isEditing())
                return; // the cell was refused and keeps its editor
        }
        host::PrintPagedList(
            mode, *SGrdPerson, m_list.pages(),
            [this](int page) {
                m_list.loadPage(page);
                FillPersonGrid(page);
            },
            *m_prn, 2, kTitle);
    };
    // A second Modify or ModifyAll gives back the right the first one holds before taking it again.
    const auto retake = [](const QString& right) {
        // The guard returns true in every case: it is there to give the right back, not to stop
        // the command.
        return [right] {
            host::CheckRight(right, 0);
            return true;
        };
    };
    // Modify and ModifyAll use hold because their rights stay taken while edits are pending, until
    // SavePersons or CancelPersonEdits gives them back. The page commands pass plain numbers and
    // leave the limits to ShowPage; Last on an empty list passes 0 and gets page 1.
    commands()
        .add(QStringLiteral("Print"), [print] { print(host::PrintPrint); })
        .add(QStringLiteral("Preview"), [print] { print(host::PrintPreview); })
        .add(QStringLiteral("Output"), [print] { print(host::PrintExport); })
        .hold(QStringLiteral("Modify"), QStringLiteral("TM010703"), [this] { ModifyPersons(); })
        .guard(QStringLiteral("Modify"), retake(QStringLiteral("TM010703")))
        .hold(QStringLiteral("ModifyAll"), QStringLiteral("TM010702"), [this] { BatchModifyPersons(); })
        .guard(QStringLiteral("ModifyAll"), retake(QStringLiteral("TM010702")))
        .add(QStringLiteral("Save"), [this] { SavePersons(); })
        .add(QStringLiteral("Cancel"), [this] { CancelPersonEdits(); })
        .add(QStringLiteral("CardSet"), [this] { ShowCardAssignment(); })
        .add(QStringLiteral("ReWrite"), [this] { ShowDeviceDialog(1); })
        .add(QStringLiteral("Backup"), [this] { ShowDeviceDialog(2); })
        .add(QStringLiteral("WriteCard"), [this] { ShowDeviceDialog(4); })
        .add(QStringLiteral("SelAll"), [this] { SelectAllPersons(); })
        .add(QStringLiteral("CancellAll"), [this] { ClearPersonSelection(); })
        .add(QStringLiteral("First"), [this] { ShowPage(1); })
        .add(QStringLiteral("Previous"), [this] { ShowPage(lngCurPage - 1); })
        .add(QStringLiteral("Next"), [this] { ShowPage(lngCurPage + 1); })
        .add(QStringLiteral("Last"), [this] { ShowPage(m_list.pageCount()); })
        .add(QStringLiteral("Query"), [this] { QueryPersons(); })
        .add(QStringLiteral("Locate"), [this] { LocatePerson(); })
        .add(QStringLiteral("Refresh"), [this] { RefreshPersons(); })
        .add(QStringLiteral("Help"), [this] { host::ShowHelpTopic(this, host::state().helpFile, HelpContextID()); });
}

} // namespace korva::staff
