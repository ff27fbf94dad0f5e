/*
 * Turns the clerk's choice of people into a list or, in the direct form, into the choice itself. A
 * mode from the combo leads to the department tree, the teams, typed codes, a query definition or
 * everybody. The model does the listing and marking and is changed first, the grid is then
 * repainted from it, and a signal goes out last. Listings asked for by a click or an answer end in
 * afterListing(), marking gestures in changed(). Listings and writes answer with a text, empty
 * when there is nothing to tell. A cancelled question leads back to the departments.
 */
#include "PersonPanel.h"
#include "InputBox.h"
#include "LibraryState.h"
#include "Messages.h"
#include "PersonPanelHooks.h"
#include "clsQueryDefine.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedTree.h"
#include "platform/controls/WaitCursor.h"
#include "platform/services/Edition.h"
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <functional>

using korva::platform::DravikGrid;
using korva::platform::KeyedTree;

namespace korva::host {

// One hook for the whole process, built on first use. askCodes() reads its show member at the
// moment of asking, so it has to be set before the clerk chooses the codes mode, not before the
// panel is built.
PersonCodeDialogHook& PersonCodeDialogHook::instance() {
    static PersonCodeDialogHook hook;
    return hook;
}

PersonPanel::PersonPanel(korva::platform::Connection& conn, const PersonPreset& preset, QWidget* parent,
                         PersonSelection::RightsFilter rights)
    : QWidget(parent), m_model(std::make_unique<PersonSelection>(conn, preset, std::move(rights))) {
    setObjectName(QStringLiteral("fraLeft"));
    const bool classic = korva::platform::isClassic();
    lblMode = new QLabel(QStringLiteral("查询方式"), this);
    comSelMean = new QComboBox(this);
    comSelMean->setObjectName(QStringLiteral("comSelMean"));
    // A copy, since classic drops the last caption and offers chkAll in its place. Taking it from
    // the end leaves the other indexes equal to their PersonMode values, on which onModeChosen()
    // and onNodeClick() rely.
    QStringList captions = preset.modeCaptions;
    if (classic && preset.hasAllMode())
        captions.removeLast();
    comSelMean->addItems(captions);

    TvwDept = new KeyedTree(this);
    TvwDept->setObjectName(QStringLiteral("TvwDept"));
    // With teams in the tree LstClass stays null, and the methods shared by both forms test it
    // before use.
    if (!preset.teamsInTree) {
        LstClass = new QListWidget(this);
        LstClass->setObjectName(QStringLiteral("LstClass"));
        LstClass->hide();
    }
    cmdSelAll = new QPushButton(QStringLiteral("全选"), this);
    cmdSelAll->setObjectName(QStringLiteral("cmdSelAll"));
    cmdInvertSel = new QPushButton(QStringLiteral("反选"), this);
    cmdInvertSel->setObjectName(QStringLiteral("cmdInvertSel"));
    if (classic && preset.hasAllMode()) {
        chkAll = new QCheckBox(QStringLiteral("所有人员"), this);
        chkAll->setObjectName(QStringLiteral("chkAll"));
    }

    auto* top = new QHBoxLayout();
    top->addWidget(lblMode);
    top->addWidget(comSelMean, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(cmdSelAll);
    buttons->addWidget(cmdInvertSel);
    if (chkAll)
        buttons->addWidget(chkAll);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    if (chkAll) {
        // Classic: "考勤人员" with the buttons and the box on top, the mode below it.
        buttons->insertWidget(0, new QLabel(QStringLiteral("考勤人员"), this));
        l->addLayout(buttons);
    }
    l->addLayout(top);
    l->addWidget(TvwDept, 1);
    if (LstClass)
        l->addWidget(LstClass, 1);
    if (preset.direct) {
        // The choice itself is the selection: no list and nothing to mark.
        cmdSelAll->hide();
        cmdInvertSel->hide();
    } else {
        if (!chkAll)
            l->addLayout(buttons);
        SGrdWorker = new DravikGrid(this);
        SGrdWorker->setObjectName(QStringLiteral("SGrdWorker"));
        SGrdWorker->setEditable(false);
        SGrdWorker->setFixedCols(0);
        l->addWidget(SGrdWorker, 2);
        // The filter sits on the viewport because mouse presses are delivered there and not to the
        // grid itself.
        SGrdWorker->viewport()->installEventFilter(this);
        connect(SGrdWorker, &DravikGrid::Click, this, [this] { onGridClick(); });
        fillGrid();
    }

    // activated comes from the user's choice, not from setCurrentIndex(), and it comes again when
    // the same entry is chosen. Choosing the codes mode twice therefore asks for codes twice.
    connect(comSelMean, &QComboBox::activated, this, [this](int index) { onModeChosen(index); });
    connect(TvwDept, &KeyedTree::NodeClick, this, [this](int index) { onNodeClick(index); });
    if (LstClass)
        connect(LstClass, &QListWidget::itemClicked, this, [this] { onTeamClick(); });
    connect(cmdSelAll, &QPushButton::clicked, this, [this] {
        m_model->selectAll();
        changed(PersonGesture::SelectAll);
    });
    connect(cmdInvertSel, &QPushButton::clicked, this, [this] {
        m_model->invert();
        changed(PersonGesture::Invert);
    });
    if (chkAll)
        connect(chkAll, &QCheckBox::clicked, this, [this](bool on) { onAllChecked(on); });

    // Trees and lists that are built once are built now.
    if (!preset.teamsInTree)
        fillTeams();
    // Setting the index does not emit activated, so the department view has to be shown by its own
    // call. It comes after fillTeams(), which leaves m_treeBuilt false, so the tree is built here.
    comSelMean->setCurrentIndex(0);
    showDepartments();
}

PersonPanel::~PersonPanel() = default;

int PersonPanel::modeIndex() const {
    return comSelMean->currentIndex();
}

// A mode without an entry in the combo is ignored: with four captions, index 4 returns at once and
// the current mode stays. Otherwise the index is set with signals blocked and the mode is then run
// by hand, once.
void PersonPanel::chooseMode(PersonMode mode) {
    const int index = static_cast<int>(mode);
    if (index >= comSelMean->count())
        return;
    {
        const QSignalBlocker block(comSelMean);
        comSelMean->setCurrentIndex(index);
    }
    onModeChosen(index);
}

// The earlier choice is dropped before the new mode asks anything, so it is gone even if the clerk
// then cancels. An index of -1 matches no case and does nothing more.
void PersonPanel::onModeChosen(int index) {
    m_model->clearChoice();
    switch (static_cast<PersonMode>(index)) {
    case PersonMode::Department:
        showDepartments();
        break;
    case PersonMode::Team:
        showTeams();
        break;
    case PersonMode::Codes:
        askCodes();
        break;
    case PersonMode::Custom:
        askCondition();
        break;
    case PersonMode::All:
        showAll();
        break;
    }
}

// The way back after a cancelled question or an unticked chkAll. showDepartments() empties the
// list, so what was listed before the question does not come back.
void PersonPanel::backToDepartment() {
    {
        const QSignalBlocker block(comSelMean);
        comSelMean->setCurrentIndex(0);
    }
    comSelMean->setFocus();
    showDepartments();
}

void PersonPanel::hideTree() {
    TvwDept->hide();
    TvwDept->setEnabled(false);
    if (LstClass)
        LstClass->hide();
}

// Starts from an empty model and grid; in the list form the persons appear once a node is clicked.
// No listFilled is emitted for this emptying.
void PersonPanel::showDepartments() {
    if (LstClass)
        LstClass->hide();
    TvwDept->show();
    TvwDept->setEnabled(true);
    m_model->clear();
    fillGrid();
    // A tree that is kept keeps its nodes and its selected node. With teams in the tree it is
    // rebuilt each time, because fillTeams() puts the teams in place of the departments.
    if (preset().rebuildTreeOnDepartment || !m_treeBuilt || preset().teamsInTree)
        buildTree();
    // In the direct form the selected node is the choice until another one is clicked.
    if (preset().direct) {
        // Keys carry their kind in the first letter: "R" is the root, and "D01" lists department
        // "01". The choice is taken over without choiceMade, which follows only from
        // afterListing().
        const QString key = TvwDept->SelectedKey();
        if (key == QLatin1String("R"))
            m_model->listRoot();
        else if (key.startsWith(QLatin1Char('D')))
            m_model->listDepartment(key.mid(1));
    }
}

void PersonPanel::buildTree() {
    TvwDept->ClearNodes();
    const auto tree = m_model->departmentTree();
    for (const PersonTreeNode& n : tree.nodes)
        TvwDept->AddNode(n.parentKey, n.key, n.text);
    TvwDept->AssignStandardImages();
    if (TvwDept->NodeCount() > 0) {
        // Node indexes start at 1. The first node is opened and selected, which in the direct form
        // makes it the initial choice in showDepartments().
        TvwDept->Node(1)->setExpanded(true);
        TvwDept->SelectNode(1);
    }
    m_treeBuilt = true;
    if (!tree.message.isEmpty())
        ShowInfo(tree.message);
}

// Fills whichever control shows the teams. A list item stores the code without its key letter
// ("C05" becomes "05"), while a tree node keeps the full key and onNodeClick() cuts the letter off
// later.
void PersonPanel::fillTeams() {
    const auto teams = m_model->teamList();
    if (LstClass) {
        LstClass->clear();
        for (const PersonTreeNode& n : teams.nodes) {
            auto* item = new QListWidgetItem(n.text, LstClass);
            item->setData(Qt::UserRole, n.key.mid(1));
        }
    } else {
        TvwDept->ClearNodes();
        for (const PersonTreeNode& n : teams.nodes)
            TvwDept->AddNode(QString(), n.key, n.text);
    }
    // In the tree form the department nodes have just been replaced, so the tree no longer counts
    // as built.
    m_treeBuilt = false;
    if (!teams.message.isEmpty())
        ShowInfo(teams.message);
}

// The separate list was filled once in the constructor and is only shown again with no team
// selected; the tree form reads the teams anew each time.
void PersonPanel::showTeams() {
    m_model->clear();
    fillGrid();
    if (LstClass) {
        TvwDept->hide();
        LstClass->show();
        LstClass->setEnabled(true);
        LstClass->clearSelection();
        return;
    }
    TvwDept->show();
    TvwDept->setEnabled(true);
    fillTeams();
}

void PersonPanel::askCodes() {
    QString codes;
    bool confirmed = false;
    if (preset().codesInput == PersonPreset::CodesInput::InputBox) {
        const auto answer = InputBox(this, preset().codesPrompt, preset().codesTitle);
        confirmed = answer.has_value();
        codes = answer.value_or(QString());
    } else if (const auto& show = PersonCodeDialogHook::instance().show) {
        confirmed = show(this, codes);
    }
    if (!confirmed) {
        backToDepartment();
        return;
    }
    hideTree();
    // Confirming with nothing typed is not a cancel: the preset decides what becomes of the list.
    // Blanks alone count as nothing, but other input goes to the model as typed, untrimmed.
    if (codes.trimmed().isEmpty()) {
        switch (preset().emptyCodes) {
        case PersonPreset::EmptyCodes::EmptiesList:
            m_model->clear();
            fillGrid();
            break;
        case PersonPreset::EmptyCodes::KeepsList:
            break;
        case PersonPreset::EmptyCodes::BackToDepartment:
            backToDepartment();
            break;
        }
        return;
    }
    afterListing(m_model->listCodes(codes));
}

void PersonPanel::askCondition() {
    clsQueryDefine query;
    query.setCaption(QStringLiteral("查询定义"));
    if (!query.Init(state().login, QStringLiteral("0102")))
        return;
    if (!query.Show(this)) {
        backToDepartment();
        return;
    }
    hideTree();
    const auto condition = query.Condition();
    // A condition that cannot be had is told to the clerk, and the list is left as it stands.
    if (!condition) {
        if (korva::platform::isClassic())
            ShowMsg(QStringLiteral("条件解析失败"), 0, QStringLiteral("提示信息"));
        else
            ShowInfo(preset().conditionError);
        return;
    }
    // Both parts must be blank for the condition to count as empty; it then empties the list
    // without asking the model. A FromPart alone is still listed.
    if (condition->FromPart.trimmed().isEmpty() && condition->WherePart.text.trimmed().isEmpty()) {
        m_model->clear();
        fillGrid();
        return;
    }
    afterListing(m_model->listCondition(PersonCondition{condition->FromPart, condition->WherePart}));
}

void PersonPanel::showAll() {
    hideTree();
    afterListing(m_model->listAll());
}

// While the box is ticked the combo is disabled and shows no entry, so modeIndex() answers -1. On
// unticking, the combo is enabled first because a disabled widget cannot take the focus that
// backToDepartment() gives it.
void PersonPanel::onAllChecked(bool on) {
    comSelMean->setEnabled(!on);
    if (on) {
        {
            const QSignalBlocker block(comSelMean);
            comSelMean->setCurrentIndex(-1);
        }
        showAll();
    } else {
        backToDepartment();
    }
}

// The mode and the key's first letter must agree, else the click is ignored and no signal is sent.
// The list is filled before nodeClicked goes out, so a listener already finds the new persons in
// the model.
void PersonPanel::onNodeClick(int index) {
    const QString key = TvwDept->NodeKey(index);
    const int mode = comSelMean->currentIndex();
    QString message;
    if (mode == static_cast<int>(PersonMode::Department) && key.startsWith(QLatin1Char('R')))
        message = m_model->listRoot();
    else if (mode == static_cast<int>(PersonMode::Department) && key.startsWith(QLatin1Char('D')))
        message = m_model->listDepartment(key.mid(1));
    else if (mode == static_cast<int>(PersonMode::Team) && key.startsWith(QLatin1Char('C')))
        message = m_model->listTeam(key.mid(1));
    else
        return;
    afterListing(message);
    emit nodeClicked(key);
}

// The code was stored without its letter, so teamClicked carries "05" where nodeClicked would
// carry "C05".
void PersonPanel::onTeamClick() {
    const QListWidgetItem* item = LstClass->currentItem();
    if (!item)
        return;
    const QString code = item->data(Qt::UserRole).toString();
    afterListing(m_model->listTeam(code));
    emit teamClicked(code);
}

// The grid is refilled even when there is a message, so it matches the model. The list form then
// emits listFilled with the count in either case; the direct form emits choiceMade only when there
// was no message.
void PersonPanel::afterListing(const QString& message) {
    fillGrid();
    if (!message.isEmpty())
        ShowInfo(message);
    if (!preset().direct)
        emit listFilled(m_model->count());
    else if (message.isEmpty())
        emit choiceMade();
}

// ---- the list --------------------------------------------------------------------------------

void PersonPanel::fillGrid() {
    // The direct form has no grid, so callers need not check the form before calling.
    if (!SGrdWorker)
        return;
    const auto& columns = preset().columns;
    const int n = m_model->count();
    SGrdWorker->setRedraw(false);
    // Cutting down to the header row first drops the old persons' rows before the columns change.
    // Three persons then give 4 rows; none gives 1, or 2 when the preset wants a blank row.
    SGrdWorker->setRows(1);
    SGrdWorker->setCols(static_cast<int>(columns.size()));
    SGrdWorker->setRows(n + 1 + (n == 0 && preset().blankRowWhenEmpty ? 1 : 0));
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        SGrdWorker->setTextMatrix(0, c, columns[size_t(c)].header);
        SGrdWorker->setColAlignment(c, 1);
    }
    const auto& persons = m_model->persons();
    for (int r = 0; r < n; ++r) {
        const ListedPerson& p = persons[size_t(r)];
        for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
            // The preset names its columns by field; a name not matched below leaves the cell
            // blank.
            const QString& f = columns[size_t(c)].field;
            const QString* v = nullptr;
            if (f == QLatin1String("cPsn_Num"))
                v = &p.code;
            else if (f == QLatin1String("cPsn_Name"))
                v = &p.name;
            else if (f == QLatin1String("vCardNo"))
                v = &p.card;
            else if (f == QLatin1String("cDepCode"))
                v = &p.deptCode;
            else if (f == QLatin1String("cDepName"))
                v = &p.deptName;
            else if (f == QLatin1String("cDutyClass"))
                v = &p.team;
            else if (f == QLatin1String("rtbmRule"))
                v = &p.rule;
            SGrdWorker->setTextMatrix(r + 1, c, v ? *v : QString());
        }
    }
    paintRows();
    setColumnWidths();
    SGrdWorker->setRedraw(true);
}

void PersonPanel::paintRows() {
    if (!SGrdWorker)
        return;
    const auto& persons = m_model->persons();
    // Person r stands in grid row r + 1, under the header. Unselected rows are set too, which
    // takes away marks the grid still shows from before. The second bound keeps the loop within
    // the rows the grid has.
    for (int r = 0; r < static_cast<int>(persons.size()) && r + 1 < SGrdWorker->Rows(); ++r)
        SGrdWorker->SelectRow(r + 1, persons[size_t(r)].selected);
}

// The rows are repainted before the signal, so listeners see grid and model agree. In the direct
// form only the signal remains.
void PersonPanel::changed(PersonGesture gesture) {
    if (SGrdWorker) {
        SGrdWorker->setRedraw(false);
        paintRows();
        SGrdWorker->setRedraw(true);
    }
    emit selectionChanged(gesture);
}

void PersonPanel::setColumnWidths() {
    if (!SGrdWorker)
        return;
    const auto& columns = preset().columns;
    int shown = 0;
    for (const auto& c : columns)
        shown += c.shown ? 1 : 0;
    // The shown columns share the width equally and hidden ones get 0. A grid 400 pixels wide is
    // 6000 twips; less 60, three shown columns get 1980 each, or minShownWidth if that is larger.
    // With no column shown the division is skipped.
    const int twips = SGrdWorker->width() * 15;
    const int each = shown ? std::max(preset().minShownWidth, (twips - 60) / shown) : 0;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        SGrdWorker->setColWidth(c, columns[size_t(c)].shown ? each : 0);
}

void PersonPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    setColumnWidths();
}

// Row and RowSel differ after a drag. Grid rows are one ahead of the model's, so a drag from row 2
// to row 5 marks persons 1 to 4. A click on the header, row 0, does nothing.
void PersonPanel::onGridClick() {
    const int row = SGrdWorker->Row(), end = SGrdWorker->RowSel();
    if (end != row) {
        // The release of a drag: the range, then the click that ends it.
        if (m_model->selectRange(row - 1, end - 1)) {
            // The click's own answer is not needed, since the range has already changed the
            // selection and is announced once, as Range.
            if (preset().clickGuard)
                m_model->click(row - 1);
            changed(PersonGesture::Range);
        }
        return;
    }
    if (row >= 1 && m_model->click(row - 1))
        changed(PersonGesture::Click);
}

// With clickGuard a right press goes to the model and is swallowed, whether or not it changed
// anything, so the grid never handles it. Other events pass through.
bool PersonPanel::eventFilter(QObject* watched, QEvent* event) {
    if (SGrdWorker && watched == SGrdWorker->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && preset().clickGuard) {
        if (m_model->rightButton())
            changed(PersonGesture::RightButton);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PersonPanel::setSelectionEnabled(bool enabled) {
    // Enabling the panel must not open the combo while chkAll is ticked, as the box rules it out.
    comSelMean->setEnabled(enabled && !(chkAll && chkAll->isChecked()));
    TvwDept->setEnabled(enabled);
    if (LstClass)
        LstClass->setEnabled(enabled);
    if (chkAll)
        chkAll->setEnabled(enabled);
    cmdSelAll->setEnabled(enabled);
    cmdInvertSel->setEnabled(enabled);
    if (SGrdWorker)
        SGrdWorker->setEnabled(enabled);
}

void PersonPanel::clearSelection() {
    m_model->clearSelection();
    changed(PersonGesture::Clear);
}

// ---- writers ---------------------------------------------------------------------------------

bool PersonPanel::report(const QString& message) {
    if (message.isEmpty())
        return true;
    ShowInfo(message);
    return false;
}

namespace {
// A work table is written in a transaction, which may wait for another user's write.
QString underWaitCursor(const std::function<QString()>& write) {
    // Lives until the write has returned, so the wait cursor ends before report() shows a message.
    const platform::WaitCursor waiting;
    return write();
}
} // namespace

bool PersonPanel::writeSelectedPersons() {
    return report(underWaitCursor([this] { return m_model->writeSelectedPersons(); }));
}
bool PersonPanel::writeShownPersons(int page, int pageSize) {
    return report(underWaitCursor([&] { return m_model->writeShownPersons(page, pageSize); }));
}
bool PersonPanel::savePersonsWithRule() {
    return report(underWaitCursor([this] { return m_model->savePersonsWithRule(); }));
}
bool PersonPanel::removeNonServingPersons() {
    return report(underWaitCursor([this] { return m_model->removeNonServingPersons(); }));
}

bool PersonPanel::writeDirect() {
    const int mode = comSelMean->currentIndex();
    // The index is -1 when the combo shows no entry; it is raised to 0 so that the cast gives the
    // first mode.
    return report(underWaitCursor([&] { return m_model->writeDirect(static_cast<PersonMode>(std::max(0, mode))); }));
}

} // namespace korva::host
