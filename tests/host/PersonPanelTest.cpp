/*
 * Drives PersonPanel through real mouse clicks, mode changes and scripted dialogs, and checks the
 * listed codes, painted rows, signals, prompts and work table counts. Each test opens the panel
 * with a preset, which decides the modes offered, how codes are asked for and whether there is a
 * grid. Dialog answers are installed before chooseMode, because the dialog opens and is answered
 * inside that call. The grid helpers read the panel held in m_panel, so they report on the one
 * opened last. Expected lists come from the fixture's ten persons, of whom 007 takes no attendance
 * and appears in no expected list.
 */
#include "host/PersonPanel.h"
#include "PersonFixture.h"
#include "host/InputBox.h"
#include "host/PersonPanelHooks.h"
#include "host/clsQueryDefine.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedTree.h"
#include "platform/services/Edition.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace korva;
using namespace korva::host;
using korva::platform::DialogService;
using korva::test::PersonFixture;

// Holds the one panel under test, with helpers that act on it as a user would. Helpers that touch
// the grid need a preset that has one, since SGrdWorker is null in the direct form.
class PersonPanelTest : public PersonFixture {
protected:
    void TearDown() override {
        // The panel's person selection drops its work tables through the login's connection,
        // which the base's TearDown closes.
        m_panel.reset();
        // The dialog handler, the code hook and the edition are shared by the whole process, so
        // they are put back here; otherwise a replaced hook or the Classic edition would carry
        // over into the next test.
        DialogService::clearHandler();
        PersonCodeDialogHook::instance().show = m_savedHook;
        platform::setEdition(platform::Edition::Korva);
        PersonFixture::TearDown();
    }
    // Keeps the hook as it stood before the test, so that a test may replace it and TearDown can
    // restore it.
    void SetUp() override {
        PersonFixture::SetUp();
        m_savedHook = PersonCodeDialogHook::instance().show;
    }

    // The new panel is built before the old one is destroyed by the assignment, and a reference
    // from an earlier call dangles afterwards. The wait matters because the mouse helpers take
    // their points from the laid out grid. EXPECT is used because ASSERT cannot return from a
    // function with a result.
    PersonPanel& open(const PersonPreset& preset) {
        m_panel = std::make_unique<PersonPanel>(db(), preset);
        m_panel->resize(320, 640);
        m_panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_panel.get()));
        return *m_panel;
    }
    // Row 0 is the header, so reading starts at 1. A blank row yields one empty string, which
    // makes {""} differ from the empty list of a grid with only its header.
    QStringList gridCodes() const {
        QStringList out;
        auto* g = m_panel->SGrdWorker;
        const int col = m_panel->preset().columnOf("cPsn_Num");
        for (int r = 1; r < g->Rows(); ++r)
            out << g->TextMatrix(r, col);
        return out;
    }
    QList<int> paintedRows() const {
        QList<int> out;
        for (int r = 1; r < m_panel->SGrdWorker->Rows(); ++r)
            if (m_panel->SGrdWorker->isRowPainted(r))
                out << r;
        return out;
    }
    // Aims at the person code column because other columns may have width 0. The point is in
    // viewport coordinates, so events must go to the viewport, and the row must be scrolled into
    // view.
    QPoint centre(int row) const {
        auto* g = m_panel->SGrdWorker;
        return g->visualRect(g->model()->index(row, m_panel->preset().columnOf("cPsn_Num"))).center();
    }
    void clickRow(int row) {
        QTest::mouseClick(m_panel->SGrdWorker->viewport(), Qt::LeftButton, {}, centre(row));
    }
    void drag(int from, int to) {
        QWidget* area = m_panel->SGrdWorker->viewport();
        QTest::mousePress(area, Qt::LeftButton, {}, centre(from));
        // The move is built by hand to carry no changed button but the left one held, which is how
        // Qt describes a drag. sendEvent delivers it at once, so it is handled before the release.
        QMouseEvent move(QEvent::MouseMove, centre(to), area->mapToGlobal(centre(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &move);
        QTest::mouseRelease(area, Qt::LeftButton, {}, centre(to));
    }
    // Answers the next input box with the text, or cancels it.
    void answerInputBox(std::optional<QString> text) {
        // The text is captured by value because the handler runs after this function has returned.
        // A dialog of another kind is left untouched and answered with 0.
        DialogService::setHandler([text](QDialog& d) {
            auto* box = qobject_cast<InputBoxDialog*>(&d);
            if (!box)
                return 0;
            if (text) {
                box->Text1->setText(*text);
                box->accept();
            } else {
                box->reject();
            }
            return d.result();
        });
    }
    // Fills the query definition and closes it. The first term goes into the line that remains
    // after clearTerms, further ones are added as new lines; an empty list with accept false plays
    // a cancel.
    void answerQuery(std::vector<QueryTerm> terms, bool accept = true) {
        DialogService::setHandler([terms, accept](QDialog& d) {
            auto* q = qobject_cast<PersonQueryDialog*>(&d);
            if (!q)
                return 0;
            q->clearTerms();
            for (size_t i = 0; i < terms.size(); ++i) {
                if (i == 0) {
                    q->lines()[0].field->setCurrentIndex(q->lines()[0].field->findData(terms[0].field));
                    q->lines()[0].op->setCurrentText(terms[0].op);
                    q->lines()[0].value->setText(terms[0].value);
                } else {
                    q->addTerm(terms[i]);
                }
            }
            accept ? q->accept() : q->reject();
            // The result is read back from the dialog instead of assumed, since accept() can be
            // refused and leave it open.
            return d.result();
        });
    }

    std::unique_ptr<PersonPanel> m_panel;
    // Returns true when codes were confirmed and hands them back through the QString reference.
    std::function<bool(QWidget*, QString&)> m_savedHook;
};

TEST_F(PersonPanelTest, ScheduleTreeListsAndMouseGestures) {
    PersonPanel& p = open(tbmTeamManagePersons());
    EXPECT_EQ(p.comSelMean->count(), 5);
    EXPECT_EQ(p.comSelMean->itemText(2), "人员编号");
    // This preset starts with the header alone, while the list presets start with a blank row as
    // well.
    EXPECT_EQ(p.SGrdWorker->Rows(), 1);
    EXPECT_EQ(p.TvwDept->NodeKey(1), "R");
    QSignalSpy filled(&p, &PersonPanel::listFilled);
    QSignalSpy changed(&p, &PersonPanel::selectionChanged);
    p.TvwDept->ClickNode(p.TvwDept->NodeIndex("R"));
    ASSERT_EQ(filled.size(), 1);
    // Seven of ten: 005 has no department, 006 has an unknown one and 007 takes no attendance.
    EXPECT_EQ(filled.at(0).at(0).toInt(), 7);
    // By person code, as in the other workbenches, whatever the departments.
    EXPECT_EQ(gridCodes(), (QStringList{"001", "002", "003", "004", "008", "1001", "A201"}));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(p.SGrdWorker->ColWidth(c), 0) << c; // team, rule and department name hidden
    EXPECT_GE(p.SGrdWorker->ColWidth(3), 1000);

    // A drag over rows 3 to 6: the range, and the click that ends it changes nothing.
    drag(3, 6);
    EXPECT_EQ(paintedRows(), (QList<int>{3, 4, 5, 6}));
    EXPECT_EQ(p.selectedCount(), 4);
    EXPECT_EQ(changed.last().at(0).value<PersonGesture>(), PersonGesture::Range);
    clickRow(1);
    EXPECT_EQ(paintedRows(), (QList<int>{1, 3, 4, 5, 6}));
    // The right button clears; the next click only ends the guard.
    QTest::mouseClick(p.SGrdWorker->viewport(), Qt::RightButton, {}, centre(2));
    EXPECT_EQ(p.selectedCount(), 0);
    clickRow(2);
    EXPECT_TRUE(paintedRows().isEmpty());
    clickRow(2);
    EXPECT_EQ(paintedRows(), (QList<int>{2}));
    // With row 2 of seven painted, inverting gives the other six, and inverting again brings back
    // row 2 alone.
    QTest::mouseClick(p.cmdInvertSel, Qt::LeftButton);
    EXPECT_EQ(p.selectedCount(), 6);
    QTest::mouseClick(p.cmdInvertSel, Qt::LeftButton);
    EXPECT_EQ(paintedRows(), (QList<int>{2}));
    QTest::mouseClick(p.cmdSelAll, Qt::LeftButton);
    EXPECT_EQ(p.selectedCount(), 7);

    ASSERT_TRUE(p.writeSelectedPersons());
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM " + p.selection().personTable()).toInt(), 7);

    // A department click empties the list first and lists the department's persons.
    p.TvwDept->ClickNode(p.TvwDept->NodeIndex("D0_"));
    EXPECT_EQ(gridCodes(), QStringList{"008"});
    EXPECT_EQ(p.selectedCount(), 0);
    // Teams as tree nodes.
    p.chooseMode(PersonMode::Team);
    EXPECT_EQ(p.TvwDept->NodeKey(1), "CA1");
    EXPECT_EQ(p.SGrdWorker->Rows(), 1);
    p.TvwDept->ClickNode(1);
    // Team A1 holds 001, 002, 005, 006 and 007. Person 005 is listed here although the root leaves
    // out persons without a department; 006 with the unknown department and 007 are not.
    EXPECT_EQ(gridCodes(), (QStringList{"001", "002", "005"}));
    p.setSelectionEnabled(false);
    EXPECT_FALSE(p.cmdSelAll->isEnabled());
    EXPECT_FALSE(p.SGrdWorker->isEnabled());
    EXPECT_TRUE(m_msg.shown().empty());
}

// Runs each answer through the three presets, which treat blank input differently: one shows an
// empty list, one lists everyone and one returns to the department tree.
TEST_F(PersonPanelTest, TypedCodesThroughTheStaffDialogAndTheInputBox) {
    struct Case {
        const PersonPreset* preset;
        std::optional<QString> answer; // nullopt: cancelled
        int mode;                      // the combo afterwards
        QStringList listed;            // the list afterwards (from a root list of 7 or 9 first)
        bool treeShown;
    };
    const PersonPreset* sched = &tbmTeamManagePersons();
    const PersonPreset* deal = &tbmUsualDealPersons();
    const PersonPreset* day = &tbmDayResultComputePersons();
    const QStringList schedRoot{"001", "002", "003", "004", "008", "1001", "A201"};
    const QStringList everyone{"001", "002", "003", "004", "005", "006", "008", "1001", "A201"};
    // The answer 01, A 2 lists 001, 1001 and A201, each once, although A201 also contains 01. An
    // empty answer gives nine persons under deal, 005 and 006 included, but mode 0 and a blank row
    // under day.
    const Case cases[] = {
        {sched, QString("01, A 2"), 2, {"001", "1001", "A201"}, false},
        {sched, QString(" "), 2, {}, false},
        {sched, std::nullopt, 0, {}, true},
        {sched, QString(",,"), 2, {}, false},
        {deal, QString(""), 2, everyone, false},
        {day, QString("01, A 2"), 2, {"001", "1001", "A201"}, false},
        {day, QString(""), 0, {""}, true},
        {day, std::nullopt, 0, {""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2").arg(c.preset->name, c.answer.value_or("<cancel>")).toStdString());
        PersonPanel& p = open(*c.preset);
        // Fills the list first, so an empty result afterwards proves that it was cleared.
        p.TvwDept->ClickNode(1);
        if (c.preset->codesInput == PersonPreset::CodesInput::PersonNumSet) {
            // Capturing the case by reference is fine because the hook is called within the same
            // pass of the loop.
            PersonCodeDialogHook::instance().show = [&c](QWidget*, QString& codes) {
                codes = c.answer.value_or(QString());
                return c.answer.has_value();
            };
        } else {
            answerInputBox(c.answer);
        }
        p.chooseMode(PersonMode::Codes);
        EXPECT_EQ(p.comSelMean->currentIndex(), c.mode);
        EXPECT_EQ(gridCodes(), c.listed);
        EXPECT_EQ(p.TvwDept->isVisible(), c.treeShown);
        // Persons found by typed codes come up selected, except with the deal preset. The blank
        // row under day counts as nothing selected.
        const bool codesListed = c.mode == 2 && !c.listed.isEmpty() && c.preset != deal;
        EXPECT_EQ(p.selectedCount(), codesListed ? c.listed.size() : 0);
    }
}

// Leaves the hook as it was found, so choosing the codes mode opens the real staff dialog, which
// is recognised by its object name and confirmed through its button.
TEST_F(PersonPanelTest, TheStaffLibraryFillsTheCodeHook) {
    PersonPanel& p = open(tbmDataImportPersons());
    DialogService::setHandler([](QDialog& d) {
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("Text1"));
        if (!edit || d.objectName() != QLatin1String("tbmPersonNumSet"))
            return 0;
        edit->setText("1001");
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("确定"))
                QTest::mouseClick(b, Qt::LeftButton);
        return d.result();
    });
    p.chooseMode(PersonMode::Codes);
    EXPECT_EQ(gridCodes(), QStringList{"1001"});
    EXPECT_EQ(p.selectedCount(), 1);
}

TEST_F(PersonPanelTest, CustomConditionThroughTheQueryDefinition) {
    PersonPanel& p = open(tbmDataImportPersons());
    // The apostrophe would end an SQL literal if it were pasted in unescaped; finding O'Brien
    // shows that it arrives as text.
    answerQuery({{"cPsn_Name", "包含", "O'"}});
    p.chooseMode(PersonMode::Custom);
    EXPECT_EQ(p.comSelMean->currentIndex(), 3);
    EXPECT_FALSE(p.TvwDept->isVisible());
    EXPECT_EQ(gridCodes(), QStringList{"002"});
    // A condition that cannot be read keeps the list.
    answerQuery({{"dLeaveDate", ">", "明天"}});
    p.chooseMode(PersonMode::Custom);
    EXPECT_EQ(m_msg.lastPrompt(), "查询条件解析失败！");
    EXPECT_EQ(gridCodes(), QStringList{"002"});
    // Cancelled: back to 部门 with an empty list.
    answerQuery({}, false);
    p.chooseMode(PersonMode::Custom);
    EXPECT_EQ(p.comSelMean->currentIndex(), 0);
    EXPECT_TRUE(p.TvwDept->isVisible());
    EXPECT_TRUE(gridCodes().isEmpty());

    // The edition is set before the panel is built, as the check box and the four modes are there
    // from the start. The reference p is no longer valid after the next open.
    platform::setEdition(platform::Edition::Classic);
    PersonPanel& classic = open(tbmDataImportPersons());
    EXPECT_EQ(classic.comSelMean->count(), 4);
    ASSERT_NE(classic.chkAll, nullptr);
    answerQuery({{"dLeaveDate", ">", "明天"}});
    classic.chooseMode(PersonMode::Custom);
    ASSERT_FALSE(m_msg.shown().empty());
    EXPECT_EQ(m_msg.shown().back().prompt, "条件解析失败");
    EXPECT_EQ(m_msg.shown().back().title, "提示信息");
    // Ticking the box takes the place of the modes: the combo is disabled with no entry and
    // everyone but 007 is listed. Unticking returns to the first mode with an empty list.
    QTest::mouseClick(classic.chkAll, Qt::LeftButton);
    EXPECT_FALSE(classic.comSelMean->isEnabled());
    EXPECT_EQ(classic.comSelMean->currentIndex(), -1);
    EXPECT_EQ(gridCodes().size(), 9);
    QTest::mouseClick(classic.chkAll, Qt::LeftButton);
    EXPECT_EQ(classic.comSelMean->currentIndex(), 0);
    EXPECT_TRUE(gridCodes().isEmpty());
}

// Checks a NUL character at three places: the condition builder, the query dialog and the typed
// codes. Each must refuse it with the same text.
TEST_F(PersonPanelTest, ASearchTextNoDatabaseHoldsIsRefusedWithItsMessage) {
    const QString refusal = QStringLiteral("查询内容含有无法识别的字符，请修改！");
    const QString nul = QStringLiteral("O") + QChar(0);
    QString error;
    EXPECT_FALSE(BuildQueryCondition({{"cPsn_Name", "包含", nul}}, db().dialect(), &error));
    EXPECT_EQ(error, refusal);

    // The query definition keeps its lines open for the clerk to mend.
    PersonQueryDialog query;
    query.lines()[0].value->setText(nul);
    // Called without showing the dialog, so a refusal is seen from the result, which stays other
    // than Accepted, and from the line that keeps its text.
    query.accept();
    EXPECT_NE(query.result(), QDialog::Accepted);
    EXPECT_EQ(m_msg.lastPrompt(), refusal);
    EXPECT_EQ(query.lines()[0].value->text(), nul);

    // Typed codes: the list shown stays.
    PersonPanel& p = open(tbmDayResultComputePersons());
    // A valid answer fills the list first, so that the refused one has something to leave
    // unchanged.
    answerInputBox(QStringLiteral("01"));
    p.chooseMode(PersonMode::Codes);
    const QStringList listed = gridCodes();
    ASSERT_FALSE(listed.isEmpty());
    m_msg.clear();
    answerInputBox(QStringLiteral("0") + QChar(0) + QStringLiteral("1"));
    p.chooseMode(PersonMode::Codes);
    EXPECT_EQ(m_msg.prompts(), QStringList{refusal});
    EXPECT_EQ(gridCodes(), listed);
}

// The month and day workbenches' panels: each list that cannot be read says its own text.
TEST_F(PersonPanelTest, EachListThatCannotBeReadSaysItsOwnText) {
    struct Case {
        const PersonPreset* preset;
        const char *tree, *team, *persons, *codes, *custom;
    } const cases[] = {
        {&tbmMonthDataCollectPersons(), "创建分类树的过程中没有成功", "显示班组列表的过程中没有成功，请重试！",
         "显示人员信息的过程中没有成功，请重试！", "根据编码查询人员信息的过程中没有成功，请重试！",
         "自定义查询人员信息的过程中没有成功，请重试！"},
        {&tbmDayResultComputePersons(), "创建分类树的过程中出现错误", "显示班组列表的过程中出现错误，请重试！",
         "显示人员信息的过程中出现错误，请重试！", "根据编码查询人员信息的过程中出现错误，请重试！",
         "自定义查询人员信息的过程中出现错误，请重试！"},
    };
    // Makes a table unreadable by renaming it while act runs. The act must return normally,
    // because the rename back is a plain statement after it.
    const auto gone = [this](const char* table, const std::function<void()>& act) {
        db().exec(QStringLiteral("ALTER TABLE %1 RENAME TO korva_gone").arg(QLatin1String(table)));
        act();
        db().exec(QStringLiteral("ALTER TABLE korva_gone RENAME TO %1").arg(QLatin1String(table)));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset->name.toStdString());
        m_msg.clear();
        gone("Department", [&] { open(*c.preset); });
        EXPECT_EQ(m_msg.prompts(), QStringList{c.tree});
        m_msg.clear();
        gone("hr_tm_DutyClass", [&] { open(*c.preset); }); // the team list is read once, here
        EXPECT_EQ(m_msg.prompts(), QStringList{c.team});

        // Opened while all tables exist, so the tree and the two teams are loaded and only reading
        // persons can fail below.
        PersonPanel& p = open(*c.preset);
        p.chooseMode(PersonMode::Team);
        ASSERT_EQ(p.LstClass->count(), 2);
        p.chooseMode(PersonMode::Department);
        m_msg.clear();
        gone("hr_hi_person", [&] {
            p.TvwDept->ClickNode(p.TvwDept->NodeIndex("D01"));
            p.chooseMode(PersonMode::Team);
            QTest::mouseClick(p.LstClass->viewport(), Qt::LeftButton, {},
                              p.LstClass->visualItemRect(p.LstClass->item(1)).center());
            answerInputBox(QStringLiteral("01"));
            p.chooseMode(PersonMode::Codes);
            answerQuery({{"cPsn_Name", "包含", "a"}});
            p.chooseMode(PersonMode::Custom);
            p.chooseMode(PersonMode::All);
        });
        // One prompt for each of the five actions, in order: department click, team click, codes,
        // custom condition and all persons. Choosing the team mode alone adds none.
        EXPECT_EQ(m_msg.prompts(), (QStringList{c.persons, c.persons, c.codes, c.custom, c.persons}));
    }
}

TEST_F(PersonPanelTest, TeamListAndBlankRowOfTheListPresets) {
    PersonPanel& p = open(tbmMonthDataCollectPersons());
    ASSERT_NE(p.LstClass, nullptr);
    EXPECT_EQ(p.SGrdWorker->Rows(), 2); // header and one blank row
    // The blank row is not a person, so selecting all still counts 0.
    QTest::mouseClick(p.cmdSelAll, Qt::LeftButton);
    EXPECT_EQ(p.selectedCount(), 0);
    p.chooseMode(PersonMode::Team);
    EXPECT_FALSE(p.TvwDept->isVisible());
    EXPECT_TRUE(p.LstClass->isVisible());
    ASSERT_EQ(p.LstClass->count(), 2);
    EXPECT_EQ(p.LstClass->item(1)->text(), "(A2)二班");
    QSignalSpy teams(&p, &PersonPanel::teamClicked);
    QTest::mouseClick(p.LstClass->viewport(), Qt::LeftButton, {},
                      p.LstClass->visualItemRect(p.LstClass->item(1)).center());
    ASSERT_EQ(teams.size(), 1);
    EXPECT_EQ(teams.at(0).at(0).toString(), "A2");
    EXPECT_EQ(gridCodes(), (QStringList{"003", "004"}));
    // No guard: a drag selects its range and a click toggles at once.
    p.chooseMode(PersonMode::All);
    // Mode All lists enough persons for rows 2 to 4 to exist. The click on row 4 then takes it out
    // of the range, leaving 2 and 3.
    drag(2, 4);
    EXPECT_EQ(paintedRows(), (QList<int>{2, 3, 4}));
    clickRow(4);
    EXPECT_EQ(paintedRows(), (QList<int>{2, 3}));
}

// This preset has no grid; writeDirect puts the persons of the chosen node or team straight into
// the work table. The counts 8, 2 and 4 are not running totals, so each write replaces the one
// before.
TEST_F(PersonPanelTest, DirectFormWritesTheChosenNodeOrTeam) {
    PersonPanel& p = open(tbmMonthDataStatPersons());
    EXPECT_EQ(p.SGrdWorker, nullptr);
    EXPECT_EQ(p.comSelMean->count(), 4);
    ASSERT_TRUE(p.writeDirect()); // the root, selected after the build
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM " + p.selection().personTable()).toInt(), 8);
    p.TvwDept->ClickNode(p.TvwDept->NodeIndex("D02"));
    ASSERT_TRUE(p.writeDirect());
    // Department 02 has A201 and its child 0201 has 004, so the node covers its subtree.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM " + p.selection().personTable()).toInt(), 2);
    p.chooseMode(PersonMode::Team);
    // Changing to the team mode selects no team, and the write is refused with a message until one
    // is clicked.
    EXPECT_FALSE(p.writeDirect());
    EXPECT_EQ(m_msg.lastPrompt(), "没有选中任何班组！");
    QTest::mouseClick(p.LstClass->viewport(), Qt::LeftButton, {},
                      p.LstClass->visualItemRect(p.LstClass->item(0)).center());
    ASSERT_TRUE(p.writeDirect());
    // A1 has five persons in the fixture and four are written, one more than the schedule tree
    // lists for the same team.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM " + p.selection().personTable()).toInt(), 4);
}
