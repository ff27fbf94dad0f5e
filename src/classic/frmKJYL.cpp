/*
 * Shows a read-out of the twelve accounting periods with their start and end dates. The
 * constructor does all the work: it takes the year from businessYear, asks clsAccCalendar for the
 * dates and writes them into the grid. Nothing refreshes the grid later, so a change of login year
 * shows only in a newly made dialog.
 */
#include "frmKJYL.h"
#include "clsAccCalendar.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "platform/controls/DravikGrid.h"
#include "platform/services/Clock.h"
#include <QPushButton>
#include <QVBoxLayout>

using korva::platform::DravikGrid;

namespace korva::classic {

namespace {
const host::FormRegistrar registrarKJYL(QStringLiteral("frmKJYL"), QStringLiteral("会计日历"),
                                    [] { return new frmKJYL; });

// ok stays false both without a login and when its year is not a number, so either case falls back
// to the current calendar year.
int businessYear() {
    const platform::clsLogin* login = host::state().login;
    bool ok = false;
    const int year = login ? login->Year().toInt(&ok) : 0;
    return ok ? year : platform::Clock::today().year();
}
} // namespace

frmKJYL::frmKJYL(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmKJYL"));
    host::HandFormToolKeys(this);
    setWindowTitle(QStringLiteral("会计日历"));
    // CustomizeWindowHint turns off the default title bar buttons, leaving only those named here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(host::iconResource(101));
    auto* v = new QVBoxLayout(this);
    MsGrid1 = new DravikGrid(this);
    MsGrid1->setObjectName(QStringLiteral("MsGrid1"));
    MsGrid1->setRows(13);
    MsGrid1->setCols(3);
    MsGrid1->setFixedRows(1);
    MsGrid1->setFixedCols(1);
    const QColor back(QRgb{GridBackColor});
    const int widths[3] = {500, 1080, 1080};
    const char* headers[3] = {"期间", "开始日期", "结束日期"};
    for (int c = 0; c < 3; ++c) {
        MsGrid1->setColAlignment(c, 4);
        MsGrid1->setColWidth(c, widths[c]);
        MsGrid1->setTextMatrix(0, c, QString::fromUtf8(headers[c]));
    }
    MsGrid1->setRowHeight(0, 400);
    const clsAccCalendar calendar(businessYear());
    const QString format = QStringLiteral("yyyy.MM.dd");
    // Periods count from 1 in the grid, where row 0 holds the headers, but from 0 in the calendar:
    // row 3 is labelled "03" and reads index 2, with 0 for the start date and 1 for the end date.
    for (int period = 1; period <= 12; ++period) {
        MsGrid1->setTextMatrix(period, 0, QStringLiteral("%1").arg(period, 2, 10, QLatin1Char('0')));
        MsGrid1->setTextMatrix(period, 1, calendar.PeriodDate(period - 1, 0).toString(format));
        MsGrid1->setTextMatrix(period, 2, calendar.PeriodDate(period - 1, 1).toString(format));
    }
    for (int r = 1; r < 13; ++r)
        for (int c = 1; c < 3; ++c)
            MsGrid1->setCellBackColor(r, c, back);
    MsGrid1->setRow(1);
    MsGrid1->setCol(1);
    v->addWidget(MsGrid1);
    Command1 = new QPushButton(QStringLiteral("退出"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    v->addWidget(Command1, 0, Qt::AlignRight);
    // Leaves with the same Rejected result as Esc.
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);
    resize(host::twips(2985) + 40, host::twips(3735) + 80);
    host::CenterForm(this);
}

} // namespace korva::classic
