/*
 * Looks for stored business spans that collide with a new one by querying four tables in turn with
 * the same condition. The persons come either from one bound code or from a join with a table of
 * persons. The first conflict or failure is shown to the clerk and ends the check with false, so a
 * caller gets true after all four queries ran and found no row.
 */
#include "BusinessOverlap.h"
#include "ClerkWrite.h"
#include "LibraryState.h"
#include "Messages.h"
#include "TbmCommon.h"
#include "platform/data/DateBinding.h"
#include "platform/data/StatementError.h"
#include <QDebug>

using namespace korva::platform;

namespace korva::host {

bool CheckBusinessOverlap(const QString& personsTable, int kind, const QString& beginTime,
                          const QString& endTime, const QString& psnNum, QString& ownKey) {
    // The kind links a table to the caller's record, so that its own row can be left out. The
    // order of the rows decides which conflict is reported first.
    struct SpanTable {
        int kind;
        const char* table;
        const char* keyColumn;
        const char* conflict;
        const char* failure;
    };
    static const SpanTable tables[] = {
        {2, "hr_tm_Leave", "pk_hr_tm_Leave", "部分人员在该时间存在请假业务！", "判断与请假业务的冲突出错！"},
        {3, "hr_tm_Errand", "pk_hr_tm_Errand", "部分人员在该时间存在出差业务！",
         "判断与出差业务的冲突出错！"},
        {4, "hr_tm_Vac", "pk_hr_tm_Vac", "部分人员在该时间存在休假业务！", "判断与休假业务的冲突出错！"},
        {5, "hr_tm_OverTimeToRest", "PK_hr_tm_OverTimeToRest", "部分人员在该时间存在调休业务！",
         "判断与调休业务的冲突出错！"},
    };

    ownKey = ownKey.trimmed();
    const QString& person = psnNum; // a key: as stored
    const bool onePerson = !person.trimmed().isEmpty();

    // Whole minutes, both ends included: a stored span [B, E] conflicts with [b, e] when
    // B <= e and E >= b, taken to the minute (B before the end of e's minute, E from b's minute on).
    QDateTime b = DateTimeFromText(beginTime);
    QDateTime e = DateTimeFromText(endTime);
    // The table name is spliced into the SQL, so it must be a plain identifier. It is not used for
    // a single person and is not checked then.
    const bool readable = b.isValid() && e.isValid() && (onePerson || IsPlainIdentifier(personsTable));
    // Ends given in reverse order are swapped rather than refused.
    if (readable && e < b)
        std::swap(b, e);
    // A span 08:30:45 to 12:00:10 is widened to 08:30:00 to 12:00:59. A stored span beginning at
    // 12:00:30 or ending at 08:30:00 therefore conflicts.
    b.setTime(QTime(b.time().hour(), b.time().minute()));
    e.setTime(QTime(e.time().hour(), e.time().minute(), 59));

    // Keys are numbers; a key that is none cannot name a stored row.
    bool keyIsNumber = false;
    const qlonglong key = ownKey.toLongLong(&keyIsNumber);

    for (const SpanTable& t : tables) {
        // Unreadable times, a bad table name or no data helper count as a refusal, not as "no
        // conflict". This stops at the first pass, so the clerk sees the leave text.
        if (!readable || !state().dataHelper) {
            qWarning().noquote() << "korva: overlap check cannot run for" << beginTime << endTime
                                 << personsTable;
            ShowInfo(QString::fromUtf8(t.failure));
            return false;
        }
        QString sql =
            onePerson ? QStringLiteral("select distinct aa.cpsn_num from %1 as aa where aa.cpsn_num = ? and ")
                            .arg(QLatin1String(t.table))
                      : QStringLiteral("select distinct aa.cpsn_num from %1 as aa inner join %2 as bb "
                                       "on aa.cpsn_num = bb.cpsn_num where ")
                            .arg(QLatin1String(t.table), personsTable);
        // Values must be added in the order of the question marks: person if there is one, end,
        // begin, then the own key.
        QVariantList params;
        if (onePerson)
            params << person;
        sql += QStringLiteral("aa.dBeginDate <= ? and aa.dEndDate >= ?");
        params << bindDateTime(e) << bindDateTime(b);
        // Keys are unique per table, not across them. A trip with key 17 skips trip 17 but is
        // still compared with leave 17.
        if (!ownKey.isEmpty() && kind == t.kind && keyIsNumber) {
            sql += QStringLiteral(" and aa.%1 <> ?").arg(QLatin1String(t.keyColumn));
            params << key;
        }
        long errNo = 0;
        const Recordset rs = state().dataHelper->OpenRecordset(sql, params, &errNo);
        // A failed query also returns no rows, so the error is tested before the emptiness.
        if (errNo != 0) {
            ShowInfo(clerkFailureText(lastStatementErrorCode(), QString::fromUtf8(t.failure)));
            return false;
        }
        if (!rs.isEmpty()) {
            ShowInfo(QString::fromUtf8(t.conflict));
            return false;
        }
    }
    return true;
}

} // namespace korva::host
