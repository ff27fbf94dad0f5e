/*
 * Checks, against the fixture's database, how a person selection is filled, marked and written
 * out. A preset sets the columns, captions and messages; a list call fills the persons in memory,
 * gestures or selectAll mark them, and a write call copies the marked ones into the table named by
 * personTable(), which the tests read back with SQL. So the order is list, mark, write, except for
 * the direct presets, which keep only the choice and let writeDirect fetch the persons. Calls that
 * can fail return a message, and an empty one means success, even when nobody was found.
 */
#include "host/PersonSelection.h"
#include "PersonFixture.h"
#include "platform/data/DbError.h"
#include "platform/services/Edition.h"

using namespace korva;
using namespace korva::host;
using korva::test::PersonFixture;

namespace {

// Keeps list order, so a comparison with the expected codes checks the sorting as well as the
// membership.
QStringList codesOf(const std::vector<ListedPerson>& persons) {
    QStringList out;
    for (const ListedPerson& p : persons)
        out << p.code;
    return out;
}

// One character per person, x for selected, joined into a single string: nine persons with indices
// 2 to 5 selected give "..xxxx...". Position in the string is the index that click() and
// selectRange() take.
QStringList flags(const PersonSelection& s) {
    QStringList out;
    for (const ListedPerson& p : s.persons())
        out << (p.selected ? QStringLiteral("x") : QStringLiteral("."));
    return QStringList{out.join(QString())};
}

} // namespace

class PersonSelectionTest : public PersonFixture {};

TEST_F(PersonSelectionTest, DepartmentTreeHangsOrphansUnderTheirNearestListedAncestor) {
    PersonSelection s(db(), tbmTeamManagePersons());
    const auto tree = s.departmentTree();
    EXPECT_TRUE(tree.message.isEmpty());
    // Each node becomes key<parent, so one comparison covers the keys, the nesting and the order,
    // in which a parent comes before its children. The root's own parent key is empty, hence "R<".
    QStringList got;
    for (const PersonTreeNode& n : tree.nodes)
        got << n.key + QLatin1Char('<') + n.parentKey;
    // 0102 is ended: its open child hangs under 01; 990 names no parent: under the root.
    EXPECT_EQ(got, (QStringList{"R<", "D01<R", "D0101<D01", "D0102001<D01", "D02<R", "D0201<D02", "D0_<R",
                                "D990<R"}));
    EXPECT_EQ(tree.nodes[1].text, "(01)总部");

    // With an end date in the past on every department only the root node is left. Whether that
    // earns a message depends on the preset: the first one stays silent, the day result preset
    // reports that there is no department.
    db().exec("UPDATE Department SET dDepEndDate = ?", {QStringLiteral("2020-01-01")});
    const auto bare = s.departmentTree();
    ASSERT_EQ(bare.nodes.size(), 1u);
    EXPECT_EQ(bare.nodes[0].key, "R");
    EXPECT_TRUE(bare.message.isEmpty());
    PersonSelection listed(db(), tbmDayResultComputePersons());
    EXPECT_EQ(listed.departmentTree().message, "没有部门信息！");
}

TEST_F(PersonSelectionTest, TeamsAsTreeNodesOrAsCodeNameItems) {
    PersonSelection tree(db(), tbmTeamManagePersons());
    PersonSelection list(db(), tbmMonthDataCollectPersons());
    // The node keys have the same form in both, C and the team code. Only the text differs: the
    // bare name in a tree, "(code)name" in a list.
    const auto a = tree.teamList(), b = list.teamList();
    ASSERT_EQ(a.nodes.size(), 2u);
    EXPECT_EQ(a.nodes[0].key, "CA1");
    EXPECT_EQ(a.nodes[0].text, "一班");
    EXPECT_EQ(b.nodes[1].key, "CA2");
    EXPECT_EQ(b.nodes[1].text, "(A2)二班");
}

// Every preset's person lists, mode by mode, over the one fixture.
TEST_F(PersonSelectionTest, EachPresetListsTheRightPersonsPerMode) {
    enum Op { Root, Dept, Team, Codes, All, Custom };
    // One call on a fresh selection. The argument is unused for Root and All, and allSelected is
    // set just for the code lists that find somebody, because listing by codes selects its result
    // at once.
    struct Case {
        const PersonPreset* preset;
        Op op;
        QString arg;
        QStringList expected;
        bool allSelected = false;
    };
    const PersonPreset* sched = &tbmTeamManagePersons();
    const PersonPreset* swipe = &tbmDataImportPersons();
    const PersonPreset* deal = &tbmUsualDealPersons();
    const PersonPreset* day = &tbmDayResultComputePersons();
    const PersonPreset* month = &tbmMonthDataCollectPersons();
    // In "01, A 2" the first code is looked for anywhere in a person's code, so it finds 001, 1001
    // and A201. The blank inside "A 2" does not split it, or a lone 2 would have brought in 002.
    // Input of separators and quotes alone lists nobody without a message. Department "0_" must
    // give only 008: taken as a LIKE wildcard, the underscore would also match 01 and 02. The "O'"
    // rows show that an apostrophe in a condition does not break the statement.
    const Case cases[] = {
        // The schedule lists by code, as the other workbenches do, and only persons of existing
        // departments outside the team and all-persons modes.
        {sched, Root, {}, {"001", "002", "003", "004", "008", "1001", "A201"}},
        {sched, Dept, "01", {"001", "002", "003", "1001"}},
        {sched, Dept, "0_", {"008"}},
        {sched, Team, "A1", {"001", "002", "005"}},
        {sched, Codes, "01, A 2", {"001", "1001", "A201"}, true},
        {sched, Codes, " ,,' ", {}},
        {sched, All, {}, {"001", "002", "003", "004", "005", "008", "1001", "A201"}},
        {sched, Custom, "O'", {"002"}},
        // Elsewhere by code; the swipe and business roots take every attendance person.
        {swipe, Root, {}, {"001", "002", "003", "004", "005", "006", "008", "1001", "A201"}},
        {swipe, Team, "A1", {"001", "002", "005", "006"}},
        {swipe, All, {}, {"001", "002", "003", "004", "005", "006", "008", "1001", "A201"}},
        {swipe, Custom, "O'", {"002"}},
        {deal, Root, {}, {"001", "002", "003", "004", "005", "006", "008", "1001", "A201"}},
        {deal, Dept, "02", {"004", "A201"}},
        // The daily and month results: the root only those with a department code.
        {day, Root, {}, {"001", "002", "003", "004", "006", "008", "1001", "A201"}},
        {day, Codes, "01, A 2", {"001", "1001", "A201"}, true},
        {day, Custom, "O'", {"002"}},
        {month, Team, "A2", {"003", "004"}},
        {month, All, {}, {"001", "002", "003", "004", "005", "006", "008", "1001", "A201"}},
    };
    for (const Case& c : cases) {
        // The operation shows up as its number in the enum, from 0 for Root to 5 for Custom.
        SCOPED_TRACE(QStringLiteral("%1 op %2 %3").arg(c.preset->name).arg(c.op).arg(c.arg).toStdString());
        PersonSelection s(db(), *c.preset);
        QString message;
        switch (c.op) {
        case Root:
            message = s.listRoot();
            break;
        case Dept:
            message = s.listDepartment(c.arg);
            break;
        case Team:
            message = s.listTeam(c.arg);
            break;
        case Codes:
            message = s.listCodes(c.arg);
            break;
        case All:
            message = s.listAll();
            break;
        case Custom:
            message = s.listCondition(nameContains(c.arg));
            break;
        }
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        EXPECT_EQ(codesOf(s.persons()), c.expected);
        // Either everybody is selected or nobody; a list call never leaves a part of the list
        // marked in these cases.
        EXPECT_EQ(s.selectedCount(), c.allSelected ? s.count() : 0);
    }
}

TEST_F(PersonSelectionTest, ListedPersonsCarryTheirFieldsAndNoRightsListsNobody) {
    PersonSelection s(db(), tbmTeamManagePersons());
    ASSERT_TRUE(s.listTeam("A1").isEmpty());
    // Team A1 lists 001, 002 and 005 in that order, which the fixed indices rely on. 005 has no
    // department name but still belongs to the team list; an inner join on departments would lose
    // it.
    const ListedPerson& none = s.persons()[2];
    EXPECT_EQ(none.code, "005");
    EXPECT_TRUE(none.deptName.isEmpty());
    const ListedPerson& obrien = s.persons()[1];
    EXPECT_EQ(obrien.name, "O'Brien");
    EXPECT_EQ(obrien.deptName, "财务");
    EXPECT_EQ(obrien.card, "K002");
    EXPECT_EQ(obrien.team, "A1");

    // The third argument supplies a rights condition that is added to the list statements. 1=2
    // holds for no row, so the list is empty, yet the message stays empty too: having no rights is
    // not an error.
    PersonSelection nobody(db(), tbmTeamManagePersons(), [](const QString&) {
        return SqlCondition{QStringLiteral("1=2"), {}};
    });
    for (auto list : {&PersonSelection::listRoot, &PersonSelection::listAll}) {
        EXPECT_TRUE((nobody.*list)().isEmpty());
        EXPECT_EQ(nobody.count(), 0);
    }
}

TEST_F(PersonSelectionTest, RefusedStatementsAndForeignConditionsReportThePresetsMessage) {
    PersonSelection s(db(), tbmDataImportPersons());
    ASSERT_TRUE(s.listAll().isEmpty());
    // A condition carries its own table list. One that names a further table is turned down with
    // the parsing message, and the persons listed before are gone as well.
    PersonCondition foreign = nameContains("a");
    foreign.from = QStringLiteral("hr_hi_person, qvsystem.UA_User");
    EXPECT_EQ(s.listCondition(foreign), "查询条件解析失败！");
    EXPECT_EQ(s.count(), 0);
    // Filled again so that the count of 0 after the next failure proves that the list was emptied,
    // not that it was empty already. Here the table is accepted and the database refuses the
    // unknown column.
    ASSERT_TRUE(s.listAll().isEmpty());
    EXPECT_EQ(s.listCondition(PersonCondition{"hr_hi_person", {"hr_hi_person.nosuch = ?", {1}}}),
              "填充人员列表过程发生错误！");
    EXPECT_EQ(s.count(), 0); // the list was emptied first

    // An exception thrown while the rights are read must not leave listRoot(); it comes back as
    // the same message as a refused statement.
    PersonSelection unreadable(db(), tbmTeamManagePersons(), [](const QString&) -> SqlCondition {
        throw platform::DbError(QStringLiteral("rights cannot be read"));
    });
    EXPECT_EQ(unreadable.listRoot(), "填充人员列表过程发生错误！");
    EXPECT_EQ(unreadable.count(), 0);
}

TEST_F(PersonSelectionTest, ClassicCodesAreOnePatternAndNotSelected) {
    // The edition is global to the process, so it is put back right after the call, before the
    // checks. The same codes in the Korva edition would come back selected; here the three matches
    // of 01 stay unmarked.
    platform::setEdition(platform::Edition::Classic);
    PersonSelection s(db(), tbmDataImportPersons());
    EXPECT_TRUE(s.listCodes(" 01 ").isEmpty());
    platform::setEdition(platform::Edition::Korva);
    EXPECT_EQ(codesOf(s.persons()), (QStringList{"001", "1001", "A201"}));
    EXPECT_EQ(s.selectedCount(), 0);
}

TEST_F(PersonSelectionTest, GesturesWithAndWithoutTheClickGuard) {
    PersonSelection s(db(), tbmDataImportPersons());
    ASSERT_TRUE(s.listAll().isEmpty()); // nine persons
    // A drag over rows 3 to 6 (indices 2..5), then the click that ends it.
    EXPECT_TRUE(s.selectRange(5, 2));
    EXPECT_FALSE(s.click(5));
    EXPECT_EQ(flags(s), QStringList{"..xxxx..."});
    EXPECT_TRUE(s.click(0));
    EXPECT_EQ(flags(s), QStringList{"x.xxxx..."});
    // The right button clears everything and swallows the next click.
    EXPECT_TRUE(s.rightButton());
    EXPECT_FALSE(s.click(1));
    EXPECT_EQ(s.selectedCount(), 0);
    // Index 1 is now the only one selected, which makes the two inversions exact opposites of each
    // other.
    EXPECT_TRUE(s.click(1));
    s.invert();
    EXPECT_EQ(flags(s), QStringList{"x.xxxxxxx"});
    s.invert();
    EXPECT_EQ(flags(s), QStringList{".x......."});
    // Nine persons have indices 0 to 8, so -1 and 9 are just outside; both are refused without
    // touching the selection.
    EXPECT_FALSE(s.click(-1));
    EXPECT_FALSE(s.click(9));

    // Without the guard the click after the drag counts: it takes index 5 out of 2 to 5 again and
    // leaves three. The right button returns false here and keeps the selection.
    PersonSelection plain(db(), tbmDayResultComputePersons());
    ASSERT_TRUE(plain.listAll().isEmpty());
    EXPECT_TRUE(plain.selectRange(2, 5));
    EXPECT_TRUE(plain.click(5)); // no guard: the click toggles
    EXPECT_EQ(flags(plain), QStringList{"..xxx...."});
    EXPECT_FALSE(plain.rightButton());
    EXPECT_EQ(plain.selectedCount(), 3);
}

TEST_F(PersonSelectionTest, WritesSelectedPersonsInListOrderAndPagesOfThem) {
    addPersons(450);
    PersonSelection s(db(), tbmTeamManagePersons());
    ASSERT_TRUE(s.listDepartment("0201").isEmpty());
    ASSERT_EQ(s.count(), 451); // 004 and the 450
    s.selectAll();
    ASSERT_TRUE(s.writeSelectedPersons().isEmpty());
    const QString t = s.personTable();
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM " + t).toInt(), 451);
    // iOrder counts from 1 in list order: 004 is row 1, so the first added person, B0000, is row
    // 2.
    EXPECT_EQ(db().scalar("SELECT cPsn_Num FROM " + t + " WHERE iOrder = 2").toString(), "B0000");

    // 45 selected at page size 30: page 2 holds the 31st to the 45th.
    s.clearSelection();
    // Marks indices 10, 12 and so on to 98, which are 45 persons. The gaps matter: pages count
    // selected persons, not list rows.
    for (int i = 10; i < 100; i += 2)
        s.click(i);
    ASSERT_EQ(s.selectedCount(), 45);
    ASSERT_TRUE(s.writeShownPersons(2, 30).isEmpty());
    const auto shown = db().query("SELECT cPsn_Num FROM " + s.shownTable() + " ORDER BY iOrder");
    ASSERT_EQ(shown.RecordCount(), 15);
    // The selected person number k, from 0, sits at index 10 + 2k. Page 2 starts at k = 30, index
    // 70, and ends at k = 44, index 98.
    EXPECT_EQ(shown.at(0, 0).toString(), s.persons()[10 + 2 * 30].code);
    EXPECT_EQ(shown.at(14, 0).toString(), s.persons()[10 + 2 * 44].code);
    // Page 3 would begin with the 61st selected person. A page past the end is no error, but it
    // must clear the rows of the page shown before.
    ASSERT_TRUE(s.writeShownPersons(3, 30).isEmpty());
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM " + s.shownTable()).toInt(), 0);
}

TEST_F(PersonSelectionTest, AnApostropheIsWrittenAndAFailedWriteKeepsThePreviousRows) {
    PersonSelection s(db(), tbmTeamManagePersons());
    ASSERT_TRUE(s.listTeam("A1").isEmpty());
    s.selectAll();
    ASSERT_TRUE(s.writeSelectedPersons().isEmpty());
    const QString t = s.personTable();
    EXPECT_EQ(db().scalar("SELECT cPsn_Name FROM " + t + " WHERE cPsn_Num = '002'").toString(), "O'Brien");
    // From here the table takes no more rows. Just one person is selected for the second write, so
    // the three rows counted afterwards can only be the old ones: removing them and inserting the
    // new ones must succeed or fail together.
    refuseInserts(t);
    s.clearSelection();
    s.click(0);
    EXPECT_EQ(s.writeSelectedPersons(), "保存选中人员信息的过程中发生错误，请重试！");
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM " + t).toInt(), 3);
}

TEST_F(PersonSelectionTest, RuleFormTakesRuleDefaultsAndBlankRulesBecomeRule00) {
    // Gives rule 00 defaults that can be told apart from those of rule 01, and changes a name in
    // hr_hi_person to show that it reaches the written row.
    db().exec("UPDATE hr_tm_Rule SET cDefaultDuty = 'D0', cRestType = 'R0' WHERE cCode = '00'");
    db().exec("UPDATE hr_hi_person SET cPsn_Name = '新名' WHERE cPsn_Num = '001'");
    PersonSelection s(db(), tbmTeamManagePersons());
    ASSERT_TRUE(s.listRoot().isEmpty());
    s.selectAll();
    ASSERT_TRUE(s.savePersonsWithRule().isEmpty());
    const auto rs =
        db().query("SELECT cPsn_Num, rtbmRule, cDefaultDuty, cRestType, cPsn_Name, cDepCode FROM " +
                   s.personTable() + " ORDER BY iOrder");
    // Persons with a blank rule are written with 00 and its D0 and R0. A201 keeps its code 9Z with
    // empty defaults: a rule code that is filled in is not replaced by 00.
    struct Row {
        const char *code, *rule, *duty, *rest;
    } expected[] = {{"001", "01", "D1", "R1"}, {"002", "00", "D0", "R0"}, {"003", "00", "D0", "R0"},
                    {"004", "01", "D1", "R1"}, {"008", "00", "D0", "R0"}, {"1001", "01", "D1", "R1"},
                    {"A201", "9Z", "", ""}};
    ASSERT_EQ(rs.RecordCount(), 7);
    for (int r = 0; r < 7; ++r) {
        SCOPED_TRACE(expected[r].code);
        EXPECT_EQ(rs.at(r, 0).toString(), expected[r].code);
        EXPECT_EQ(rs.at(r, 1).toString(), expected[r].rule);
        EXPECT_EQ(rs.at(r, 2).toString(), expected[r].duty);
        EXPECT_EQ(rs.at(r, 3).toString(), expected[r].rest);
    }
    EXPECT_EQ(rs.at(0, 4).toString(), "新名");
    EXPECT_EQ(rs.at(0, 5).toString(), "01");

    // Without rule '00' nothing is written.
    db().exec("DELETE FROM hr_tm_Rule WHERE cCode = '00'");
    // One person is selected now, so a write that went through would leave 1 row instead of the 7
    // from before.
    s.clearSelection();
    s.click(0);
    EXPECT_EQ(s.savePersonsWithRule(), "保存选中人员信息的过程中发生错误，请重试！");
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM " + s.personTable()).toInt(), 7);
}

TEST_F(PersonSelectionTest, ServingFilterDropsPersonsOutOfService) {
    PersonSelection s(db(), tbmTeamManagePersons());
    ASSERT_TRUE(s.listDepartment("02").isEmpty());
    s.selectAll();
    ASSERT_TRUE(s.writeSelectedPersons().isEmpty());
    // Works on the rows already written, so it has to follow the write. Department 02 gave 004 and
    // A201, and only A201 remains.
    ASSERT_TRUE(s.removeNonServingPersons().isEmpty());
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM " + s.personTable() + " WHERE cPsn_Num = '004'").toInt(), 0);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM " + s.personTable()).toInt(), 1);
    // Takes codes directly and needs no selection. The result keeps the order of the argument, 001
    // last, and drops 004 as well as the code that belongs to nobody.
    EXPECT_EQ(PersonSelection::ServingPersons(db(), {"004", "008", "A201", "nobody", "001"}),
              (QStringList{"008", "A201", "001"}));
}

TEST_F(PersonSelectionTest, DirectFormWritesTheChoiceItself) {
    for (const PersonPreset* preset : {&tbmMonthDataStatPersons(), &tbmDayDataStatPersons()}) {
        SCOPED_TRACE(preset->name.toStdString());
        PersonSelection s(db(), *preset);
        // No department or team has been chosen yet, and writeDirect reports that instead of
        // writing an empty table.
        EXPECT_EQ(s.writeDirect(PersonMode::Department), "没有选中任何部门！");
        EXPECT_EQ(s.writeDirect(PersonMode::Team), "没有选中任何班组！");
        ASSERT_TRUE(s.listDepartment("01").isEmpty());
        EXPECT_EQ(s.count(), 0); // nothing listed
        ASSERT_TRUE(s.writeDirect(PersonMode::Department).isEmpty());
        const QString t = s.personTable();
        EXPECT_EQ(db().query("SELECT cPsn_Num FROM " + t + " ORDER BY iOrder").RecordCount(), 4);
        // A code text without any code is still a choice, unlike a missing department: the write
        // succeeds with no persons and replaces the four rows of department 01.
        ASSERT_TRUE(s.listCodes(",,").isEmpty());
        ASSERT_TRUE(s.writeDirect(PersonMode::Codes).isEmpty());
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM " + t).toInt(), 0);
        ASSERT_TRUE(s.listTeam("A2").isEmpty());
        ASSERT_TRUE(s.writeDirect(PersonMode::Team).isEmpty());
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM " + t).toInt(), 2);
    }
}

TEST(PersonPresets, CaptionsAndModesPerWorkbench) {
    struct Case {
        const PersonPreset* preset;
        const char *codes, *all; // the third and fifth captions; no fifth: ""
        bool teamsInTree, direct;
    } cases[] = {
        {&tbmTeamManagePersons(), "人员编号", "所有人员", true, false},
        {&tbmDataImportPersons(), "人员编号", "所有人员", true, false},
        {&tbmUsualDealPersons(), "人员编号", "全部人员", true, false},
        {&tbmDayResultComputePersons(), "人员编码", "所有人员", false, false},
        {&tbmMonthDataCollectPersons(), "人员编码", "所有人员", false, false},
        {&tbmDayDataStatPersons(), "人员编码", "", false, true},
        {&tbmMonthDataStatPersons(), "人员编码", "", false, true},
    };
    // Ties the table to the registered presets, so adding a preset without a row here fails.
    ASSERT_EQ(AllPersonPresets().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset->name.toStdString());
        const QStringList& m = c.preset->modeCaptions;
        ASSERT_GE(m.size(), 4);
        EXPECT_EQ(m.mid(0, 2), (QStringList{"部门", "班组"}));
        EXPECT_EQ(m[2], QString::fromUtf8(c.codes));
        EXPECT_EQ(m[3], "自定义条件");
        // value() gives an empty string past the end, which is how a preset with four captions
        // matches "". The indexing of m[2] and m[3] depends on the size check above.
        EXPECT_EQ(m.value(4), QString::fromUtf8(c.all));
        EXPECT_EQ(c.preset->teamsInTree, c.teamsInTree);
        EXPECT_EQ(c.preset->direct, c.direct);
        // A direct preset lists nobody and so has no columns; the others must at least have the
        // person code column.
        EXPECT_EQ(c.preset->direct, c.preset->columns.empty());
        if (!c.direct)
            EXPECT_GE(c.preset->columnOf("cPsn_Num"), 0);
    }
}
