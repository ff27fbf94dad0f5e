/*
 * Two query windows over the persons of a work table, one finding repeated absence and one summing
 * overtime, and the functions that open them modally. A constructor lays its window out through
 * setupFrame; after that runQuery leads to the window's own query method. That method has the
 * typed input checked first, goes to the database only when the check passes, and hands the
 * outcome to showResult. The persons are known only by the table's name, so the table must exist
 * for as long as the window can query.
 */
#include "QueryWindows.h"
#include "host/FormControls.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/controls/DatePicker.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/MessageBox.h"
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace korva::reports {

namespace {
constexpr int AbsenceUnit = 5; // the time unit of absence amounts
} // namespace

frmQueryAbsence::frmQueryAbsence(platform::Connection& conn, const QString& personTable, QWidget* parent)
    : QueryWindowFrame(conn, QStringLiteral("连续旷工人员查询"), parent) {
    setObjectName(QStringLiteral("frmQueryAbsence"));
    strTableName = personTable;
    edtCount = new QLineEdit(this);
    edtCount->setObjectName(QStringLiteral("edtCount"));
    edtCount->setMaximumWidth(host::twips(900));
    inputs()->addWidget(new QLabel(QStringLiteral("连续旷工次数"), this), 1, 0);
    inputs()->addWidget(edtCount, 1, 1);
    setupFrame({{QStringLiteral("部门"), 1500, 1},
                {QStringLiteral("姓名"), 1500, 1},
                {QStringLiteral("人员编码"), 1500, 1},
                {QStringLiteral("日期"), 1200, 1},
                {QStringLiteral("旷工时间"), 1500, 7}},
               2, QStringLiteral("连续旷工查询结果"), QStringLiteral("每次旷工时间 >="),
               QStringLiteral("连续旷工查询结果"));
    // The threshold is compared in the absence time unit.
    QString unit;
    // A failed read is only logged. The unit then stays empty, which the test below treats like
    // every text but "1", so the window still opens and the label reads 小时.
    try {
        unit = conn.scalar(QStringLiteral("select iUnit from hr_tm_timeunit where iCode = ?"), {AbsenceUnit})
                   .toString()
                   .trimmed();
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: absence unit unreadable:" << e.message();
    }
    lblName->setText(unit == QLatin1String("1") ? QStringLiteral("天") : QStringLiteral("小时"));
    resize(host::twips(7830), host::twips(6870));
}

void frmQueryAbsence::QueryAbsence() {
    edtCount->setFocus();
    // The check turns the typed texts into in.count and in.threshold; the query takes those
    // numbers and never the raw texts.
    const QueryInput in =
        CheckAbsenceInput(edtCount->text(), edtTime->text(), dtpFrom->Value(), dtpEnd->Value());
    if (!in.ok()) {
        host::ShowInfo(in.message);
        dtpFrom->setFocus();
        return;
    }
    const QueryResult r = reports::QueryAbsence(connection(), strTableName, dtpFrom->Value(), dtpEnd->Value(),
                                                in.count, in.threshold);
    // No return here: a failed result goes to showResult as well, after the message.
    if (!r.ok)
        host::ShowInfo(QStringLiteral("查询连续旷工人员的过程中发生错误，请重试！"));
    showResult(r);
}

frmQueryWOT::frmQueryWOT(platform::Connection& conn, const QString& personTable, QWidget* parent)
    : QueryWindowFrame(conn, QStringLiteral("加班时间汇总"), parent) {
    setObjectName(QStringLiteral("frmQueryWOT"));
    strTableName = personTable;
    setupFrame({{QStringLiteral("人员编号"), 1300, 1},
                {QStringLiteral("姓名"), 1300, 1},
                {QStringLiteral("部门"), 1500, 1},
                {QStringLiteral("加班时间"), 1200, 7}},
               2, QStringLiteral("加班时间汇总"), QStringLiteral("加班时间 >="),
               QStringLiteral("加班查询结果"));
    // The unit is fixed here, where the absence window reads its own from hr_tm_timeunit.
    lblName->setText(QStringLiteral("小时"));
    resize(host::twips(5880), host::twips(5595));
}

void frmQueryWOT::QueryOverTimeSum() {
    edtTime->setFocus();
    const QueryInput in = CheckOverTimeInput(edtTime->text(), dtpFrom->Value(), dtpEnd->Value());
    if (!in.ok()) {
        host::ShowInfo(in.message);
        dtpFrom->setFocus();
        return;
    }
    const QueryResult r = reports::QueryOverTimeSum(connection(), strTableName, dtpFrom->Value(),
                                                    dtpEnd->Value(), in.threshold);
    if (!r.ok)
        host::ShowInfo(QStringLiteral("汇总加班时间的过程中发生错误，请重试！"));
    showResult(r);
}

int OpenQueryAbsence(QWidget* parent, const QString& personTable) {
    // The window lives on the stack, so it is gone once the answer of exec is returned; its
    // destructor takes it out of the parent's children, and the parent does not delete it a second
    // time.
    frmQueryAbsence w(host::sessionConnection(), personTable, parent);
    return platform::DialogService::exec(w);
}

int OpenQueryWOT(QWidget* parent, const QString& personTable) {
    frmQueryWOT w(host::sessionConnection(), personTable, parent);
    return platform::DialogService::exec(w);
}

} // namespace korva::reports
