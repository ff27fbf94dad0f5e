/*
 * Drives the day result window over generated demo data and saves two pictures of it. The account
 * is filled first and the late departures are added to it; then everyone is selected and shown,
 * the delay tab is pictured, and the day tab is pictured in the middle of a correction.
 */
#include "daily/DayResultLists.h"
#include "daily/tbmDayResultCompute.h"
#include "host/ColumnSets.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/DemoAccount.h"
#include "platform/data/DemoDelay.h"
#include "support/KorvaFixture.h"
#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

using namespace korva;

namespace {

// Pictures of the workbench on the demo month for a person to look at (run by name with
// --gtest_also_run_disabled_tests; they go to KORVA_SHOTS or the temp folder).
class DayResultShots : public test::KorvaFixture {};

TEST_F(DayResultShots, DISABLED_LateDeparturesAndCorrection) {
    platform::DemoOptions demo;
    demo.year = 2026;
    demo.scheduleMonth = 3;
    QString error;
    ASSERT_TRUE(platform::fillDemoAccount(db(), demo, &error)) << error.toStdString();
    ASSERT_TRUE(platform::addDemoLateDepartures(db(), demo, &error)) << error.toStdString();
    const QString dir = qEnvironmentVariable("KORVA_SHOTS", QDir::tempPath());
    daily::tbmDayResultCompute w;
    w.resize(1280, 800);
    w.show();
    w.personPanel()->chooseMode(host::PersonMode::All);
    w.personPanel()->cmdSelAll->click();
    w.CmdShow->click();
    w.TabsResult->setCurrentIndex(daily::TabDelay);
    w.SGrdDelay->ClickCell(1, 1);
    w.SGrdDelay->ClickCell(3, 1);
    // Lets pending layout and paint events run, so the picture shows the state after the clicks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(dir + "/daily49_delay.png"));
    w.TabsResult->setCurrentIndex(daily::TabDayResult);
    w.TbrMain()->ClickButton("Modify");
    // The column is found by field name because its position depends on the column set.
    const int col = host::FindColumnByField("iAbsentTimes", *w.SGrdStartResult);
    w.SGrdStartResult->EditCell(host::FirstDataRow, col, "1");
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(dir + "/daily49_modify.png"));
    // Ends the correction begun by Modify without saving the typed value.
    w.TbrMain()->ClickButton("Cancel");
}

} // namespace
