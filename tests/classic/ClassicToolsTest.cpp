/*
 * Exercises the classic tool windows one by one: that they are registered by name, the month list,
 * the system information launch, the about box layout and the floating strip. Windows are built
 * directly on the fixture, and results are read back from their widgets, from the message boxes
 * recorded in m_msg and from a launcher that records instead of starting programs. The strip is
 * checked first through its position function, in twips, and then through a real window polled by
 * hand, in pixels.
 */
#include "classic/clsAccCalendar.h"
#include "classic/frmAbout.h"
#include "classic/frmFloat.h"
#include "classic/frmKJYL.h"
#include "classic/tbmLinkDesktop.h"
#include "host/FormRegistry.h"
#include "host/LibraryState.h"
#include "platform/controls/DravikGrid.h"
#include "platform/services/ProgramLauncher.h"
#include "platform/services/Settings.h"
#include "support/KorvaFixture.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace korva;
using namespace korva::classic;
using korva::test::KorvaFixture;

namespace {

class ClassicToolsTest : public KorvaFixture {};

TEST_F(ClassicToolsTest, EveryClassicWindowOpensByName) {
    for (const char* name :
         {"frmAbout", "frmBrowser", "frmKJYL", "frmFloat", "frmFlow", "tbmSetColumn", "tbmUnwantedtoOV"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(host::FormRegistry::instance().isRegistered(QString::fromLatin1(name)));
    }
}

TEST_F(ClassicToolsTest, TheCalendarListsTheMonthsOfTheBusinessYear) {
    // The month index counts from 0 and the second argument picks the end of the month: (1, 1) is
    // the last day of February, the 29th in leap year 2008. Index 12 is past December and gives an
    // invalid date.
    const clsAccCalendar calendar(2008);
    EXPECT_EQ(calendar.PeriodDate(1, 1), QDate(2008, 2, 29));
    EXPECT_FALSE(calendar.PeriodDate(12, 0).isValid());

    // The year has to be set before the dialog is built, because the grid is read straight after
    // construction. The 13 rows are the heading and twelve months.
    m_login->setYear("2009");
    frmKJYL dialog;
    platform::DravikGrid& g = *dialog.MsGrid1;
    ASSERT_EQ(g.Rows(), 13);
    struct Row {
        int row;
        const char *period, *first, *last;
    } rows[] = {{0, "期间", "开始日期", "结束日期"},
                {1, "01", "2009.01.01", "2009.01.31"},
                {2, "02", "2009.02.01", "2009.02.28"},
                {12, "12", "2009.12.01", "2009.12.31"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(g.TextMatrix(r.row, 0), QString::fromUtf8(r.period));
        EXPECT_EQ(g.TextMatrix(r.row, 1), QString::fromUtf8(r.first));
        EXPECT_EQ(g.TextMatrix(r.row, 2), QString::fromUtf8(r.last));
    }
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(g.Col(), 1);
    dialog.show();
    QTest::keyClick(dialog.Command1, Qt::Key_Space);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ClassicToolsTest, SystemInformationStartsFromTheConfiguredPathElseSaysItIsUnavailable) {
    using platform::Settings;
    // The recorder is a local object, so the global instance is reset at the end of the test,
    // before the recorder goes out of scope.
    platform::RecordingLauncher launcher;
    platform::ProgramLauncher::setInstance(&launcher);
    const QString first = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
    const QString second = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
    const QString folder = m_settingsDir.path() + QStringLiteral("/msinfo");
    QDir().mkpath(folder);
    frmAbout about;

    // The second key's folder without the program: unavailable.
    Settings::writeMachineValue(second, "MSINFO", folder);
    // The folder exists but is still empty, so finding the key is not enough: MSINFO32.EXE must be
    // in that folder too.
    QTest::mouseClick(about.cmdSysInfo, Qt::LeftButton);
    EXPECT_TRUE(launcher.started().empty());
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].prompt, "此时系统信息不可用");
    EXPECT_EQ(m_msg.shown()[0].title, "考勤休假管理");

    // With the program there it starts.
    QFile program(folder + "/MSINFO32.EXE");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    about.StartSysInfo();
    ASSERT_EQ(launcher.started().size(), 1u);
    EXPECT_EQ(launcher.started()[0], "\"" + folder + "/MSINFO32.EXE\"");

    // A path under the first key wins without the second being read.
    Settings::writeMachineValue(first, "PATH", "/opt/sys info/msinfo");
    // This key holds the whole program path, so no file name is appended. The quotes keep a path
    // with a blank together as one program name.
    about.StartSysInfo();
    ASSERT_EQ(launcher.started().size(), 2u);
    EXPECT_EQ(launcher.started()[1], "\"/opt/sys info/msinfo\"");

    // A program that will not start is reported too.
    launcher.setResult(false);
    about.StartSysInfo();
    EXPECT_EQ(m_msg.shown().size(), 2u);
    platform::ProgramLauncher::setInstance(nullptr);
}

TEST_F(ClassicToolsTest, TheAboutBoxHasItsFixedSizeAndNoMinimiseOrMaximise) {
    frmAbout about;
    about.show();
    EXPECT_EQ(about.size(), QSize(364, 201));
    EXPECT_EQ(about.minimumSize(), QSize(364, 201));
    EXPECT_EQ(about.maximumSize(), QSize(364, 201));
    const Qt::WindowFlags flags = about.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::MSWindowsFixedSizeDialogHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Everything fits in the box, each text whole.
    for (QWidget* w : about.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(w->objectName().toStdString());
        // Only direct children are compared, because geometry() is relative to the parent and so
        // shares its coordinates with about.rect().
        EXPECT_TRUE(about.rect().contains(w->geometry()));
        const auto* label = qobject_cast<QLabel*>(w);
        if (!label || label->text().isEmpty())
            continue;
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        } else {
            EXPECT_GE(label->width(), label->sizeHint().width());
            EXPECT_GE(label->height(), label->sizeHint().height());
        }
    }
}

TEST_F(ClassicToolsTest, TheFloatingStripSlidesOutOnlyUnderTheCursor) {
    const double width = 1575, height = 1695, maxWidth = width;
    // At 15 twips to the pixel the strip is 105 pixels wide, and its hidden left edge is 15 - 1575
    // = -1560.
    const double hidden = 15 - maxWidth; // one pixel stays on screen
    struct Case {
        const char* name;
        double px, py, left, expected;
    } cases[] = {
        {"hidden, cursor on its pixel", 0, 100, hidden, 0},
        {"hidden, 30 twips right of it", hidden + width + 30, 100, hidden, 0},
        {"hidden, 31 twips right of it", hidden + width + 31, 100, hidden, hidden},
        {"above the client area", 0, -1, hidden, hidden},
        {"below the strip", 0, height + 1, 0, hidden},
        {"out, cursor inside", 500, 500, 0, 0},
    };
    // The hidden strip's right edge is at -1560 + 1575 = 15, so a cursor at 45 still brings it out
    // and one at 46 does not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FloatStripLeft(c.px, c.py, c.left, width, height, maxWidth), c.expected);
    }
    EXPECT_EQ(FloatStripLeft(5000, 0, 0, width, height, 0), 15); // never set: one pixel right of the edge

    // The poll reads the cursor and places the strip.
    frmFloat strip;
    // The maximum width is kept in twips while width() is in pixels, hence the factor 15. Hiding
    // then gives x = 1 - width, which leaves one pixel column to catch the cursor.
    strip.m_nMaxWidth = strip.width() * 15;
    strip.show();
    QCursor::setPos(strip.width() + 300, 10);
    strip.Tick();
    EXPECT_EQ(strip.x(), 1 - strip.width());
    // The poll also stores the cursor position, and it does so in pixels, not twips.
    EXPECT_EQ(classic::tbmLinkDesktop::LastMousePosition(), QPointF(strip.width() + 300, 10));
    QCursor::setPos(0, 10);
    strip.Tick();
    EXPECT_EQ(strip.x(), 0);
}

} // namespace
