#include "business/tbmUsualDeal.h"
#include "UsualDealFixture.h"
#include "business/tbmUDProcess.h"
#include "business/tbmWOTEdit.h"
#include "host/PagedGrid.h"
#include "host/Paging.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/DbError.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

using namespace korva;
using business::tbmUsualDeal;
using business::UsualDealMembers;
using platform::DravikGrid;

class tbmUsualDealTest : public test::UsualDealFixture {
protected:
    void SetUp() override {
        UsualDealFixture::SetUp();
        if (HasFatalFailure())
            return;
        host::SavePageSize("TM020302", 2);
        auto& m = UsualDealMembers::instance();
        m_saved = m;
        // Each member notes that it ran, the persons it found and whether its right was held.
        const auto record = [this](const char* name, const char* right) {
            return [this, name, right](tbmUsualDeal& w) {
                m_ran << QString::fromLatin1(name);
                m_persons = db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(w.strTempPsn)).toInt();
                m_held = db().scalar("SELECT count(*) FROM qvsystem.ua_task WHERE cAuth_Id = ?",
                                     {QString::fromLatin1(right)})
                             .toInt();
            };
        };
        m.AddDeal = record("Add", "TM020302");
        m.ModifyDeal = record("Modify", "TM020303");
        m.DeleteDeal = record("Delete", "TM020304");
        m.ComputeVacRate = record("Count", "TM020306");
        m.BatchModifyDeal = [](tbmUsualDeal&) { throw platform::DbError("lost connection"); };
        m_msg.clear();
    }
    void TearDown() override {
        m_screen.reset();
        UsualDealMembers::instance() = m_saved;
        UsualDealFixture::TearDown();
    }
    tbmUsualDeal& open() {
        m_screen = std::make_unique<tbmUsualDeal>();
        m_screen->resize(1280, 800);
        m_screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_screen.get()));
        return *m_screen;
    }
    // Every attendance person listed and marked, the March period chosen.
    tbmUsualDeal& openWithPersons() {
        auto& s = open();
        if (s.fraLeft->chkAll)
            s.fraLeft->chkAll->click(); // classic: "所有人员"
        else
            s.fraLeft->chooseMode(host::PersonMode::All);
        s.fraLeft->cmdSelAll->click();
        s.scale->CmbPeriod->setCurrentIndex(s.scale->CmbPeriod->findText("2026-3"));
        return s;
    }
    void clickTab(int kind) {
        QTabBar* bar = m_screen->TabDeal;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(kind - 1).center());
    }
    bool on(const char* key) const { return m_screen->TbrMain()->isButtonEnabled(QString::fromLatin1(key)); }
    QString buttons() const {
        QStringList out;
        for (const char* k : {"Add", "Modify", "Delete", "BusReplace", "Count", "First", "Previous", "Next", "Last"})
            if (on(k))
                out << QString::fromLatin1(k);
        return out.join(' ');
    }
    QStringList column(DravikGrid* g, int c) const {
        QStringList out;
        for (int r = 1; r < g->Rows(); ++r)
            out << g->TextMatrix(r, c);
        return out;
    }
    QPoint centre(DravikGrid* g, int row) const { return g->visualRect(g->model()->index(row, 1)).center(); }
    void clickRow(DravikGrid* g, int row, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(g->viewport(), b, {}, centre(g, row));
    }
    void drag(DravikGrid* g, int from, int to) {
        QWidget* area = g->viewport();
        QTest::mousePress(area, Qt::LeftButton, {}, centre(g, from));
        QMouseEvent move(QEvent::MouseMove, centre(g, to), area->mapToGlobal(centre(g, to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &move);
        QTest::mouseRelease(area, Qt::LeftButton, {}, centre(g, to));
    }
    QList<int> painted(DravikGrid* g) const {
        QList<int> out;
        for (int r = 1; r < g->Rows(); ++r)
            if (g->isRowPainted(r))
                out << r;
        return out;
    }
    std::string said() const { return m_msg.prompts().join(" | ").toStdString(); }

    std::unique_ptr<tbmUsualDeal> m_screen;
    UsualDealMembers m_saved;
    QStringList m_ran;
    int m_persons = -1;
    int m_held = -1;
};

TEST_F(tbmUsualDealTest, LoadsWithHeadersAndTheKitsPieces) {
    auto& s = open();
    EXPECT_EQ(s.windowTitle(), "日常业务");
    EXPECT_EQ(s.TabDeal->count(), 6);
    EXPECT_EQ(s.SGrdWorkOverTime->Cols(), 24);
    EXPECT_EQ(s.SGrdLeave->TextMatrix(0, 10), "请假时间(小时)");
    EXPECT_EQ(s.SGrdHoliday->TextMatrix(0, 5), "休假时间(天)");
    EXPECT_EQ(s.SGrdWorkOverTime->ColWidth(4), 1400);
    EXPECT_EQ(s.SGrdWorkOverTime->ColWidth(8), 0);
    EXPECT_EQ(s.SGrdErrands->ColWidth(5), 0);
    EXPECT_GE(s.SGrdErrands->ColWidth(1), 1000);
    EXPECT_EQ(s.scale->CmbPeriod->currentText(), "2026-3");
    EXPECT_EQ(s.comYear->currentText(), "2026");
    EXPECT_EQ(buttons(), "BusReplace");
    EXPECT_FALSE(s.strTempPsn.isEmpty());
    EXPECT_FALSE(s.strVacRateTable.isEmpty());
    EXPECT_EQ(s.TbrMain()->Button("Count")->toolTip(), "计算生成休假额度 Ctrl+N");
    EXPECT_EQ(said(), "");
}

// Tab switch, show, paging and page sizes on the leave list, two rows to a page; the record of
// the sealed February is on page 2.
TEST_F(tbmUsualDealTest, ListsPagesAndFollowsTheSealedPage) {
    auto& s = openWithPersons();
    EXPECT_TRUE(on("Add"));
    clickTab(2);
    EXPECT_EQ(said(), "");
    EXPECT_EQ(s.currentKind(), 2);
    EXPECT_EQ(s.strStart, "2026/03/01");
    EXPECT_EQ(s.strEnd, "2026/03/31");
    EXPECT_EQ(column(s.SGrdLeave, 1), (QStringList{"P1", "P2"}));
    EXPECT_EQ(s.SGrdLeave->TextMatrix(1, 3), "行政部");
    EXPECT_EQ(s.SGrdLeave->TextMatrix(1, 4), "事假");
    EXPECT_EQ(s.SGrdLeave->TextMatrix(1, 5), "2026/03/05");
    EXPECT_EQ(s.SGrdLeave->TextMatrix(1, 6), "08:30:00");
    EXPECT_EQ(s.SGrdLeave->TextMatrix(1, 7), "2026/03/06");
    EXPECT_EQ(s.SGrdLeave->TextMatrix(1, 8), "17:30:00");
    EXPECT_EQ(s.SGrdLeave->TextMatrix(1, 10), "16.0000");
    EXPECT_EQ(s.lblTotalRecords->text(), "总记录3");
    EXPECT_EQ(buttons(), "Add Modify Delete BusReplace Next Last");
    EXPECT_FALSE(s.sealedRows());

    s.TbrMain()->ClickButton("Next");
    EXPECT_EQ(column(s.SGrdLeave, 1), (QStringList{"P3'%"}));
    EXPECT_EQ(s.SGrdLeave->TextMatrix(1, 2), "O'Neil 100%");
    EXPECT_TRUE(s.sealedRows());
    EXPECT_EQ(buttons(), "Add BusReplace First Previous");
    s.TbrMain()->ClickButton("Previous");
    EXPECT_FALSE(s.sealedRows());
    EXPECT_EQ(buttons(), "Add Modify Delete BusReplace Next Last");

    // Each kind keeps its page; the overtime list has its own size.
    s.TbrMain()->ClickButton("Last");
    clickTab(1);
    EXPECT_EQ(column(s.SGrdWorkOverTime, 1), (QStringList{"P1", "P2"}));
    EXPECT_EQ(s.SGrdWorkOverTime->TextMatrix(2, 4), "0.50");
    EXPECT_EQ(s.SGrdWorkOverTime->TextMatrix(2, 19), "(5)");
    EXPECT_EQ(s.EdtRecord->text(), "30");
    clickTab(2);
    EXPECT_EQ(column(s.SGrdLeave, 1), (QStringList{"P3'%"}));
    // The show button starts every list again at page 1.
    s.cmdOk->click();
    EXPECT_EQ(column(s.SGrdLeave, 1), (QStringList{"P1", "P2"}));

    // Page sizes: bad text stores nothing; the stored size is the one in effect.
    struct Case {
        const char* size;
        const char* page;
        const char* message;
        int stored, rows;
        const char* pageShown;
    } cases[] = {
        {"abc", "1", "改变页大小操作发生错误", 2, 3, "1"},
        {"2", "x", "改变页大小操作发生错误", 2, 3, "x"},
        {"20000", "1", "", 10000, 4, "1"},
        {"1e1", "1", "改变页大小操作发生错误", 10000, 4, "1"},
        {"0", "1", "", 30, 4, "1"},
        {"", "1", "", 30, 4, "1"},
        {"1", "99", "", 1, 2, "3"},
        {"2", "", "", 2, 3, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        m_msg.clear();
        s.EdtRecord->setText(c.size);
        s.edtCurPage->setText(c.page);
        s.CmdPage->click();
        EXPECT_EQ(m_msg.lastPrompt(), QString::fromUtf8(c.message));
        EXPECT_EQ(host::GetPageSize("TM020302"), c.stored);
        EXPECT_EQ(s.SGrdLeave->Rows(), c.rows);
        EXPECT_EQ(s.edtCurPage->text(), c.pageShown);
    }
}

TEST_F(tbmUsualDealTest, RangeEdgesStopTheSwitch) {
    auto& s = openWithPersons();
    clickTab(3);
    ASSERT_EQ(s.SGrdErrands->Rows(), 4);

    // Dates: the first after the last is refused and the list stays.
    s.scale->OptDate->click();
    s.scale->DTPFrom->setValue(QDate(2026, 3, 11));
    s.scale->DTPEnd->setValue(QDate(2026, 3, 10));
    clickTab(2);
    EXPECT_EQ(said(), "起始时间不能晚于截止时间！");
    EXPECT_EQ(s.currentKind(), 3);
    EXPECT_EQ(s.TabDeal->currentIndex(), 2);
    // One day is a range.
    m_msg.clear();
    s.scale->DTPFrom->setValue(QDate(2026, 3, 10));
    s.cmdOk->click();
    EXPECT_EQ(said(), "");
    EXPECT_EQ(column(s.SGrdErrands, 1), (QStringList{"P2"}));

    // No period chosen.
    s.scale->OptPeriod->click();
    s.scale->CmbPeriod->setCurrentIndex(-1);
    m_msg.clear();
    s.cmdOk->click();
    EXPECT_EQ(said(), "请选择考勤区间！");
    EXPECT_EQ(column(s.SGrdErrands, 1), (QStringList{"P2"}));
}

TEST_F(tbmUsualDealTest, NoPeriodsAtAll) {
    db().exec("DELETE FROM hr_tm_Period");
    auto& s = open();
    m_msg.clear();
    s.cmdOk->click();
    EXPECT_EQ(said(), "请选择考勤区间！");
    EXPECT_EQ(s.SGrdWorkOverTime->Rows(), 1);
}

// The dispatcher takes each command's right for the command alone, runs the command's member,
// and reports a failure the member did not catch; the screen stays open.
TEST_F(tbmUsualDealTest, CommandsRunTheMembersUnderTheirRights) {
    auto& s = openWithPersons();
    clickTab(2);
    // Add writes the marked persons afresh for the entry dialog.
    s.fraLeft->cmdInvertSel->click();
    s.TbrMain()->ClickButton("Add");
    EXPECT_EQ(m_persons, 0);
    s.fraLeft->cmdInvertSel->click();
    s.TbrMain()->ClickButton("Add");
    EXPECT_EQ(m_persons, 3);
    EXPECT_EQ(m_held, 1);
    s.TbrMain()->ClickButton("Modify");
    EXPECT_EQ(m_held, 1);
    EXPECT_EQ(m_ran, (QStringList{"Add", "Add", "Modify"}));
    EXPECT_EQ(
        scalarOutside("SELECT count(*) FROM qvsystem.ua_task WHERE cAuth_Id IN ('TM020302', 'TM020303')").toInt(),
        0);

    s.TbrMain()->ClickButton("BusReplace");
    EXPECT_EQ(said(), "批改操作过程发生错误，请重试！");
    EXPECT_TRUE(s.isVisible());

    // An empty member slot keeps its button off.
    m_screen.reset();
    UsualDealMembers::instance().DeleteDeal = nullptr;
    auto& t = openWithPersons();
    clickTab(2);
    EXPECT_FALSE(t.TbrMain()->isButtonEnabled("Delete"));
    EXPECT_TRUE(t.TbrMain()->isButtonEnabled("Modify"));
}

// The workbench's own key table, with real key strokes.
TEST_F(tbmUsualDealTest, KeyTable) {
    auto& s = openWithPersons();
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    clickTab(2);
    s.SGrdLeave->setFocus();
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* ran; // the member run, if any
        int page;        // the leave list's page afterwards
    } cases[] = {
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier, "", 2},
        {"Page Up", Qt::Key_PageUp, Qt::NoModifier, "", 1},
        {"Alt+Shift+Page Down", Qt::Key_PageDown, Qt::AltModifier | Qt::ShiftModifier, "", 2},
        {"Alt+Page Up", Qt::Key_PageUp, Qt::AltModifier, "", 1},
        {"F5", Qt::Key_F5, Qt::NoModifier, "Add", 1},
        {"F8", Qt::Key_F8, Qt::NoModifier, "Modify", 1},
        {"Ctrl+D", Qt::Key_D, Qt::ControlModifier, "Delete", 1},
        {"Ctrl+Shift+D", Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, "", 1},
        {"Ctrl+Shift+P", Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, "", 1},
        {"Ctrl+N while Count is off", Qt::Key_N, Qt::ControlModifier, "", 1},
        {"F6 of the shared key map", Qt::Key_F6, Qt::NoModifier, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_ran.clear();
        m_msg.clear();
        QTest::keyClick(s.SGrdLeave, c.key, c.mods);
        EXPECT_EQ(m_ran.join(' '), QString::fromLatin1(c.ran));
        EXPECT_EQ(s.dealList(2).pages().currentPage(), c.page);
        EXPECT_EQ(said(), "");
    }
    // Ctrl+F4 closes the workbench, dropping its work tables and giving its right back.
    const QString persons = s.strTempPsn;
    QTest::keyClick(s.SGrdLeave, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_FALSE(s.isVisible());
    EXPECT_THROW(db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(persons)), platform::DbError);
}

// Marking with real mouse events: click toggles, a drag marks a block and its closing click
// changes nothing, the right button clears and disarms; the readers ask the grid.
TEST_F(tbmUsualDealTest, MarkingAndTheReaders) {
    host::SavePageSize("TM020304", 30);
    auto& s = openWithPersons();
    // Header alone: a click marks nothing and the list stays armed.
    clickTab(4);
    s.SGrdHoliday->setRows(1);
    QTest::mouseClick(s.SGrdHoliday->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(s.clickGuard(4));
    s.cmdOk->click();
    DravikGrid* g = s.SGrdHoliday;
    ASSERT_EQ(g->Rows(), 4);

    clickRow(g, 2); // the first click after opening marks
    EXPECT_EQ(painted(g), (QList<int>{2}));
    EXPECT_EQ(g->Col(), 0);
    clickRow(g, 2);
    EXPECT_EQ(painted(g), QList<int>{});
    EXPECT_EQ(g->CellBackColor(2, 1), QColor(198, 227, 255));
    EXPECT_EQ(g->CellBackColor(2, 5), QColor(Qt::white));

    drag(g, 3, 1); // upwards too, the closing click changes nothing
    EXPECT_EQ(painted(g), (QList<int>{1, 2, 3}));
    EXPECT_TRUE(s.clickGuard(4));
    clickRow(g, 2);
    EXPECT_EQ(painted(g), (QList<int>{1, 3}));

    // Keys trimmed; a row without code and name is no record; the current row stays.
    g->setTextMatrix(1, 0, "  " + g->TextMatrix(1, 0) + " ");
    const QString key3 = g->TextMatrix(3, 0);
    g->setTextMatrix(3, 1, " ");
    g->setTextMatrix(3, 2, "");
    g->setRow(2);
    EXPECT_EQ(s.GetSelectedRows(*g), (QList<int>{1}));
    EXPECT_EQ(s.GetSelectedIDs(*g), (QStringList{g->TextMatrix(1, 0).trimmed()}));
    EXPECT_FALSE(s.GetSelectedIDs(*g).contains(key3));
    EXPECT_EQ(g->Row(), 2);

    clickRow(g, 3, Qt::RightButton); // clears; its own release is the click that re-arms
    EXPECT_EQ(painted(g), QList<int>{});
    EXPECT_TRUE(s.GetSelectedRows(*g).isEmpty());
    clickRow(g, 1);
    EXPECT_EQ(painted(g), (QList<int>{1}));

    // A new page starts unmarked; each list keeps its own marks.
    clickTab(2);
    EXPECT_EQ(painted(s.SGrdLeave), QList<int>{});
    clickTab(4);
    EXPECT_EQ(painted(g), QList<int>{});
}

// The classic edition: four tabs, the quotas in their own panel, the wider minimum.
TEST_F(tbmUsualDealTest, ClassicEdition) {
    platform::setEdition(platform::Edition::Classic);
    struct Restore {
        ~Restore() { platform::setEdition(platform::Edition::Korva); }
    } restore;
    auto& s = openWithPersons();
    EXPECT_EQ(s.TabDeal->count(), 4);
    EXPECT_TRUE(s.SGrdHolPeriod->isVisible());
    EXPECT_GE(s.minimumWidth(), 8000 / 15);
    clickTab(4);
    EXPECT_EQ(s.SGrdHoliday->Rows(), 4);
    // Every picture of the toolbar, 输出's included, is as large as the others.
    for (const QString& key : s.TbrMain()->ButtonKeys())
        if (const QAction* b = s.TbrMain()->Button(key); b && !b->isSeparator())
            EXPECT_EQ(b->icon().actualSize(s.TbrMain()->iconSize()), s.TbrMain()->iconSize())
                << key.toStdString();
}

// A dialog opened by its key ends with Escape as with 取消, in both editions: the key that
// opened it does not open it again. The dialogs run modally, as the workbench runs them.
TEST_F(tbmUsualDealTest, EscapeEndsADialogTheKeyOpened) {
    struct Case {
        const char* name;
        platform::Edition edition;
        int kind;
        Qt::Key key;
    } cases[] = {
        {"portal, F5 on the leave list", platform::Edition::Korva, 2, Qt::Key_F5},
        {"portal, F8 on the overtime list", platform::Edition::Korva, 1, Qt::Key_F8},
        {"classic, F5 on the leave list", platform::Edition::Classic, 2, Qt::Key_F5},
        {"classic, F8 on the overtime list", platform::Edition::Classic, 1, Qt::Key_F8},
    };
    struct Restore {
        ~Restore() { platform::setEdition(platform::Edition::Korva); }
    } restore;
    UsualDealMembers::instance() = m_saved; // the real add and modify
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::setEdition(c.edition);
        auto& s = openWithPersons();
        s.cmdOk->click();
        s.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
        clickTab(c.kind);
        DravikGrid* g = s.dealGrid(c.kind);
        clickRow(g, 1);
        const int rows = g->Rows();
        // The clerk presses Escape in each entry dialog once it has the focus; a fourth one is
        // closed by the test so a fault cannot loop.
        int opened = 0;
        QPointer<QWidget> last;
        QTimer clerk;
        clerk.setInterval(20);
        QObject::connect(&clerk, &QTimer::timeout, [&] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m || !(qobject_cast<business::tbmUDProcess*>(m) || qobject_cast<business::tbmWOTEdit*>(m)) ||
                !m->isActiveWindow())
                return;
            if (m != last) {
                ++opened;
                last = m;
            }
            if (opened > 3)
                m->close();
            else
                QTest::keyClick(m->focusWidget() ? m->focusWidget() : m, Qt::Key_Escape);
        });
        clerk.start();
        QTest::keyClick(g, c.key);
        QTest::qWait(200);
        clerk.stop();
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(g->Rows(), rows);
        EXPECT_EQ(said(), "");
        m_screen.reset();
    }
}
