/*
 * Builds the list of items the batch replace offers for a grid, and the rule by which a value for
 * each is entered. LoadReplaceItems turns the opener's key into a target and then takes one of two
 * ways: day and month results come from the item dictionary in the database, narrowed by fixed
 * exclusions and the operator's visible columns, while the overtime result and the business kinds
 * come from lists held here. ItemInputRule and LoadTypeList work from an item's type number, so
 * that number ties a list entry to its input and its choices.
 */
#include "batch_modify/ReplaceCatalog.h"
#include "host/LibraryState.h"
#include "host/TbmCommon.h"
#include "platform/data/DbError.h"
#include <QSet>

using namespace korva::platform;

namespace korva::batch_modify {

// Takes a table name in any letter case or a single digit 1 to 6, ignoring blanks around it. The
// digit becomes the enum value directly, so the business targets have to keep the numbers 1 to 6:
// " 3 " gives the target numbered 3, while "7" and "12" give None.
ReplaceTarget parseTarget(const QString& strGrid) {
    const QString g = strGrid.trimmed().toLower();
    if (g == QLatin1String("hr_tm_dayresult"))
        return ReplaceTarget::DayResult;
    if (g == QLatin1String("hr_tm_overtimeresult"))
        return ReplaceTarget::OverTimeResult;
    if (g == QLatin1String("hr_tm_monthresult"))
        return ReplaceTarget::MonthResult;
    if (g.size() == 1 && g.at(0) >= u'1' && g.at(0) <= u'6')
        return static_cast<ReplaceTarget>(g.at(0).unicode() - u'0');
    return ReplaceTarget::None;
}

// Gives back the number that parseTarget cast from a digit; a target numbered outside 1 to 6 gives
// 0.
int businessKind(ReplaceTarget target) {
    const int k = static_cast<int>(target);
    return k >= 1 && k <= 6 ? k : 0;
}

namespace {

// One item of a fixed list. type holds the same numbers that ItemInputRule switches on. The
// caption is UTF-8 and the code Latin-1, and LoadReplaceItems converts them that way.
struct Fixed {
    const char* caption;
    const char* code;
    int type, length, decimals;
    bool vacUnit = false; // the caption ends in the vacation unit between brackets
};

// The order of a list is its order in the catalog. The vectors are static, so the returned
// reference stays valid after the call. A target with no list gets the empty one, which makes an
// empty catalog and not a failure.
const std::vector<Fixed>& fixedItems(ReplaceTarget t) {
    static const std::vector<Fixed> overtimeResult = {{"实际加班时间", "nOvertimeHours", 4, 3, 2},
                                                      {"扣除时间", "nsubovtime", 4, 4, 2}};
    static const std::vector<Fixed> overtime = {{"实际加班时间", "nOvertimeHours", 4, 3, 2},
                                                {"加班类别", "vJbCode", 100, 2, 0},
                                                {"审批人", "Vapprover", 2, 20, 0},
                                                {"加班原因", "VReason", 2, 60, 0},
                                                {"备注", "vRemark", 2, 255, 0}};
    static const std::vector<Fixed> leave = {{"请假类别", "CLeaveType", 101, 2, 0}, {"开始时间", "Dbegindate", 14, 19, 0},
                                             {"截止时间", "Denddate", 14, 19, 0},    {"审批人", "Vapprover", 2, 20, 0},
                                             {"请假原因", "VLeaveReason", 2, 60, 0}, {"备注", "vRemark", 2, 255, 0}};
    static const std::vector<Fixed> errand = {{"出差类别", "CErrandType", 102, 2, 0}, {"开始时间", "Dbegindate", 14, 19, 0},
                                              {"截止时间", "Denddate", 14, 19, 0},     {"审批人", "Vapprover", 2, 20, 0},
                                              {"出差原因", "VReason", 2, 60, 0},       {"备注", "vRemark", 2, 255, 0}};
    static const std::vector<Fixed> vac = {{"休假类别", "CVacType", 103, 2, 0}, {"休假时间", "nVacDays", 4, 10, 4, true},
                                           {"开始时间", "Dbegindate", 14, 19, 0}, {"截止时间", "Denddate", 14, 19, 0},
                                           {"审批人", "Vapprover", 2, 20, 0},     {"备注", "vRemark", 2, 255, 0}};
    static const std::vector<Fixed> rest = {{"调休时间", "nOTtoRest", 4, 10, 4},  {"开始时间", "Dbegindate", 14, 19, 0},
                                            {"截止时间", "Denddate", 14, 19, 0}, {"审批人", "Vapprover", 2, 20, 0},
                                            {"备注", "vRemark", 2, 255, 0}};
    static const std::vector<Fixed> quota = {{"开始日期", "Dbegindate", 5, 10, 0},
                                             {"截止日期", "Denddate", 5, 10, 0},
                                             {"总休时间", "ntotal", 4, 10, 4, true},
                                             {"备注", "vRemark", 2, 255, 0}};
    static const std::vector<Fixed> none;
    switch (t) {
    case ReplaceTarget::OverTimeResult: return overtimeResult;
    case ReplaceTarget::BusOvertime: return overtime;
    case ReplaceTarget::BusLeave: return leave;
    case ReplaceTarget::BusErrand: return errand;
    case ReplaceTarget::BusVac: return vac;
    case ReplaceTarget::BusRest: return rest;
    case ReplaceTarget::BusQuota: return quota;
    default: return none;
    }
}

// Key, schedule and swipe columns are never offered.
const QSet<QString>& excludedCodes(ReplaceTarget t) {
    // Entries must be in lower case, because the caller lowers the dictionary's code before
    // looking it up.
    static const QSet<QString> day = {"cpsn_num",    "cpsn_name",   "cdepcode",    "bmanual",     "cdutycode",
                                      "ddutydate",   "nworkhours",  "p1start",     "p2start",     "p3start",
                                      "p1end",       "p2end",       "p3end",       "p1startcard", "p2startcard",
                                      "p3startcard", "p1endcard",   "p2endcard",   "p3endcard",   "coldbccode",
                                      "dolddutydate", "vchangeresonse"};
    static const QSet<QString> month = {"cpsn_num", "cpsn_name", "cyear", "cmonth", "vdepcode", "bcheck", "nworkhours"};
    return t == ReplaceTarget::DayResult ? day : month;
}

// Counting fields of the month rows: those of leave, overtime, trip and vacation types hold
// up to 3 digits, those of the duty types up to 4.
struct CountFields {
    QSet<QString> typeCounts, dutyCounts;
};

// Collects the column names that the type tables point to, trimmed and lowered to match the codes
// integerLength compares. The table names are put into the SQL text from the literal list, as a
// table name cannot be bound as a parameter.
CountFields readCountFields(Connection& c) {
    CountFields f;
    for (const char* t : {"hr_tm_overtimetype", "hr_tm_vactype", "hr_tm_errandtype", "hr_tm_leavetype"}) {
        const Recordset rs = c.query(QStringLiteral("SELECT vCountField FROM %1").arg(QLatin1String(t)));
        for (const auto& row : rs.rows())
            f.typeCounts.insert(row[0].toString().trimmed().toLower());
    }
    const Recordset rs = c.query(QStringLiteral("SELECT vCountField1, vCountField2, vCountField3 FROM hr_tm_DutyType"));
    for (const auto& row : rs.rows())
        for (const QVariant& v : row)
            f.dutyCounts.insert(v.toString().trimmed().toLower());
    // A type without a count field puts an empty name into its set; taken out so that a blank code
    // matches nothing.
    f.typeCounts.remove(QString());
    f.dutyCounts.remove(QString());
    return f;
}

// Digits an integer item may hold. Count fields play no part for day rows. For month rows the
// three-digit test comes first, so a column used by both a leave type and a duty type gets 3, and
// a column known to no list gets 6. iAbsentTimes gives 1 on a day row and 4 on a month row, unless
// one of the other types counts in it, which makes it 3.
int integerLength(ReplaceTarget t, const QString& code, const CountFields& f) {
    const QString c = code.trimmed().toLower();
    if (t == ReplaceTarget::DayResult) {
        static const QSet<QString> oneDigit = {"iabsenttimes", "ieabsenttimes", "ilabsenttimes", "inochecktimes",
                                               "ionechecktimes"};
        return oneDigit.contains(c) ? 1 : 3;
    }
    static const QSet<QString> three = {"ileavetimes", "ierrandtimes", "iovertimetimes", "ivactimes"};
    static const QSet<QString> four = {"iabsenttimes", "ilabsenttimes", "ieabsenttimes"};
    if (three.contains(c) || f.typeCounts.contains(c))
        return 3;
    if (four.contains(c) || f.dutyCounts.contains(c))
        return 4;
    return 6;
}

// Fills the catalog from the dictionary rows marked for display, in their show order. The queries
// are all made before the first item is added, so one that throws leaves no half-built list.
// strGrid is bound as the opener passed it, not in the trimmed and lowered form parseTarget works
// on.
void loadDictionaryItems(ReplaceCatalog& cat, ReplaceTarget t, const QString& strGrid, const QString& userId) {
    Connection& c = host::sessionConnection();
    const QString table = t == ReplaceTarget::DayResult ? QStringLiteral("hr_tm_dayresult")
                                                        : QStringLiteral("hr_tm_monthresult");
    const Recordset rs = c.query(
        QStringLiteral("SELECT citemcode, vitemname, iitemtype, iitemlen, iitemdec, bnullflag, bsysflag, "
                       "vreferenceobj, refertype, refertable FROM hr_sys_itemdict "
                       "WHERE lower(ctablecode) = ? AND bdisplay = 1 ORDER BY ishoworder"),
        {table});
    // The operator's visible columns under the opener's key; none means every item.
    const Recordset cols = c.query(
        QStringLiteral("SELECT cFld FROM aa_columnset WHERE cuserid = ? AND cKey = ? AND bDisp = 1"),
        {userId, strGrid});
    // Lowered like the dictionary's codes below, so that the two tables may differ in letter case.
    QSet<QString> visible;
    for (const auto& row : cols.rows())
        visible.insert(row[0].toString().trimmed().toLower());
    const CountFields counts = readCountFields(c);
    const QSet<QString>& excluded = excludedCodes(t);
    for (const auto& row : rs.rows()) {
        const QString code = row[0].toString().trimmed();
        if (excluded.contains(code.toLower()))
            continue;
        if (!visible.isEmpty() && !visible.contains(code.toLower()))
            continue;
        ReplaceItem it;
        it.code = code;
        it.caption = row[1].toString().trimmed();
        it.type = row[2].toInt();
        it.length = row[3].toInt();
        it.decimals = row[4].toInt();
        it.notNull = row[5].toInt() != 0;
        it.system = row[6].toInt() != 0;
        it.referenceObj = row[7].toString().trimmed();
        it.referType = row[8].toInt();
        it.referTable = row[9].toString().trimmed();
        // An integer's length from the dictionary is replaced by the digits its counter may hold;
        // other types keep the dictionary's length.
        if (it.type == TypeInteger)
            it.length = integerLength(t, it.code, counts);
        cat.items.push_back(std::move(it));
    }
}

} // namespace

// Reports a database error through failed and error instead of throwing it. Items added before the
// error stay in the catalog, so failed has to be read before items. An unknown key gives an empty
// catalog without setting failed.
ReplaceCatalog LoadReplaceItems(const QString& strGrid, const QString& userId) {
    ReplaceCatalog cat;
    const ReplaceTarget t = parseTarget(strGrid);
    try {
        if (t == ReplaceTarget::DayResult || t == ReplaceTarget::MonthResult) {
            loadDictionaryItems(cat, t, strGrid, userId);
            return cat;
        }
        QString unit;
        for (const Fixed& f : fixedItems(t)) {
            ReplaceItem it;
            it.code = QString::fromLatin1(f.code);
            it.caption = QString::fromUtf8(f.caption);
            if (f.vacUnit) {
                // The unit's name is read only when an item needs it, and then kept for the rest
                // of the list. If it is "天", the caption "休假时间" becomes "休假时间(天)".
                if (unit.isNull())
                    unit = host::GetTimeUnitName(2);
                it.caption += QStringLiteral("(%1)").arg(unit);
            }
            it.type = f.type;
            it.length = f.length;
            it.decimals = f.decimals;
            cat.items.push_back(std::move(it));
        }
    } catch (const DbError& e) {
        cat.failed = true;
        cat.error = e.what();
    }
    return cat;
}

// The target has no say: the rule follows from the item alone. Number kinds carry no digit limits
// in the rule; those stay in the item's length and decimals. A type not listed keeps the kind
// InputRule starts with.
InputRule ItemInputRule(ReplaceTarget, const ReplaceItem& item) {
    InputRule r;
    switch (item.type) {
    case TypeText1:
    case TypeText:
        r.kind = InputRule::Text;
        r.maxLength = item.length;
        break;
    case TypeInteger:
        r.kind = InputRule::Integer;
        break;
    case TypeDecimal:
        r.kind = InputRule::Decimal;
        break;
    case TypeDate: r.kind = InputRule::Date; break;
    case TypeYesNo: r.kind = InputRule::YesNo; break;
    case TypeReference:
        r.kind = InputRule::Reference;
        r.maxLength = item.length;
        break;
    case TypeDateTime: r.kind = InputRule::DateTime; break;
    case TypeTime: r.kind = InputRule::Time; break;
    case TypeOvertimeType:
    case TypeLeaveType:
    case TypeErrandType:
    case TypeVacType: r.kind = InputRule::TypeList; break;
    default: break;
    }
    // A length of 0 or less is not taken as a limit: text and reference items then get 32767,
    // while the other kinds keep maxLength as it was.
    if (r.maxLength <= 0 && (r.kind == InputRule::Text || r.kind == InputRule::Reference))
        r.maxLength = 32767;
    return r;
}

// Has to be matched against the whole text: the star also matches nothing, so a partial match
// would succeed on any input. "A-12" matches in full, "A,12" does not. Integer and decimal items
// get an empty string in place of a pattern.
QString InputRule::pattern() const {
    if (kind == Integer || kind == Decimal)
        return {};
    return QStringLiteral("[^<>'\"|&,]*");
}

// Gives the code and name pairs of the four type tables; any other item type gives an empty list
// without a query. Unlike LoadReplaceItems it does not catch a DbError, so the caller has to be
// ready for one.
std::vector<std::pair<QString, QString>> LoadTypeList(int itemType) {
    const char* table = nullptr;
    switch (itemType) {
    case TypeOvertimeType: table = "hr_tm_OverTimeType"; break;
    case TypeLeaveType: table = "hr_tm_LeaveType"; break;
    case TypeErrandType: table = "hr_tm_ErrandType"; break;
    case TypeVacType: table = "hr_tm_VacType"; break;
    default: return {};
    }
    std::vector<std::pair<QString, QString>> out;
    // The table name goes into the SQL text unbound, so it must come from the switch above. The
    // query sets no order, and the pairs stay as the database returns them.
    const Recordset rs =
        host::sessionConnection().query(QStringLiteral("SELECT cCode, vName FROM %1").arg(QLatin1String(table)));
    for (const auto& row : rs.rows())
        out.emplace_back(row[0].toString().trimmed(), row[1].toString().trimmed());
    return out;
}

} // namespace korva::batch_modify
