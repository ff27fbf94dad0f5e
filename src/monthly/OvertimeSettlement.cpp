/*
 * Writes the overtime balances of the selected persons into their month rows of one period. What
 * the request alone can decide is tested first; then a transaction takes the writers' lock, tests
 * the sealed dates, reads the balances, puts them in a work table and updates the month rows from
 * it in one statement. Refusals travel as Refused and database failures as DbError, and both end
 * as a message in the outcome. The outcome counts as written only after the commit has succeeded.
 */
#include "OvertimeSettlement.h"
#include "platform/data/StatementError.h"
#include "host/CommonChecks.h"
#include "host/PeriodModel.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"
#include "procedures/ComputeInputs.h"
#include "platform/data/DateBinding.h"
#include <QDebug>
#include <QSet>

namespace korva::monthly {

using platform::Connection;
using platform::DbError;

namespace {

// A refusal with the text for the user. It has a type of its own so that it is shown as it stands
// and not logged as a database failure.
struct Refused {
    QString message;
};

} // namespace

QString SettlementActionText(SettlementAction action) {
    return action == SettlementAction::Settle ? QStringLiteral("结算加班工资")
                                              : QStringLiteral("作废加班工时");
}

SettlementOutcome SettleOvertimeBalance(Connection& conn, const SettlementRequest& req) {
    SettlementOutcome out;
    const QString act = SettlementActionText(req.action);
    // Shared by two tests: the approval flags the list showed, and the stored flags read inside
    // the transaction.
    const QString approvedMessage =
        QStringLiteral("要") + act + QStringLiteral("的数据全部或部分已经被审核，不能进行该操作！");
    try {
        if (!req.listHasRows)
            throw Refused{QStringLiteral("没有数据可以") + act + QStringLiteral("！")};
        QString message;
        const auto period = host::PeriodModel(conn).find(req.year, req.period, &message);
        if (!period)
            throw Refused{message};
        QStringList persons;
        QSet<QString> seen;
        // One approved row refuses the whole selection, and it is tested before blank persons are
        // passed over. Repeated persons are kept once, in the order selected: a second entry would
        // break the primary key of the work table.
        for (const SettlementRow& r : req.selected) {
            if (r.approved)
                throw Refused{approvedMessage};
            const QString& p = r.person; // a key: as stored
            if (!p.trimmed().isEmpty() && !seen.contains(p)) {
                seen.insert(p);
                persons << p;
            }
        }
        if (persons.isEmpty())
            throw Refused{QStringLiteral("请选择需要") + act + QStringLiteral("的数据！")};

        business::BalanceOptions options;
        options.cut = true;
        // The cut reaches the last second of the period's last day: for a period ending on the
        // 31st, the 31st at 23:59:59.
        options.periodCut.periodEnd = platform::wallClock(period->end, QTime(23, 59, 59));
        options.periodCut.year = period->year.toInt();
        options.periodCut.month = period->month.toInt();
        options.periodCut.action = req.action;

        platform::TransactionGuard tx(conn);
        // The balance is read under the lock every writer of it takes (rest saved, edited or
        // batch-modified, other settlements): one running meanwhile is waited for, and what it
        // wrote is read.
        platform::lockForWriter(conn, QStringLiteral("business spans"));
        // Tested inside the transaction: a period sealed after the list was shown is refused, and
        // the periods stay locked against sealing until the commit.
        if (procedures::loadSealedDates(conn).touches(period->begin, period->end))
            throw Refused{QStringLiteral("要") + act +
                          QStringLiteral("的数据全部或部分已经被封存，请确定后重试！")};
        const QHash<QString, double> balance = business::overtimeBalances(conn, persons, options);
        const QString work =
            host::CreateTempWorkTable(conn, QStringLiteral("cPsn_Num varchar(20) PRIMARY KEY, nAmount numeric(18,4)"));
        {
            std::vector<QVariantList> rows;
            rows.reserve(static_cast<size_t>(persons.size()));
            // A person missing from the balances gets 0 here, so an amount already in the month
            // row is then overwritten with zero.
            for (const QString& p : persons)
                rows.push_back({p, balance.value(p)});
            platform::BatchWriter::write(conn, work, {QStringLiteral("cPsn_Num"), QStringLiteral("nAmount")},
                                         rows);
        }
        // PostgreSQL does not gather statistics for temporary tables by itself; without them the
        // planner would have to guess the size in the joins below.
        if (conn.isPostgres())
            conn.exec(QStringLiteral("ANALYZE %1").arg(work));
        const QString join = QStringLiteral("%1 w JOIN hr_tm_MonthResult m ON m.cPsn_Num = w.cPsn_Num AND "
                                            "m.cYear = ? AND m.cMonth = ?")
                                 .arg(work);
        // The order, year then period, must match the placeholders of the three statements that
        // share this list.
        const QVariantList key{period->year, period->month};
        // Approved since the list was shown: the whole action is refused, as for a shown one.
        if (!conn.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE COALESCE(m.bcheck, 0) = 1 LIMIT 1").arg(join),
                         key)
                 .isNull())
            throw Refused{approvedMessage};
        // Persons without a month row do not stop the action. The update would pass over them
        // silently, so they are collected here for the caller to report.
        const platform::Recordset missing = conn.query(
            QStringLiteral("SELECT w.cPsn_Num FROM %1 w WHERE NOT EXISTS (SELECT 1 FROM hr_tm_MonthResult m "
                           "WHERE m.cPsn_Num = w.cPsn_Num AND m.cYear = ? AND m.cMonth = ?) "
                           "ORDER BY w.cPsn_Num")
                .arg(work),
            key);
        for (const QVariantList& r : missing.rows())
            out.withoutRow << r.value(0).toString();
        // A column name cannot be bound as a parameter, so one of two fixed names is put into the
        // text.
        const QString column = req.action == SettlementAction::Settle ? QStringLiteral("nOverTimeToSalary")
                                                                      : QStringLiteral("nOverTimeDel");
        // The approval test is repeated here so that an approved row is not overwritten. A missing
        // flag counts as not approved. The count covers rows really updated: five persons, one of
        // them without a month row, give 4.
        out.rows = conn.exec(
            QStringLiteral("UPDATE hr_tm_MonthResult SET %1 = w.nAmount FROM %2 w WHERE "
                           "hr_tm_MonthResult.cPsn_Num = w.cPsn_Num AND hr_tm_MonthResult.cYear = ? "
                           "AND hr_tm_MonthResult.cMonth = ? AND "
                           "COALESCE(hr_tm_MonthResult.bcheck, 0) <> 1")
                .arg(column, work),
            key);
        conn.exec(QStringLiteral("DROP TABLE %1").arg(work));
        // A commit that answers false is turned into a DbError, so it takes the same path as a
        // failed statement.
        if (!tx.commit())
            throw DbError(QStringLiteral("commit refused"));
        out.written = true;
    } catch (const Refused& r) {
        out.message = r.message;
        out.withoutRow.clear();
        out.rows = 0;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: overtime settlement" << e.message() << e.sql();
        out.message = platform::failureText(e, act + QStringLiteral("不成功，请重试！"));
        // Both may be filled already when the drop or the commit fails. They are emptied so that a
        // failed outcome does not claim written rows.
        out.withoutRow.clear();
        out.rows = 0;
    }
    return out;
}

} // namespace korva::monthly
