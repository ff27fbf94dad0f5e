/*
 * Assembles the two panes of a schedule window and readies the defaults that schedule items insert
 * with. The returned SpanPane only carries pointers: the widgets belong to their Qt parents, and
 * the period and date controls are the selector's own, so changing one through the pane changes
 * the selector.
 */
#include "scheduling/SchedulePanes.h"
#include "host/ClerkWrite.h"
#include "host/CurrentPeriod.h"
#include "host/LibraryState.h"
#include "host/ListFormFrame.h"
#include "host/Messages.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "platform/data/DbError.h"
#include "scheduling/ScheduleStore.h"
#include <QDebug>
#include <QFrame>
#include <QGroupBox>
#include <QLayout>
#include <QPushButton>

namespace korva::scheduling {

SpanPane BuildSpanPane(host::ListFormFrame& form, host::PersonPanel* persons, int maxDays,
                       const QString& showCaption) {
    form.FraLeft()->layout()->addWidget(persons);
    SpanPane p;
    p.frame = new QGroupBox(QStringLiteral("时间范围"), form.FraContainer());
    p.frame->setObjectName(QStringLiteral("fraRight"));
    form.FraContainer()->layout()->addWidget(p.frame);
    host::PeriodSelectorOptions o;
    o.periods = true;
    o.dates = true;
    o.maxDays = maxDays;
    p.scale = new host::PeriodSelector(o, p.frame);
    p.optPeriod = p.scale->OptPeriod;
    p.optTime = p.scale->OptDate;
    p.comPeriod = p.scale->CmbPeriod;
    p.dtpStart = p.scale->DTPFrom;
    p.dtpEnd = p.scale->DTPEnd;
    p.cmdShow = new QPushButton(showCaption, p.frame);
    p.cmdShow->setObjectName(QStringLiteral("cmdShow"));
    return p;
}

bool PrepareArrangeItem(bool needsPeriod) {
    // A missing period ends the item without a message from here; only a failed read of the
    // defaults shows one.
    if (needsPeriod && host::GetCurrentPeriod().trimmed().isEmpty())
        return false;
    try {
        // The load empties the shared defaults before it reads, so after a failure they are empty,
        // not those of an earlier item.
        LoadDayResultDefaults(host::sessionConnection());
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: day-result defaults:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, QStringLiteral("读取排班信息时发生错误！")));
        return false;
    }
    return true;
}

} // namespace korva::scheduling
