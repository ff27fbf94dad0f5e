/*
 * Follows a table's columns from its item dictionary and an operator's saved column set to the
 * items and query texts a result grid uses. The fixture creates a small table with its dictionary
 * rows; load() fetches the items with the select, from and order texts, and runQuery() joins those
 * three into one statement. RebuildColumnSet writes the operator's rows, which tests change by SQL
 * or through the dialog before they load again, so the database carries the state from step to
 * step. Descriptor rows and marked rows are tested on a grid in memory.
 */
#include "host/ColumnSetCommand.h"
#include "host/ColumnSets.h"
#include "host/LibraryState.h"
#include "platform/controls/IGrid.h"
#include "platform/controls/clsColumnSetDialog.h"
#include "platform/data/DbError.h"
#include "support/KorvaFixture.h"
#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>

using namespace korva;
using namespace korva::host;
using korva::platform::IGrid;
using korva::platform::MemoryGrid;
using korva::test::KorvaFixture;

namespace {
const QString kTable = QStringLiteral("hr_tm_coltest");
const QString kLoadFailed = QStringLiteral("取得日结果栏目没有成功,请重试!");

// Holds what one load gave. The texts and the count start with marker values, so a test can see
// that a failed load has not touched them.
struct Loaded {
    std::optional<ColumnItems> items;
    QString select = QStringLiteral("<s>"), from = QStringLiteral("<f>"), order = QStringLiteral("<o>");
    qint16 fixed = -1;
    // Gives an empty list when the load failed, so a comparison of codes reports that too.
    QStringList codes() const {
        QStringList out;
        if (items)
            for (const clsItemContent& i : *items)
                out << i.strCode;
        return out;
    }
    // Only for a load that succeeded and a code that is there, as neither is checked. The lookup
    // ignores letter case: NHOURS finds nhours. The reference lives no longer than this Loaded.
    const clsItemContent& item(const QString& code) const { return *items->find(code); }
};

// A small result table and its item dictionary: texts, numbers, two references to one table,
// an item that is not displayable and a deleted one.
class ColumnSetsTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        db().exec(QStringLiteral("CREATE TABLE hr_tm_coltest (cpsn_num varchar(20), vname varchar(40), "
                                 "nhours numeric(8,2), itimes integer, cdepcode varchar(12), cdepcode2 varchar(12), "
                                 "vinner varchar(10), vgone varchar(10))"));
        // After the name come type, length, decimals and show order. Both references name the same
        // table, which forces the query to keep two joins to it apart.
        addItem("cpsn_num", "人员编号", 1, 20, 0, 1);
        addItem("vname", "姓名", 2, 40, 0, 2);
        addItem("nhours", "工时", 4, 8, 2, 3);
        addItem("itimes", "次数", 3, 4, 0, 4);
        addItem("cdepcode", "部门", 9, 12, 0, 5, "department");
        addItem("cdepcode2", "原部门", 9, 12, 0, 6, "department");
        // This item and the deleted one have real columns in the table, so only their dictionary
        // flags can keep them out of a load. That leaves six of the eight.
        addItem("vinner", "内部", 1, 10, 0, 7, {}, /*display*/ 0);
        addItem("vgone", "已删", 1, 10, 0, 8, {}, 1, /*deleted*/ 1);
        // The same table in another language.
        db().exec(QStringLiteral("INSERT INTO hr_sys_itemdict_base (ctablecode, citemcode, localeid, vitemname, "
                                 "iitemtype, iitemlen, iitemdec, bnullflag, bdefault, bdisplay, bdelflag, ishoworder) "
                                 "VALUES ('hr_tm_coltest', 'cpsn_num', 'en-US', 'Person', 1, 20, 0, 0, 0, 1, 0, 1)"));
        db().exec(QStringLiteral("INSERT INTO Department (cDepCode, cDepName) VALUES ('01', '总部'), ('02', '车间')"));
        // 0002 goes in before 0001 so that the sort can be seen to work. The NULLs cover a missing
        // number of each number type and a reference that points nowhere.
        db().exec(QStringLiteral("INSERT INTO hr_tm_coltest (cpsn_num, vname, nhours, itimes, cdepcode, cdepcode2) "
                                 "VALUES ('0002', '李四', NULL, 2, '02', '01'), ('0001', '张三', 7.5, NULL, '01', NULL)"));
    }

    void addItem(const char* code, const char* name, int type, int len, int dec, int order, const QString& ref = {},
                 int display = 1, int deleted = 0, const QString& locale = QStringLiteral("zh-CN")) {
        // An empty ref is bound as a null of string type, so the column holds NULL and not an
        // empty text.
        db().exec(QStringLiteral("INSERT INTO hr_sys_itemdict_base (ctablecode, citemcode, localeid, vitemname, "
                                 "iitemtype, iitemlen, iitemdec, bnullflag, vdefault, bdefault, bdisplay, bdelflag, "
                                 "ishoworder, vreferenceobj) VALUES (?, ?, ?, ?, ?, ?, ?, 0, NULL, 0, ?, ?, ?, ?)"),
                  {kTable, QString::fromUtf8(code), locale, QString::fromUtf8(name), type, len, dec, display, deleted,
                   order, ref.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(ref)});
    }

    Loaded load(const QString& key = {}) {
        Loaded l;
        // An empty key means the set kept under the table code.
        l.items = LoadColumnItems(kTable, l.select, l.from, l.fixed, l.order, key);
        return l;
    }
    // The grid query a result screen builds from the load, run for real.
    platform::Recordset runQuery(const Loaded& l) {
        // Running the texts catches what comparing them cannot, such as a column or alias the
        // database does not know.
        return db().query(QStringLiteral("select %1 from %2 order by %3").arg(l.select, l.from, l.order));
    }
    int setRows(const QString& user, const QString& key = QStringLiteral("hr_tm_coltest")) {
        // Compares the key exactly as stored and counts the zh-CN rows only.
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM AA_Columnset_base WHERE cuserid = ? AND cKey = ? "
                                          "AND localeid = 'zh-CN'"),
                           {user, key}).toInt();
    }
    // Loads and rebuilds go by the login's user, so everything after this call works on that
    // operator's set.
    void actAs(const QString& user) { m_login->setUserId(user); }
};
} // namespace

TEST_F(ColumnSetsTest, LoadWithoutColumnSetBuildsTheQueryFromTheDictionary) {
    const Loaded l = load();
    ASSERT_TRUE(l.items.has_value());
    EXPECT_EQ(l.codes(), QStringList({"cpsn_num", "vname", "nhours", "itimes", "cdepcode", "cdepcode2"}));
    // Numbers are wrapped so that NULL reads as 0, texts are taken as they are, and a reference
    // yields the department's name in place of its code.
    EXPECT_EQ(l.select, "hr_tm_coltest.cpsn_num,hr_tm_coltest.vname,COALESCE( hr_tm_coltest.nhours ,0) ,"
                        "COALESCE( hr_tm_coltest.itimes ,0) ,department5.cDepName,department6.cDepName");
    // The left joins keep rows whose reference is NULL: person 0001 has no second department and
    // must still appear.
    EXPECT_EQ(l.from, "hr_tm_coltest left join department as department5 on hr_tm_coltest.cdepcode=department5.cDepCode"
                      " left join department as department6 on hr_tm_coltest.cdepcode2=department6.cDepCode");
    // With no saved sort, the first two columns decide the order.
    EXPECT_EQ(l.order, "hr_tm_coltest.cpsn_num,hr_tm_coltest.vname");
    EXPECT_EQ(l.fixed, 0);
    // No column-set row: shown, caption-wide, fixed but not counted, default alignment.
    const clsItemContent& hours = l.item("NHOURS");
    EXPECT_EQ(hours.strName, "工时");
    EXPECT_EQ(hours.intType, 4);
    EXPECT_EQ(hours.intPoint, 2);
    EXPECT_TRUE(hours.blnShow);
    EXPECT_TRUE(hours.blnFixed);
    // The default width is 300 for each character of the caption: two characters give 600 here,
    // and the three of cdepcode2 give 900.
    EXPECT_EQ(hours.intColWidth, 600);
    // Numbers get alignment 7 by default; the reference below gets 1.
    EXPECT_EQ(hours.intAlign, 7);
    // Column indexes count from 1, so the third item has 3.
    EXPECT_EQ(hours.intColIndex, 3);
    EXPECT_EQ(l.item("cdepcode2").intAlign, 1);
    EXPECT_EQ(l.item("cdepcode2").intColWidth, 900);

    const platform::Recordset rs = runQuery(l);
    ASSERT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.at(0, 0).toString(), "0001");
    EXPECT_EQ(rs.at(0, 3).toInt(), 0); // a missing number reads 0
    EXPECT_EQ(rs.at(0, 4).toString(), "总部");
    EXPECT_TRUE(rs.at(0, 5).isNull());
    EXPECT_EQ(rs.at(1, 4).toString(), "车间");
    EXPECT_EQ(rs.at(1, 5).toString(), "总部"); // each reference through its own alias
}

TEST_F(ColumnSetsTest, RebuildTwiceThenLoadKeepsOneRowPerColumn) {
    // A default sort on itimes, which the rebuild has to carry into the operator's set.
    db().exec(QStringLiteral("INSERT INTO hr_bd_defaultorderfields (ckey, cfld, cOrder, itype) "
                             "VALUES ('hr_tm_coltest', 'itimes', 'desc', 2)"));
    ASSERT_TRUE(RebuildColumnSet(kTable, QString()));
    // The second run must find the rows of the first and not add them again.
    ASSERT_TRUE(RebuildColumnSet(kTable, QString()));
    EXPECT_EQ(setRows("demo"), 6);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM AA_Columndic_base WHERE cKey = 'hr_tm_coltest'")).toInt(),
              7); // the English item too
    const Loaded l = load();
    ASSERT_TRUE(l.items.has_value()) << m_msg.lastPrompt().toStdString();
    EXPECT_TRUE(m_msg.shown().empty());
    EXPECT_EQ(l.codes().size(), 6);
    // A saved sort replaces the rule of the first two columns. The blank after desc is part of the
    // text.
    EXPECT_EQ(l.order, "hr_tm_coltest.itimes desc ");
    // Only a column fixed by the saved set is counted; without a set the count was 0 although the
    // items were marked fixed.
    EXPECT_EQ(l.fixed, 1);
    EXPECT_TRUE(l.item("itimes").blnFixed);
    EXPECT_EQ(l.item("itimes").strOrder, "desc");
    // The sort uses the bare column and not the COALESCE of the select, so a NULL's place would
    // depend on the database. Now 0001 has 1 and 0002 has 2, and descending order puts 0002 first.
    db().exec(QStringLiteral("UPDATE hr_tm_coltest SET itimes = 1 WHERE itimes IS NULL")); // NULLs sort apart
    EXPECT_EQ(runQuery(l).at(0, 0).toString(), "0002");
    EXPECT_EQ(load().codes(), l.codes()); // and a second load
}

TEST_F(ColumnSetsTest, OperatorsSetDecidesOrderWidthAndVisibility) {
    ASSERT_TRUE(RebuildColumnSet(kTable));
    // Position 0 puts itimes ahead of the other columns, and 2000 and 4 differ from its defaults,
    // so all three values must come from the saved row.
    db().exec(QStringLiteral("UPDATE AA_Columnset_base SET iColPos = 0, iColWidth = 2000, iAlign = 4 "
                             "WHERE cuserid = 'demo' AND cFld = 'itimes'"));
    db().exec(QStringLiteral("UPDATE AA_Columnset_base SET bDisp = 0 WHERE cuserid = 'demo' AND cFld = 'vname'"));
    const Loaded l = load();
    ASSERT_TRUE(l.items.has_value());
    EXPECT_EQ(l.codes().first(), "itimes");
    EXPECT_EQ(l.item("itimes").intColWidth, 2000);
    EXPECT_EQ(l.item("itimes").intAlign, 4);
    // A hidden column stays in the items and the query, with no width.
    EXPECT_FALSE(l.item("vname").blnShow);
    // The update changed bDisp alone; the width of 0 is set by the load.
    EXPECT_EQ(l.item("vname").intColWidth, 0);
    EXPECT_TRUE(l.select.contains("hr_tm_coltest.vname"));
    // The saved positions count here: itimes now leads and cpsn_num follows, so they are the first
    // two.
    EXPECT_EQ(l.order, "hr_tm_coltest.itimes,hr_tm_coltest.cpsn_num");
    EXPECT_EQ(runQuery(l).RecordCount(), 2);
}

TEST_F(ColumnSetsTest, AnotherOperatorsSetNeitherHidesNorChangesMine) {
    ASSERT_TRUE(RebuildColumnSet(kTable));
    db().exec(QStringLiteral("UPDATE AA_Columnset_base SET bDisp = 0 WHERE cuserid = 'demo' AND cFld = 'vname'"));
    // A second operator whose set lacks an item the first one has.
    db().exec(QStringLiteral("INSERT INTO AA_Columnset_base (cuserid, cKey, cFld, cQryField, localeid, iColPos, "
                             "cCaption, bFixed, bDisp, iColWidth, iAlign) SELECT 'clerk2', cKey, cFld, cQryField, "
                             "localeid, iColPos, cCaption, bFixed, bDisp, 777, iAlign FROM AA_Columnset_base "
                             "WHERE cuserid = 'demo' AND cFld <> 'nhours'"));
    // The copy took over demo's hidden vname. Showing it for clerk2 makes the two sets differ, so
    // a mix-up would be noticed.
    db().exec(QStringLiteral("UPDATE AA_Columnset_base SET bDisp = 1 WHERE cuserid = 'clerk2'"));
    actAs(QStringLiteral("clerk2"));
    const Loaded b = load();
    ASSERT_TRUE(b.items.has_value());
    // He has five rows, yet six items come back: the dictionary decides which columns exist, and
    // the set only how they look.
    EXPECT_EQ(b.codes().size(), 6);
    EXPECT_EQ(b.codes().last(), "nhours"); // no row of his: after his own columns
    // 777 was written for clerk2 alone, so the width shows whose row was read.
    EXPECT_EQ(b.item("cpsn_num").intColWidth, 777);
    EXPECT_TRUE(b.item("vname").blnShow);

    // Rebuilding for one operator leaves the other's choices alone.
    ASSERT_TRUE(RebuildColumnSet(kTable));
    actAs(QStringLiteral("demo"));
    ASSERT_TRUE(RebuildColumnSet(kTable));
    // A rebuild also keeps the operator's own choices: vname stays hidden for demo.
    EXPECT_FALSE(load().item("vname").blnShow);
    EXPECT_EQ(setRows("demo"), 6);
    // The rebuild gave clerk2 the nhours row he lacked, five and one.
    EXPECT_EQ(setRows("clerk2"), 6);
}

TEST_F(ColumnSetsTest, AddedAndDroppedColumnsFollowTheDictionary) {
    ASSERT_TRUE(RebuildColumnSet(kTable));
    ASSERT_TRUE(load().items.has_value());
    // A category adds a summary column; another item's column is dropped.
    db().exec(QStringLiteral("ALTER TABLE hr_tm_coltest ADD COLUMN nleave numeric(8,2)"));
    addItem("nleave", "请假时数", 4, 8, 2, 9);
    db().exec(QStringLiteral("ALTER TABLE hr_tm_coltest DROP COLUMN cdepcode2"));
    db().exec(QStringLiteral("DELETE FROM hr_sys_itemdict_base WHERE ctablecode = ? AND citemcode = 'cdepcode2'"),
              {kTable});
    ASSERT_TRUE(RebuildColumnSet(kTable));
    const Loaded l = load();
    ASSERT_TRUE(l.items.has_value());
    // One item went and one came, so there are six again, with the new one last by its show order.
    EXPECT_EQ(l.codes(), QStringList({"cpsn_num", "vname", "nhours", "itimes", "cdepcode", "nleave"}));
    EXPECT_FALSE(l.from.contains("cdepcode2"));
    // The query runs on the changed table, so no trace of the dropped column can be left in it.
    EXPECT_EQ(runQuery(l).FieldCount(), 6);
}

TEST_F(ColumnSetsTest, KeysAndLanguage) {
    // An empty key is the table code; a key names one set whatever its letter case.
    ASSERT_TRUE(RebuildColumnSet(kTable, QStringLiteral("hr_tm_ColStat")));
    // The count compares exactly, so the mixed-case key must have been stored in small letters.
    EXPECT_EQ(setRows("demo", QStringLiteral("hr_tm_colstat")), 6);
    // A set under a key of its own leaves the table code's key without rows.
    EXPECT_EQ(setRows("demo"), 0);
    db().exec(QStringLiteral("UPDATE AA_Columnset_base SET bDisp = 0 WHERE cFld = 'vname'"));
    EXPECT_FALSE(load(QStringLiteral("HR_TM_COLSTAT")).item("vname").blnShow);
    // The hidden column belongs to the other key; here no set exists and the column is shown by
    // default.
    EXPECT_TRUE(load().item("vname").blnShow);

    // The login's language picks the captions and drives the rebuild's check.
    m_login->setLanguageId(QStringLiteral("en-US"));
    ASSERT_TRUE(RebuildColumnSet(kTable));
    const Loaded en = load();
    ASSERT_TRUE(en.items.has_value());
    // Only cpsn_num has a dictionary row in en-US. Items of another language are not used to fill
    // the gaps.
    EXPECT_EQ(en.codes(), QStringList({"cpsn_num"}));
    EXPECT_EQ(en.item("cpsn_num").strName, "Person");
    EXPECT_EQ(en.order, "hr_tm_coltest.cpsn_num");
}

TEST_F(ColumnSetsTest, UnreadableItemsFailTheLoadWithTheMessage) {
    struct Case {
        const char* name;
        const char* sql;
    } cases[] = {
        {"empty type", "UPDATE hr_sys_itemdict_base SET iitemtype = NULL WHERE citemcode = 'vname'"},
        {"empty required flag", "UPDATE hr_sys_itemdict_base SET bnullflag = NULL WHERE citemcode = 'vname'"},
        {"code that is no identifier",
         "UPDATE hr_sys_itemdict_base SET citemcode = 'vname,1) x' WHERE citemcode = 'vname'"},
        {"reference without a table dictionary row",
         "UPDATE hr_sys_itemdict_base SET vreferenceobj = 'hr_om_job' WHERE citemcode = 'cdepcode'"},
        {"reference table that is no identifier",
         "UPDATE hr_sys_itemdict_base SET vreferenceobj = 'department d;' WHERE citemcode = 'cdepcode'"},
        {"sort direction that is not one", "UPDATE AA_Columnset_base SET corder = 'asc;' WHERE cFld = 'vname'"},
    };
    // The test's own transaction stages the damage and undoes it; the load only reads.
    const platform::HeldWhileShownHandler failing = platform::setHeldWhileShownHandler([](const QString&) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a transaction of its own; the rollback takes back both the damage and the
        // rebuilt set, so the next case starts from the same data.
        ASSERT_TRUE(db().beginTransaction());
        // The last case damages a row of the column set, which exists only after a rebuild.
        ASSERT_TRUE(RebuildColumnSet(kTable));
        db().exec(QString::fromUtf8(c.sql));
        m_msg.clear();
        Loaded l = load();
        EXPECT_FALSE(l.items.has_value());
        EXPECT_EQ(m_msg.prompts(), QStringList({kLoadFailed}));
        // A failed load leaves the caller's values as they were and hands out no half-built query.
        EXPECT_EQ(l.select, "<s>");
        EXPECT_EQ(l.fixed, -1);
        db().rollback();
    }
    // From here on, boxes shown during a transaction are caught again.
    platform::setHeldWhileShownHandler(failing);
    // A table without displayed items gives nothing, quietly.
    m_msg.clear();
    Loaded none;
    // Here too the result is empty, so only the message tells a failed load from a table with
    // nothing to show.
    EXPECT_FALSE(LoadColumnItems("hr_tm_nothing", none.select, none.from, none.fixed, none.order).has_value());
    EXPECT_TRUE(m_msg.shown().empty());
}

// Needs no database. The descriptor rows lie above the data, which starts at row 11.
TEST(ColumnDescriptors, FindColumnAndMarkedRows) {
    ColumnItems items;
    for (const char* code : {"cPsn_Num", "cyear", "cmonth"}) {
        clsItemContent it;
        it.strCode = QString::fromLatin1(code);
        it.strName = QStringLiteral("名") + it.strCode;
        it.intType = 1;
        it.intColWidth = 900;
        it.blnNeed = it.strCode == "cyear";
        items.add(it);
    }
    MemoryGrid g(QStringLiteral("SGrd"), 14, 1, 11, 1);
    WriteColumnDescriptors(g, items);
    // Three items make four columns, since column 0 carries no item and gets width 0; the first
    // item is in column 1.
    EXPECT_EQ(g.Cols(), 4);
    EXPECT_EQ(g.ColWidth(0), 0);
    // Descriptor rows have no height: they carry data for the code and are not meant to be seen.
    EXPECT_EQ(g.RowHeight(5), 0);
    EXPECT_EQ(g.TextMatrix(DescNeed, 2), "True");
    EXPECT_EQ(g.TextMatrix(DescNeed, 1), "False");
    EXPECT_EQ(g.TextMatrix(DescCaption, 3), "名cmonth");

    // Letter case and outer blanks do not matter. 0 means not found, also for an empty name.
    struct Case {
        const char* field;
        int col;
    } cases[] = {{"cpsn_num", 1}, {" CYEAR ", 2}, {"cmonth", 3}, {"nothere", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(FindColumnByField(QString::fromLatin1(c.field), g), c.col);
    }
    g.setTextMatrix(DescField, 0, QStringLiteral("col0"));
    // Column 0 is never a real match, so a caller may take 0 as "no such column" without a second
    // look.
    EXPECT_EQ(FindColumnByField(QStringLiteral("col0"), g), 0);

    EXPECT_TRUE(CollectMarkedGridRows(g, {1, 2, 3}).empty());
    g.setTextMatrix(11, 1, QStringLiteral("0001"));
    g.setTextMatrix(13, 1, QStringLiteral("A 01")); // blanks in a value stay in it
    g.setTextMatrix(13, 2, QStringLiteral("2026"));
    // A row counts as marked by its background colour alone.
    const QColor sel(IGrid::SelectionColor);
    // Painted before row 11, yet the result below comes in row order and not in the order of
    // painting.
    g.setRowBackColor(13, sel);
    g.setRowBackColor(11, sel);
    g.setRowBackColor(DescField, sel); // a painted descriptor row is no data row
    g.setRowBackColor(0, sel);
    const auto marked = CollectMarkedGridRows(g, {1, 2, 3});
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[0].row, 11);
    EXPECT_EQ(marked[1].row, 13);
    // The third cell was never written and still comes back as an empty text, so values keep their
    // places against the columns asked for.
    EXPECT_EQ(marked[1].values, QStringList({"A 01", "2026", ""}));
}

TEST_F(ColumnSetsTest, DialogChangesWhatTheNextLoadReturns) {
    ASSERT_TRUE(RebuildColumnSet(kTable));
    using platform::clsColumnSetDialog;
    // Rows change places when a column is moved, so a column is looked up by its field each time.
    // The editor's rows and the table's rows share one index; -1 means the field is not there.
    auto rowOf = [](clsColumnSetDialog& d, const QString& field) {
        const auto& rows = d.editor().rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].field == field)
                return static_cast<int>(i);
        return -1;
    };
    // Hide a column, move one to the top, widen it, lock widths, then save.
    platform::DialogService::setHandler([&](QDialog& dlg) {
        // The handler acts as the operator: it works the widgets and returns the dialog's result.
        // The cast throws if some other dialog was opened.
        auto& d = dynamic_cast<clsColumnSetDialog&>(dlg);
        EXPECT_EQ(d.table()->rowCount(), 6);
        d.table()->item(rowOf(d, "vname"), 0)->setCheckState(Qt::Unchecked);
        int r = rowOf(d, "itimes");
        d.table()->setCurrentCell(r, 1);
        // itimes starts at row 3, so three clicks are enough; the other two show that moving up
        // from the top does nothing.
        for (int i = 0; i < 5; ++i)
            d.button("cmdUp")->click();
        // The current row travels with the moved column; without that the next click would move a
        // different one.
        EXPECT_EQ(d.table()->currentRow(), 0);
        d.table()->item(0, 2)->setText("1500");
        // Row 1 is now cpsn_num. Its width must stay 1200, which is 300 for each of its four
        // caption characters.
        d.table()->item(1, 2)->setText("-3"); // refused, told
        d.lockBox()->setChecked(true);
        d.button("cmdOK")->click();
        return dlg.result();
    });
    // A key in capitals opens the same set. The result is 1 after OK and 0 after Cancel.
    EXPECT_EQ(ShowColumnSetDialog(QStringLiteral("HR_TM_COLTEST")), 1);
    EXPECT_EQ(m_msg.prompts(), QStringList({"列宽只能是不小于0的整数！"}));
    Loaded l = load();
    ASSERT_TRUE(l.items.has_value());
    EXPECT_EQ(l.codes().first(), "itimes");
    EXPECT_EQ(l.item("itimes").intColWidth, 1500);
    EXPECT_EQ(l.item("cpsn_num").intColWidth, 1200);
    EXPECT_FALSE(l.item("vname").blnShow);
    // The lock applies to the whole set, so its rows share one value.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT DISTINCT block FROM aa_columnset WHERE cuserid = 'demo' "
                                         "AND ckey = 'hr_tm_coltest'")).toString(),
              "true");
    EXPECT_EQ(setRows("demo"), 6);

    // Cancel changes nothing; the default button brings the dictionary's set back.
    platform::DialogService::setHandler([&](QDialog& dlg) {
        auto& d = dynamic_cast<clsColumnSetDialog&>(dlg);
        EXPECT_EQ(d.editor().rows().front().field, "itimes");
        EXPECT_TRUE(d.lockBox()->isChecked());
        // The default set is only put into the dialog. Cancel drops it, and the next load still
        // begins with itimes.
        d.button("cmdDefault")->click();
        d.button("cmdCancel")->click();
        return dlg.result();
    });
    EXPECT_EQ(ShowColumnSetDialog(kTable), 0);
    EXPECT_EQ(load().codes().first(), "itimes");
    platform::DialogService::setHandler([&](QDialog& dlg) {
        auto& d = dynamic_cast<clsColumnSetDialog&>(dlg);
        d.button("cmdDefault")->click();
        // The default button also takes back the lock on the widths.
        EXPECT_FALSE(d.lockBox()->isChecked());
        d.button("cmdOK")->click();
        return dlg.result();
    });
    EXPECT_EQ(ShowColumnSetDialog(kTable), 1);
    l = load();
    EXPECT_EQ(l.codes().first(), "cpsn_num");
    EXPECT_TRUE(l.item("vname").blnShow);
    // The caption width of two characters again, in place of the 1500 saved before.
    EXPECT_EQ(l.item("itimes").intColWidth, 600);
}
