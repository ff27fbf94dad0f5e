#include "timeclock/SwipeList.h"
#include "host/TbmCommon.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/Recordset.h"
#include "timeclock/RawSwipe.h"

using korva::procedures::bindInstant;
using korva::procedures::dateOf;
using korva::procedures::instantFromDb;
using korva::procedures::instantOf;
using korva::procedures::kNoInstant;

namespace korva::timeclock {

namespace {

// Read columns, in the select list's order.
enum { FId, FPsn, FName, FCard, FTime, FManual, FFlag, FOpt, FSys, FUser, FRemark, FReason, FDesc };

// NULL stays NULL; anything else as the text read (a driver may hand numbers or dates).
QVariant textOrNull(const QVariant& v) {
    return v.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v.toString());
}

} // namespace

const QStringList& SwipeColumnHeaders() {
    static const QStringList h{"人员编号", "人员姓名", "卡号",   "刷卡日期", "刷卡时间", "数据属性",
                               "处理状态", "操作员",   "操作时间", "备注",   "补刷原因"};
    return h;
}

host::PageQuery SwipeListQuery(const QString& personTable, const QDate& from, const QDate& to) {
    host::PageQuery q;
    if (!host::IsPlainIdentifier(personTable) || !from.isValid() || !to.isValid())
        return q;
    // Times are read as text: a driver's QDateTime would carry the machine's zone.
    q.selectList = QStringLiteral(
        "aa.uRecordId, aa.cPsn_Num, bb.cPsn_Name, aa.vCardNo, CAST(aa.dDateTime AS varchar(19)) AS dDateTime, "
        "aa.bManual, aa.iFlag, aa.cOptPsn_Num, CAST(aa.dSysTime AS varchar(19)) AS dSysTime, cc.cUser_Name, "
        "aa.vRemark, aa.vReason, dd.vdescription");
    q.fromClause = QStringLiteral("hr_tm_OriCardData aa JOIN %1 bb ON aa.cPsn_Num = bb.cPsn_Num "
                                  "LEFT JOIN qvsystem.UA_User cc ON cc.cUser_Id = aa.cOptPsn_Num "
                                  "LEFT JOIN hr_ct320 dd ON dd.ccodeid = aa.vReason")
                       .arg(personTable);
    // The last day ends where the next begins, so no part of its last second is lost.
    q.where = QStringLiteral("aa.dDateTime >= ? AND aa.dDateTime < ?");
    q.params = {bindInstant(instantOf(from)), bindInstant(instantOf(to.addDays(1)))};
    q.orderList = QStringLiteral("aa.cPsn_Num, aa.dDateTime DESC, aa.uRecordId");
    q.keyColumn = QStringLiteral("aa.uRecordId");
    // A month of a company is over half a million swipes: only the persons' counts are ordered,
    // each person's swipes read by the index when their page is shown. From the persons first
    // (CROSS JOIN fixes SQLite's order), without the joins that only name.
    q.groupColumn = QStringLiteral("aa.cPsn_Num");
    q.groupCountSql = QStringLiteral("SELECT bb.cPsn_Num AS g, count(*) AS n FROM %1 bb CROSS JOIN hr_tm_OriCardData aa "
                                     "WHERE aa.cPsn_Num = bb.cPsn_Num AND aa.dDateTime >= ? AND aa.dDateTime < ? "
                                     "GROUP BY bb.cPsn_Num")
                          .arg(personTable);
    return q;
}

std::vector<SwipeListRow> SwipeRowsOf(const platform::Recordset& page) {
    std::vector<SwipeListRow> out;
    if (page.FieldCount() <= FDesc)
        return out;
    out.reserve(static_cast<size_t>(page.RecordCount()));
    for (const QVariantList& v : page.rows()) {
        SwipeListRow r;
        r.uRecordId = v[FId].toLongLong();
        r.cPsn_Num = v[FPsn].toString();
        r.cPsn_Name = v[FName].toString();
        r.vCardNo = v[FCard].toString();
        r.dDateTime = instantFromDb(v[FTime]);
        r.bManual = v[FManual].isNull() ? QVariant() : QVariant(v[FManual].toInt());
        r.iFlag = v[FFlag].toInt();
        r.cOptPsn_Num = textOrNull(v[FOpt]);
        r.dSysTime = textOrNull(v[FSys]);
        r.cUser_Name = v[FUser].toString();
        r.vRemark = textOrNull(v[FRemark]);
        r.vReason = textOrNull(v[FReason]);
        r.vDescription = v[FDesc].toString();
        out.push_back(std::move(r));
    }
    return out;
}

QStringList SwipeRowTexts(const SwipeListRow& r) {
    QString date, time;
    if (r.dDateTime != kNoInstant) {
        date = host::FormatDateText(dateOf(r.dDateTime));
        const QString full = procedures::instantText(r.dDateTime);
        time = full.mid(11, 5);
    }
    QString sys;
    if (!r.dSysTime.isNull()) {
        const QString t = r.dSysTime.toString().left(19);
        const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
        sys = d.isValid() ? host::FormatDateText(d) + t.mid(10) : t;
    }
    return {r.cPsn_Num,
            r.cPsn_Name,
            r.vCardNo,
            date,
            time,
            ManualText(r.bManual.toInt()),
            FlagText(r.iFlag),
            r.cUser_Name,
            sys,
            r.vRemark.toString(),
            r.vDescription};
}

bool RowsTouchSealed(const std::vector<SwipeListRow>& rows, const QDate& latestSealedEnd) {
    if (!latestSealedEnd.isValid())
        return false;
    for (const SwipeListRow& r : rows)
        if (r.dDateTime != kNoInstant && dateOf(r.dDateTime) <= latestSealedEnd)
            return true;
    return false;
}

ChangeCommands ChangeCommandsFor(bool pageEmpty, bool spanSealed, bool pageSealed) {
    ChangeCommands c;
    if (pageEmpty) {
        c.Import = c.Supplement = !spanSealed;
        return c;
    }
    const bool on = !pageSealed;
    c.Modify = c.Delete = c.Abolish = c.Import = c.Supplement = on;
    return c;
}

} // namespace korva::timeclock
