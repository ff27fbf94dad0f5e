// The monthly window's Collect items: the period's aggregation and the custom span.
#include "host/ClerkWrite.h"
#include "host/CommonChecks.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "monthly/MonthCollectRun.h"
#include "monthly/MonthWindowHooks.h"
#include "monthly/tbmMonthDataCollect.h"
#include "monthly/tbmMonthCollectSet.h"
#include "monthly/tbmMonthDataCollectTemp.h"
#include "platform/data/StatementError.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include <QDebug>
#include <exception>
#include <memory>

namespace korva::monthly {

namespace {

const QString kCollectRight = QStringLiteral("TM030104");

void collectPeriod(tbmMonthDataCollect& w) {
    try {
        // The person selection is read and written before the question: it may wait for
        // another user's write.
        auto waiting = std::make_unique<host::ClerkWait>(&w);
        if (w.CountSelectedPersons() <= 0) {
            host::ShowInfo(QStringLiteral("没有选中任何人员！"));
            return;
        }
        if (!w.GetDateScale())
            return;
        // A read of the seals that failed is no seal: the clerk hears why.
        if (QString unread;
            host::IsInSealedPeriod(w.dFrom.date().toString(Qt::ISODate), w.dEnd.date().toString(Qt::ISODate), &unread)) {
            host::ShowInfo(unread.isEmpty() ? QStringLiteral("要汇总的数据全部或部分已经被封存，请确定后重试！")
                                            : host::clerkFailureText(platform::lastStatementErrorCode(),
                                                                     QStringLiteral("计算过程中没有成功，请重试！")));
            return;
        }
        if (!w.SaveSelectedPersons(w.strPsnTable))
            return;
        waiting.reset();
        const bool classic = platform::isClassic();
        // The classic edition asks with a plain Yes/No box of its own title.
        if (host::ShowMsg(QStringLiteral("确定要重新进行月结果汇总吗？"), classic ? 68 : 36,
                          classic ? QStringLiteral("确认消息框") : host::AppTitle()) == platform::MsgNo)
            return;
        MonthAggregationRequest request;
        request.from = w.dFrom.date();
        request.to = w.dEnd.date();
        request.year = w.chosenYear();
        request.period = w.chosenPeriod();
        request.personTable = w.strPsnTable;
        if (classic && !CrossPeriodStep(&w, host::sessionConnection(), w.strPsnTable, request.from, request.to,
                                        &request.contentTable))
            return;
        if (!CollectMonthReuslt(&w, host::sessionConnection(), request))
            return;
        // The right goes back before the reload, as the window's own commands do.
        host::CheckRight(kCollectRight, 0);
        w.ShowSelectedMonthData(w.dFrom, w.dEnd, 0);
    } catch (const std::exception& e) {
        qWarning().noquote() << "korva: month aggregation:" << e.what();
        host::ShowInfo(QStringLiteral("计算过程中没有成功，请重试！"));
    }
}

void customSpan(tbmMonthDataCollect& w) {
    {
        const host::ClerkWait waiting(&w);
        if (w.CountSelectedPersons() <= 0) {
            host::ShowInfo(QStringLiteral("没有选中任何人员！"));
            return;
        }
        if (!w.SaveSelectedPersons(w.strPsnTable))
            return;
    }
    tbmMonthDataCollectTemp::ShowModal(&w, w.strPsnTable, w.chosenYear(), w.chosenPeriod());
}

struct FillCollectHooks {
    FillCollectHooks() {
        MonthWindowHooks& h = MonthWindowHooks::instance();
        h.collectPeriod = collectPeriod;
        h.customSpan = customSpan;
    }
} fillCollectHooks;

} // namespace

} // namespace korva::monthly
