/*
 * Turns the record of a settings screen into SQL for the attendance tables and runs it in one
 * transaction. The insert, update and delete entry points meet in writeArchive, which builds a
 * batch of statements from the record, lets guard test the stored rows, executes the batch and
 * maps exceptions to an ArchiveResult. Building comes first, so a bad value or a text that is too
 * long stops the write before the transaction opens. Sealing a period, the delete check and the
 * value tests go their own way; the last two take their column names from one fixed list.
 */
#include "tbmTransCommonFunction.h"
#include "host/ClerkWrite.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "platform/data/ColumnLimits.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/data/WholeWrite.h"
#include "platform/data/WriterLock.h"
#include <QDebug>
#include <algorithm>
#include <cmath>
#include <vector>

using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::TransactionGuard;

namespace korva::calendar {

namespace {

// The builders, guards and delete checks pick their branch by comparing with these names, and the
// comparison is case-sensitive: another spelling of a table finds no branch, and a write then ends
// as NotHandled.
const QString kDutyType = QStringLiteral("hr_tm_DutyType");
const QString kLeaveType = QStringLiteral("hr_tm_LeaveType");
const QString kVacType = QStringLiteral("hr_tm_VacType");
const QString kOverTimeType = QStringLiteral("hr_tm_OverTimeType");
const QString kErrandType = QStringLiteral("hr_tm_ErrandType");
const QString kRestType = QStringLiteral("hr_tm_RestType");
const QString kRestDay = QStringLiteral("hr_tm_RestDay");
const QString kDutyBasic = QStringLiteral("hr_tm_DutyBasic");
const QString kDutyPeriod = QStringLiteral("hr_tm_DutyPeriod");
const QString kDutyClass = QStringLiteral("hr_tm_DutyClass");
const QString kRule = QStringLiteral("hr_tm_Rule");
const QString kPeriod = QStringLiteral("hr_tm_Period");

// The numbers are the last part of the resource keys made by engineText, so each must stay with
// its text.
enum Message {
    MsgEndBeforeBegin = 1,
    MsgEndNotAfterBegin = 2,
    MsgBeginEmpty = 3,
    MsgBeginInvalid = 4,
    MsgEndEmpty = 5,
    MsgEndInvalid = 6,
    MsgInsertFailed = 7,
    MsgDeleteFailed = 8,
    MsgCheckFailed = 9,
    MsgUpdateFailed = 10,
};

// Pads the number to three digits: message 7 asks for the key ending in .007.
QString engineText(int n) {
    return host::GetResString(
        QStringLiteral("ZN.HR.TM.KORVA.tbmTransCommonFunction.%1").arg(n, 3, 10, QLatin1Char('0')));
}

void showMessage(int n) {
    host::ShowInfo(engineText(n));
}

// A value of the record that cannot go into its column; the write is refused as a whole.
class BadValue : public std::runtime_error {
public:
    explicit BadValue(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// A text longer than its column takes; the write is refused as a whole, before any statement.
class TooLong : public std::runtime_error {
public:
    TooLong(QString caption, int limit, int length)
        : std::runtime_error("too long"), caption(std::move(caption)), limit(limit), length(length) {}
    QString caption;
    int limit, length;
};

// The captions the settings screens show for the texts a clerk types; other columns are named
// as they stand.
QString columnCaption(const QString& table, const char* column) {
    struct Caption {
        const char* table;
        const char* column;
        const char* caption;
    };
    static const Caption captions[] = {
        {"hr_tm_RestType", "cCode", "类别编码"},
        {"hr_tm_RestType", "vName", "类别名称"},
        {"hr_tm_RestDay", "vRestName", "休息日名称"},
        {"hr_tm_Period", "cYear", "考勤年度"},
        {"hr_tm_Period", "cMonth", "考勤期间"},
        {"hr_tm_Rule", "cCode", "规则编码"},
        {"hr_tm_Rule", "vName", "规则名称"},
        {"hr_tm_DutyBasic", "cDutyCode", "班次编码"},
        {"hr_tm_DutyBasic", "vDutyName", "班次名称"},
        {"hr_tm_DutyPeriod", "cDutyCode", "班次编码"},
        {"hr_tm_DutyClass", "cCode", "班组编码"},
        {"hr_tm_DutyClass", "vName", "班组名称"},
        {"*", "cCode", "类别编码"},
        {"*", "vName", "类别名称"},
    };
    // The first match wins, so the rows for one table stand before the "*" rows: cCode of
    // hr_tm_Rule gives 规则编码, while cCode of hr_tm_VacType falls through to 类别编码. Table and column
    // are compared without regard to case, which ruleColumns needs, as it writes ccode.
    for (const Caption& c : captions)
        if ((qstrcmp(c.table, "*") == 0 || table.compare(QLatin1String(c.table), Qt::CaseInsensitive) == 0) &&
            qstricmp(c.column, column) == 0)
            return QString::fromUtf8(c.caption);
    return QLatin1String(column);
}

// Every text goes into its column whole: the same refusal on every database.
// A text no database stores exactly (a NUL, half a surrogate pair); refused like a long one.
class Unstorable : public std::runtime_error {
public:
    explicit Unstorable(QString caption) : std::runtime_error("unstorable"), caption(std::move(caption)) {}
    QString caption;
};

// Throws before the value reaches a statement. NULL and numbers pass untested; what decimalNumber
// returns is tested like other texts, being a QString.
void checkLength(const QString& table, const char* column, const QVariant& value) {
    if (value.isNull() || value.metaType().id() != QMetaType::QString)
        return;
    if (!platform::isStorableText(value.toString()))
        throw Unstorable(columnCaption(table, column));
    // Only a positive limit counts, so 0 switches the length test off. A text exactly as long as
    // the limit passes: 20 characters go into a column of 20.
    const int limit = platform::columnLength(table, QLatin1String(column));
    const int length = platform::textLength(value.toString());
    if (limit > 0 && length > limit)
        throw TooLong(columnCaption(table, column), limit, length);
}

// Question marks in sql and entries of params match by position, so whoever adds a column must
// keep both in step. The builders of inserts and deletes leave mustMatch false, so a delete that
// finds nothing is still a success.
struct Statement {
    QString sql;
    QVariantList params;
    bool mustMatch = false; // an update of a row that must still be there
};

// Texts of the guards; the period screen speaks the same words.
namespace guardmsg {
const QString YearExists = QStringLiteral("考勤年度重复，请重新设置！");
const QString SealedNoModify = QStringLiteral("有考勤期间被封存，不能修改！");
const QString SealedNoDelete = QStringLiteral("有考勤期间被封存，不能删除！");
const QString PeriodHasMonth = QStringLiteral("将要删除的考勤期间已经有汇总数据，不能删除！");
const QString YearHasMonth = QStringLiteral("将要删除的考勤年度已经有汇总数据，不能删除！");
QString monthRowsKept(const QString& n) {
    return QStringLiteral("第") + n + QStringLiteral("个考勤期间已经有汇总数据，修改后不能缺少该期间！");
}
} // namespace guardmsg

const QString kChangedMeanwhile = QStringLiteral("要保存的内容已被其他用户修改或删除，请刷新后重试！");

// A guard's refusal: its text is shown and nothing is written.
class Refusal : public std::runtime_error {
public:
    explicit Refusal(const QString& text) : std::runtime_error("refused"), text(text) {}
    QString text;
};
// The row to change is no longer there.
class RowGone : public std::runtime_error {
public:
    RowGone() : std::runtime_error("row gone") {}
};
using Batch = std::vector<Statement>;

// A column and the value written to it; the names are the literals below, never input.
struct Col {
    // Points at a string literal without copying it, so a name built at run time could be gone
    // before the statement is made.
    const char* name;
    QVariant value;
};
using Cols = std::vector<Col>;

// Collects names, marks and params in one pass, so that they stay in the same order: two columns
// give insert into t(a,b) values(?,?). The length check runs here, before a single statement of
// the batch is executed.
Statement insertInto(const QString& table, const Cols& cols) {
    QStringList names, marks;
    QVariantList params;
    for (const Col& c : cols) {
        checkLength(table, c.name, c.value);
        names << QLatin1String(c.name);
        marks << QStringLiteral("?");
        params << c.value;
    }
    return {QStringLiteral("insert into %1(%2) values(%3)").arg(table, names.join(','), marks.join(',')),
            params};
}

// The result is marked mustMatch: a row deleted by someone else in the meantime matches nothing
// and stops the whole write with RowGone. The key is the last parameter, behind those of the set
// list.
Statement updateSet(const QString& table, const Cols& cols, const char* keyColumn, const QVariant& key) {
    QStringList sets;
    QVariantList params;
    for (const Col& c : cols) {
        checkLength(table, c.name, c.value);
        sets << QStringLiteral("%1=?").arg(QLatin1String(c.name));
        params << c.value;
    }
    params << key;
    return {
        QStringLiteral("update %1 set %2 where %3=?").arg(table, sets.join(','), QLatin1String(keyColumn)),
        params, true};
}

// Removes every row with the key, which the rewriting of a year or of a shift's periods relies on.
Statement deleteWhere(const QString& table, const char* keyColumn, const QVariant& key) {
    return {QStringLiteral("delete from %1 where %2=?").arg(table, QLatin1String(keyColumn)), {key}};
}

// May give null, so each caller tests the pointer before using it.
Connection* sessionTransCommonFunction() { return host::openSessionConnection(); }

// A typed but null variant, which bound leaves alone; QVariant(QString()) is not null in Qt 6 and
// would be stored as empty text.
QVariant nullText() {
    return QVariant(QMetaType::fromType<QString>());
}

// The driver binds a null QString as NULL; an empty text stays the empty text.
QVariantList bound(QVariantList params) {
    // An unticked ChkTime, for example, gives its columns a QString(), which becomes "" here and
    // is stored as empty text, while the nullText() of an absent formula stays NULL.
    for (QVariant& v : params)
        if (!v.isNull() && v.metaType().id() == QMetaType::QString && v.toString().isNull())
            v = QString(QLatin1String(""));
    return params;
}

QVariant flag(int state) {
    return state != 0 ? 1 : 0;
}

// Whole numbers (minutes, day counts, period numbers); empty text is stored as NULL.
QVariant wholeNumber(const QString& text, const char* column) {
    if (text.isEmpty())
        return QVariant(QMetaType::fromType<qlonglong>());
    // Read as a double and then tested, so "5.0" gives 5, while "2.5", "abc" and "3000000000" are
    // refused; the bound is 2147483647 on either side of zero.
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 2147483647.0)
        throw BadValue(QStringLiteral("%1: not a whole number: '%2'").arg(QLatin1String(column), text));
    return static_cast<qlonglong>(d);
}

// Hours and amounts; the checked text goes in as it stands so no binary rounding creeps in.
QVariant decimalNumber(const QString& text, const char* column) {
    if (text.isEmpty())
        return nullText();
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        throw BadValue(QStringLiteral("%1: not a number: '%2'").arg(QLatin1String(column), text));
    // The double served only for the test; "7.10" is bound as "7.10".
    return text;
}

// Unlike the number helpers it lets no NULL through: a text that bindDateText cannot turn into a
// date stops the whole write.
QVariant dateValue(const QString& text, const char* column) {
    const QVariant v = platform::bindDateText(text);
    if (v.isNull())
        throw BadValue(QStringLiteral("%1: not a date: '%2'").arg(QLatin1String(column), text));
    return v;
}

// Day of a period time: 前一天 -1, 当天 0, 后一天 1; any other text leaves the column empty.
QVariant dayOffset(const QString& text) {
    if (text == QStringLiteral("前一天"))
        return -1;
    if (text == QStringLiteral("当天"))
        return 0;
    if (text == QStringLiteral("后一天"))
        return 1;
    return QVariant(QMetaType::fromType<int>());
}

// Code of a named row; the last row returned wins; empty when there is none.
QString lookupCode(Connection& c, const QString& sql, const QString& name) {
    if (name.isEmpty())
        return {};
    const platform::Recordset rs = c.query(sql, {name});
    QString out;
    for (int i = 0; i < rs.RecordCount(); ++i)
        out = rs.at(i, 0).toString().trimmed();
    return out;
}

QString dutyCodeByName(Connection& c, const QString& name) {
    return lookupCode(c, QStringLiteral("select cDutyCode from hr_tm_DutyBasic where vDutyName=?"), name);
}
QString segmentCodeByName(Connection& c, const QString& name) {
    return lookupCode(c, QStringLiteral("select cCode from hr_tm_timeuseless where cName=?"), name);
}
QString restTypeCodeByName(Connection& c, const QString& name) {
    return lookupCode(c, QStringLiteral("select cCode from hr_tm_RestType where vName=?"), name);
}
QString overTimeCodeByName(Connection& c, const QString& name) {
    return lookupCode(c, QStringLiteral("select cCode from hr_tm_OverTimeType where vName=?"), name);
}

// Codes of the selected names in list order, single blanks between, none at the end.
QString codeList(Connection& c, const QStringList& names, QString (*lookup)(Connection&, const QString&)) {
    QStringList codes;
    for (const QString& n : names) {
        const QString code = lookup(c, n.trimmed());
        // Names without a code are left out silently: if only the first and third of three names
        // are found, with the codes A1 and B2, the result is "A1 B2".
        if (!code.isEmpty())
            codes << code;
    }
    return codes.join(' ');
}

// The code under a tree node key: "r" + code, or "r" + category + shift for a shift node.
QString keyCode(const SettingsRecord& r, const QString& field, int prefix) {
    // "r01" with prefix 1 gives "01"; "r01A05" with prefix 3 gives "A05", which presumes a
    // category code of two characters. A key no longer than the prefix gives an empty code.
    return r.treeKey(field).mid(prefix);
}

// ---- Categories and rules ----

struct SummaryColumn {
    // The stored value is the prefix followed by the category code: OptSumLateTime and code 01
    // give OptSumLateTime01.
    const char* column;
    const char* prefix;
};

// What sets the category tables apart. They share the code, name, time and count columns, and
// their differences are kept as data here, so that categoryColumns can serve them all without a
// branch per table.
struct CategoryKind {
    QString table;
    std::vector<SummaryColumn> timeColumns;  // governed by ChkTime
    std::vector<SummaryColumn> countColumns; // governed by ChkCount
    bool includeRest;
    bool formula;
};

// Also serves as the test whether a table is a category table: null means that it is not. The
// pointer leads into a static list and stays valid for the rest of the program's run.
const CategoryKind* categoryKind(const QString& table) {
    static const std::vector<CategoryKind> kinds = {
        {kDutyType,
         {{"vSumField1", "OptSumOutTime"},
          {"vSumField2", "OptSumLateTime"},
          {"vSumField3", "OptSumQuitTime"},
          {"vManHourField", "OptSumShould"},
          {"vManHourField1", "OptSumFact"}},
         {{"vCountField1", "OptSumOutCount"},
          {"vCountField2", "OptSumLateCount"},
          {"vCountField3", "OptSumQuitCount"}},
         false,
         false},
        {kLeaveType, {{"vSumField", "OptSumAFTime"}}, {{"vCountField", "OptSumAFCount"}}, true, false},
        {kVacType, {{"vSumField", "OptSumHolidayTime"}}, {{"vCountField", "OptSumHolidayCount"}}, true, true},
        {kOverTimeType,
         {{"vSumField", "OptSumErrandTime"}},
         {{"vCountField", "OptSumErrandCount"}},
         false,
         false},
        {kErrandType, {{"vSumField", "OptSumOuterTime"}}, {{"vCountField", "OptSumOuterCount"}}, true, false},
    };
    for (const CategoryKind& k : kinds)
        if (k.table == table)
            return &k;
    return nullptr;
}

// Serves insert and update alike, so both write the same set of columns, the key cCode included.
Cols categoryColumns(const CategoryKind& k, const SettingsRecord& r) {
    const QString code = r.text(QStringLiteral("EdtTypeCode"));
    const int sum = r.check(QStringLiteral("ChkTime"));
    const int count = r.check(QStringLiteral("ChkCount"));
    Cols cols{{"cCode", code}, {"vName", r.text(QStringLiteral("EdtTypeName"))}, {"bSumTime", flag(sum)}};
    // While ChkTime is off the columns are still written, as empty text, so that an update clears
    // what an earlier save left there.
    for (const SummaryColumn& s : k.timeColumns)
        cols.push_back({s.column, sum ? QLatin1String(s.prefix) + code : QString()});
    cols.push_back({"bCountTime", flag(count)});
    for (const SummaryColumn& s : k.countColumns)
        cols.push_back({s.column, count ? QLatin1String(s.prefix) + code : QString()});
    if (k.formula) {
        cols.push_back({"bFormulaUsed", flag(r.check(QStringLiteral("chkUseFormula")))});
        // The formula id is stored only while the screen shows a formula text.
        cols.push_back({"cFormulaID", r.text(QStringLiteral("txtFormula")).isEmpty()
                                          ? nullText()
                                          : QVariant(r.text(QStringLiteral("strFormulaID")))});
    }
    if (k.includeRest)
        cols.push_back({"bIncludeRest", flag(r.check(QStringLiteral("chkIncludeRest")))});
    return cols;
}

// The two combo boxes hold names; their codes are looked up now, before the transaction begins. A
// name without a row is stored as an empty code rather than refused.
Cols ruleColumns(Connection& c, const SettingsRecord& r) {
    return {{"ccode", r.text(QStringLiteral("EdtCode"))},
            {"vname", r.text(QStringLiteral("EdtName"))},
            {"nAllowDelay", wholeNumber(r.text(QStringLiteral("EdtLate")), "nAllowDelay")},
            {"nAllowLeave", wholeNumber(r.text(QStringLiteral("EdtQuit")), "nAllowLeave")},
            {"cDefaultDuty", dutyCodeByName(c, r.combo(QStringLiteral("CmbDefaultClass")))},
            {"cRestType", restTypeCodeByName(c, r.combo(QStringLiteral("CmbRestDayType")))}};
}

// ---- Shift classes, shift periods, class teams ----

Cols dutyBasicUpdateColumns(Connection& c, const SettingsRecord& r) {
    // Has no cCode, btimetype or bdisplayflag, which buildInsert does write, so an update leaves
    // the category, the time type and the display flag of the shift untouched.
    return {{"vDutyName", r.text(QStringLiteral("EdtName"))},
            {"ManHours", decimalNumber(r.text(QStringLiteral("EdtTime")), "ManHours")},
            {"bOverDate", flag(r.check(QStringLiteral("ChkDay")))},
            {"bOverTime", flag(r.check(QStringLiteral("ChkDelay")))},
            {"cOverTimeCode", overTimeCodeByName(c, r.combo(QStringLiteral("CmbType")))},
            {"dBeginOverTime", r.time(QStringLiteral("DTPStart"))},
            {"bReCount", flag(r.check(QStringLiteral("ChkReCount")))},
            {"dEndOverTime", r.time(QStringLiteral("DTPEnd"))}};
}

// The grid's columns are not in the order of the table's, so each cell is picked by its number: 1
// is the duty time, 2 the off time, 3 and 4 the day on which each falls. Those two days go to
// bOverDate and bOverDate2 as -1, 0, 1 or NULL, not as plain flags.
Statement dutyPeriodInsert(const QString& dutyCode, const SettingsRecord::Row& row) {
    auto cell = [&](int n) { return SettingsRecord::cell(row, n); };
    // Cell 10 (lateness) goes to nAbsent3 and cell 12 (early leave) to nAbsent2.
    return insertInto(kDutyPeriod, {{"cDutyCode", dutyCode},
                                    {"iOrder", wholeNumber(cell(0), "iOrder")},
                                    {"dDutyTime", cell(1)},
                                    {"bOverDate", dayOffset(cell(3))},
                                    {"dOffTime", cell(2)},
                                    {"bOverDate2", dayOffset(cell(4))},
                                    {"dBeginTime", cell(5)},
                                    {"dEndTime", cell(6)},
                                    {"nMaxDelay", wholeNumber(cell(9), "nMaxDelay")},
                                    {"nMaxLeave", wholeNumber(cell(11), "nMaxLeave")},
                                    {"nAbsent0", decimalNumber(cell(7), "nAbsent0")},
                                    {"nAbsent1", decimalNumber(cell(8), "nAbsent1")},
                                    {"nAbsent2", decimalNumber(cell(12), "nAbsent2")},
                                    {"nAbsent3", decimalNumber(cell(10), "nAbsent3")},
                                    {"nRestTime", 0}});
}

// Leaves out the key: buildInsert puts ccode in front, and buildUpdate finds the row by the code
// of the selected node.
Cols dutyClassColumns(Connection& c, const SettingsRecord& r) {
    return {{"vname", r.text(QStringLiteral("EdtName"))},
            {"vDefaultBc", codeList(c, r.list(QStringLiteral("LstClass")), dutyCodeByName)},
            {"iShiftCycle", wholeNumber(r.text(QStringLiteral("EdtPeriod")), "iShiftCycle")},
            {"vTimeUseless", codeList(c, r.list(QStringLiteral("LstTimeUseless")), segmentCodeByName)},
            {"cresttype", restTypeCodeByName(c, r.combo(QStringLiteral("CmbRestDayType")))}};
}

// ---- Periods ----

Statement periodInsert(const QString& year, const SettingsRecord::Row& row) {
    auto cell = [&](int n) { return SettingsRecord::cell(row, n); };
    // Year and number together name a period, and both are bound as text; a row lacking either
    // stops the whole batch, not just itself.
    if (year.isEmpty() || cell(0).isEmpty())
        throw BadValue(QStringLiteral("period row without year or number"));
    // "封存" has two characters, "未封存" three.
    return insertInto(kPeriod, {{"cYear", year},
                                {"cMonth", cell(0)},
                                {"dBeginDate", dateValue(cell(1), "dBeginDate")},
                                {"dEndDate", dateValue(cell(2), "dEndDate")},
                                {"bSeal", cell(3).size() == 2 ? 1 : 0}});
}

// ---- Statement building per operation; false: no statement for this table and mode. ----

bool buildInsert(Connection& c, const QString& table, const SettingsRecord& r, int shiftKind, Batch& out) {
    // Nothing is written here: codes are looked up by name, and the statements wait in out for
    // writeArchive. An unknown table adds nothing and returns false.
    if (const CategoryKind* k = categoryKind(table)) {
        out.push_back(insertInto(table, categoryColumns(*k, r)));
    } else if (table == kRule) {
        out.push_back(insertInto(table, ruleColumns(c, r)));
    } else if (table == kDutyBasic) {
        // A new shift belongs to the category node it was added on and is always shown.
        out.push_back(
            insertInto(table, {{"cDutyCode", r.text(QStringLiteral("EdtCode"))},
                               {"vDutyName", r.text(QStringLiteral("EdtName"))},
                               {"cCode", keyCode(r, QStringLiteral("TvwClass"), 1)},
                               {"ManHours", decimalNumber(r.text(QStringLiteral("EdtTime")), "ManHours")},
                               {"bOverDate", flag(r.check(QStringLiteral("ChkDay")))},
                               {"bOverTime", flag(r.check(QStringLiteral("ChkDelay")))},
                               {"cOverTimeCode", overTimeCodeByName(c, r.combo(QStringLiteral("CmbType")))},
                               {"dBeginOverTime", r.time(QStringLiteral("DTPStart"))},
                               {"bReCount", flag(r.check(QStringLiteral("ChkReCount")))},
                               {"btimetype", shiftKind != 0 ? 1 : 0},
                               {"bdisplayflag", 1},
                               {"dEndOverTime", r.time(QStringLiteral("DTPEnd"))}}));
    } else if (table == kDutyPeriod) {
        const QString code = r.text(QStringLiteral("EdtCode"));
        for (const auto& row : r.rows(QStringLiteral("SGrdTimePeriod")))
            out.push_back(dutyPeriodInsert(code, row));
    } else if (table == kDutyClass) {
        Cols cols{{"ccode", r.text(QStringLiteral("EdtCode"))}};
        for (Col& col : dutyClassColumns(c, r))
            cols.push_back(col);
        out.push_back(insertInto(table, cols));
    } else if (table == kRestType) {
        out.push_back(insertInto(table, {{"cCode", r.text(QStringLiteral("EdtCode"))},
                                         {"vName", r.text(QStringLiteral("EdtName"))}}));
    } else if (table == kPeriod) {
        // A new period carries its year in cell 4, whereas an update takes the year from the tree
        // node. The rows of one insert may thus belong to several years, and guard tests each of
        // them.
        for (const auto& row : r.rows(QStringLiteral("SGrdPeriod")))
            out.push_back(periodInsert(SettingsRecord::cell(row, 4), row));
    } else if (table == kRestDay) {
        const QString type = keyCode(r, QStringLiteral("TvwRest"), 1);
        // There are two ways to add rest days. With RangeFrom and RangeTo, the type's days in that
        // range are replaced by the grid rows, joined by the days of the type in CopyFrom if one
        // is given. Without a range, only the dates present in the grid are replaced.
        const bool range = r.has(QStringLiteral("RangeFrom"));
        if (range)
            out.push_back({QStringLiteral("delete from hr_tm_RestDay where dRestDate between ? and ? and cCode=?"),
                           {dateValue(r.text(QStringLiteral("RangeFrom")), "RangeFrom"),
                            dateValue(r.text(QStringLiteral("RangeTo")), "RangeTo"), type}});
        const auto& rows = r.rows(QStringLiteral("SGrdRest"));
        // The deletes come before the inserts, so a date entered again replaces its stored row
        // instead of doubling it.
        if (!range)
            for (const auto& row : rows)
                out.push_back({QStringLiteral("delete from hr_tm_RestDay where dRestDate=? and cCode=?"),
                               {dateValue(SettingsRecord::cell(row, 0), "dRestDate"), type}});
        for (const auto& row : rows)
            out.push_back(insertInto(kRestDay, {{"cCode", type},
                                                {"dRestDate", dateValue(SettingsRecord::cell(row, 0), "dRestDate")},
                                                {"vRestName", SettingsRecord::cell(row, 1)}}));
        // The copy runs last and takes the other type's days, with their names, from the same
        // range; without a range CopyFrom has no effect.
        const QString from = r.text(QStringLiteral("CopyFrom"));
        if (range && !from.isEmpty())
            out.push_back({QStringLiteral("insert into hr_tm_RestDay(cCode,dRestDate,vRestName) "
                                          "select ?,dRestDate,vRestName from hr_tm_RestDay "
                                          "where cCode=? and dRestDate between ? and ?"),
                           {type, from, dateValue(r.text(QStringLiteral("RangeFrom")), "RangeFrom"),
                            dateValue(r.text(QStringLiteral("RangeTo")), "RangeTo")}});
    } else {
        return false;
    }
    return true;
}

// Categories, rules, shifts, class teams and rest types change one row by its key, and the write
// fails if that row is gone. Shift periods and year periods are deleted and written anew, since
// rows may have been added or dropped in the grid. Rest days have no update and return false.
bool buildUpdate(Connection& c, const QString& table, const SettingsRecord& r, Batch& out) {
    if (const CategoryKind* k = categoryKind(table)) {
        out.push_back(
            updateSet(table, categoryColumns(*k, r), "cCode", r.text(QStringLiteral("EdtTypeCode"))));
    } else if (table == kRule) {
        out.push_back(updateSet(table, ruleColumns(c, r), "ccode", r.text(QStringLiteral("EdtCode"))));
    } else if (table == kDutyBasic) {
        out.push_back(
            updateSet(table, dutyBasicUpdateColumns(c, r), "cdutycode", r.text(QStringLiteral("EdtCode"))));
    } else if (table == kDutyPeriod) {
        // The periods of a shift are rewritten as a whole; a row without an off time is no period.
        const QString code = r.text(QStringLiteral("EdtCode"));
        out.push_back(deleteWhere(kDutyPeriod, "cDutyCode", code));
        for (const auto& row : r.rows(QStringLiteral("SGrdTimePeriod")))
            if (!SettingsRecord::cell(row, 2).isEmpty())
                out.push_back(dutyPeriodInsert(code, row));
    } else if (table == kDutyClass) {
        out.push_back(
            updateSet(table, dutyClassColumns(c, r), "ccode", keyCode(r, QStringLiteral("TvwTeam"), 1)));
    } else if (table == kRestType) {
        const QString code = r.text(QStringLiteral("EdtCode"));
        out.push_back(
            updateSet(table, {{"cCode", code}, {"vName", r.text(QStringLiteral("EdtName"))}}, "cCode", code));
    } else if (table == kPeriod) {
        const QString year = keyCode(r, QStringLiteral("TvwPeriod"), 1);
        // The order counts: a delete behind the inserts would remove the new rows too.
        out.push_back(deleteWhere(kPeriod, "cYear", year));
        for (const auto& row : r.rows(QStringLiteral("SGrdPeriod")))
            out.push_back(periodInsert(year, row));
    } else {
        return false;
    }
    return true;
}

// The key comes from the selected tree node, except for the categories, which take it from the
// code field. None of these statements is marked mustMatch, so a row already gone counts as
// deleted.
bool buildDelete(const QString& table, int mode, const SettingsRecord& r, Batch& out) {
    if (categoryKind(table)) {
        out.push_back(deleteWhere(table, "cCode", r.text(QStringLiteral("EdtTypeCode"))));
    } else if (table == kRule) {
        out.push_back(deleteWhere(table, "ccode", keyCode(r, QStringLiteral("TvwRule"), 1)));
    } else if (table == kDutyBasic) {
        // The periods go with their shift, both named by the selected node.
        const QString shift = keyCode(r, QStringLiteral("TvwClass"), 3);
        out.push_back(deleteWhere(kDutyPeriod, "cDutyCode", shift));
        out.push_back(deleteWhere(kDutyBasic, "cdutycode", shift));
    } else if (table == kDutyClass) {
        out.push_back(deleteWhere(table, "ccode", keyCode(r, QStringLiteral("TvwTeam"), 1)));
    } else if (table == kRestType) {
        // A type's rest days go with it, or a later type of the same code would inherit them.
        const QString type = keyCode(r, QStringLiteral("TvwRest"), 1);
        out.push_back(deleteWhere(kRestDay, "cCode", type));
        out.push_back(deleteWhere(kRestType, "cCode", type));
    } else if (table == kRestDay) {
        const QString type = keyCode(r, QStringLiteral("TvwRest"), 1);
        for (const auto& row : r.rows(QStringLiteral("SGrdRest")))
            out.push_back({QStringLiteral("delete from hr_tm_RestDay where dRestDate=? and ccode=?"),
                           {dateValue(SettingsRecord::cell(row, 0), "dRestDate"), type}});
    } else if (table == kPeriod) {
        const QString year = keyCode(r, QStringLiteral("TvwPeriod"), 1);
        const auto& rows = r.rows(QStringLiteral("SGrdPeriod"));
        // Only the period in the last grid row is removed, named by its number: for rows 1 to 12
        // that is period 12. With an empty grid this mode ends in the inner else and returns
        // false, so it cannot slip into deleting the whole year.
        if (mode == ModeDeleteLast && !rows.empty())
            out.push_back({QStringLiteral("delete from hr_tm_Period where cYear=? and cMonth=?"),
                           {year, SettingsRecord::cell(rows.back(), 0)}});
        else if (mode == ModeDelete)
            out.push_back(deleteWhere(kPeriod, "cYear", year));
        else
            return false;
    } else {
        return false;
    }
    return true;
}

using Op = ArchiveOp;

// Rows a guard reads stay locked until the write commits (on SQLite the transaction already
// holds the write lock).
QString locked(Connection& c, const QString& sql) {
    // FOR UPDATE holds only the rows that the query returns and keeps nobody from adding new ones;
    // for the periods that is left to lockPeriods in guard.
    return c.isPostgres() ? sql + QStringLiteral(" FOR UPDATE") : sql;
}

bool anyRow(Connection& c, const QString& sql, const QVariantList& params) {
    return !c.query(sql, params).isEmpty();
}

// The stored sealed periods of a year must come back exactly (number, dates, sealed) and no
// other period may come back sealed; every period with month results must be kept.
void guardPeriodRewrite(Connection& c, const QString& year, const std::vector<SettingsRecord::Row>& rows) {
    // The rows to be stored are held against the database in three tests. With period 1 sealed
    // from 2024/01/01 to 2024/01/31, a grid that moves its end to 2024/01/30, drops it or shows it
    // as unsealed is refused; one that changes only the dates of an unsealed period 2 passes.
    const platform::Recordset sealed = c.query(
        locked(c, QStringLiteral("select cMonth,dBeginDate,dEndDate from hr_tm_Period where cYear=? and bSeal=1")),
        {year});
    QStringList sealedNumbers;
    for (int i = 0; i < sealed.RecordCount(); ++i) {
        const QString n = sealed.at(i, 0).toString().trimmed();
        sealedNumbers << n;
        const QDate b = platform::dateFromDb(sealed.at(i, 1));
        const QDate e = platform::dateFromDb(sealed.at(i, 2));
        // Both sides are brought to QDate before comparing, so the spelling of a date does not
        // matter. The grid's texts are known to be dates at this point, as periodInsert has bound
        // them while the batch was built.
        const bool same = std::any_of(rows.begin(), rows.end(), [&](const SettingsRecord::Row& row) {
            return SettingsRecord::cell(row, 0) == n && SettingsRecord::cell(row, 3).size() == 2 &&
                   platform::dateFromDb(platform::bindDateText(SettingsRecord::cell(row, 1))) == b &&
                   platform::dateFromDb(platform::bindDateText(SettingsRecord::cell(row, 2))) == e;
        });
        if (!same)
            throw Refusal(guardmsg::SealedNoModify);
    }
    // A period may not become sealed by an edit; that goes through SealArchivePeriod, which tests
    // the neighbouring period first.
    for (const auto& row : rows)
        if (SettingsRecord::cell(row, 3).size() == 2 && !sealedNumbers.contains(SettingsRecord::cell(row, 0)))
            throw Refusal(guardmsg::SealedNoModify);
    // PostgreSQL accepts no FOR UPDATE beside DISTINCT, so this query must not go through
    // locked().
    const platform::Recordset months =
        c.query(QStringLiteral("select distinct cMonth from hr_tm_MonthResult where cYear=? order by cMonth"), {year});
    for (int i = 0; i < months.RecordCount(); ++i) {
        const QString n = months.at(i, 0).toString().trimmed();
        if (std::none_of(rows.begin(), rows.end(),
                         [&](const SettingsRecord::Row& row) { return SettingsRecord::cell(row, 0) == n; }))
            throw Refusal(guardmsg::monthRowsKept(n));
    }
}

// The checks a write must pass, run in its transaction before its statements.
void guard(Connection& c, Op op, const QString& table, int mode, const SettingsRecord& r) {
    // Throws to refuse and returns to allow. Only periods, and rest days being added, have tests
    // here; other tables pass straight through.
    if (table == kPeriod) {
        // No writer is between its sealed test and its commit while the periods change.
        platform::lockPeriods(c, true);
        const auto& rows = r.rows(QStringLiteral("SGrdPeriod"));
        if (op == Op::Insert) {
            QStringList years;
            for (const auto& row : rows)
                if (!years.contains(SettingsRecord::cell(row, 4)))
                    years << SettingsRecord::cell(row, 4);
            // One grid can bring several years, each tested once. A single stored period is enough
            // to refuse its year, and with it the whole insert.
            for (const QString& y : years)
                if (anyRow(c, locked(c, QStringLiteral("select cMonth from hr_tm_Period where cYear=?")), {y}))
                    throw Refusal(guardmsg::YearExists);
            return;
        }
        const QString year = keyCode(r, QStringLiteral("TvwPeriod"), 1);
        if (op == Op::Update) {
            guardPeriodRewrite(c, year, rows);
        } else if (mode == ModeDeleteLast && !rows.empty()) {
            // Two tests with different answers: a sealed period is refused first, then one that
            // has month results. Both ask the database and not the grid, whose view of the period
            // may be old.
            const QString n = SettingsRecord::cell(rows.back(), 0);
            if (anyRow(c, locked(c, QStringLiteral("select cMonth from hr_tm_Period where cYear=? and cMonth=? and bSeal=1")),
                       {year, n}))
                throw Refusal(guardmsg::SealedNoDelete);
            if (anyRow(c, QStringLiteral("select cMonth from hr_tm_MonthResult where cYear=? and cMonth=? LIMIT 1"),
                       {year, n}))
                throw Refusal(guardmsg::PeriodHasMonth);
        } else if (mode == ModeDelete) {
            // Locks every period of the year, so none is sealed while the year goes.
            const platform::Recordset all =
                c.query(locked(c, QStringLiteral("select bSeal from hr_tm_Period where cYear=?")), {year});
            for (int i = 0; i < all.RecordCount(); ++i)
                if (all.at(i, 0).toInt() != 0)
                    throw Refusal(guardmsg::SealedNoDelete);
            if (anyRow(c, QStringLiteral("select cMonth from hr_tm_MonthResult where cYear=? LIMIT 1"), {year}))
                throw Refusal(guardmsg::YearHasMonth);
        }
    } else if (table == kRestDay && op == Op::Insert) {
        // Days of a type deleted meanwhile would be orphans.
        if (!anyRow(c, locked(c, QStringLiteral("select cCode from hr_tm_RestType where cCode=?")),
                    {keyCode(r, QStringLiteral("TvwRest"), 1)}))
            throw RowGone();
    }
}

// Builds the statements, then checks and writes in one transaction: all rows or none.
ArchiveResult writeArchive(Op op, const QString& table, int mode, const SettingsRecord& r, int shiftKind) {
    // Refused means that the clerk has already seen the reason here. Failed, Changed and
    // NotHandled come back without a message, and the caller has to word them.
    Connection* c = sessionTransCommonFunction();
    if (!c)
        return ArchiveResult::Failed;
    try {
        Batch batch;
        // Codes are looked up and values checked while the transaction is not yet open, so a
        // refusal at this point has nothing to roll back.
        const bool known = op == Op::Insert   ? buildInsert(*c, table, r, shiftKind, batch)
                           : op == Op::Update ? buildUpdate(*c, table, r, batch)
                                              : buildDelete(table, mode, r, batch);
        if (!known)
            return ArchiveResult::NotHandled;
        return platform::writeWhole(*c, [&] {
            // Guard and statements share this transaction: the row locks taken by the tests last
            // until the commit, so what was found in those rows still holds when the statements
            // run. An exception leaves the block before the commit, and none of the batch is kept.
            TransactionGuard tx(*c);
            guard(*c, op, table, mode, r);
            for (const Statement& s : batch)
                if (c->exec(s.sql, bound(s.params)) == 0 && s.mustMatch)
                    throw RowGone();
            if (!tx.commit())
                throw DbError(QStringLiteral("commit failed"));
            return ArchiveResult::Written;
        });
    } catch (const BadValue& e) {
        // The clerk is not told which value was bad; that goes to the log, and the end of the
        // function reports Failed.
        qWarning().noquote() << "korva: settings write refused on" << table << ":" << e.what();
    } catch (const DbError& e) {
        // The connection has logged the statement and its values.
        if (platform::isBusyCode(e.code())) {
            // Busy is told apart because trying again can help; any other database error goes on
            // to Failed.
            host::ShowInfo(platform::busyText());
            return ArchiveResult::Refused;
        }
    } catch (const Refusal& e) {
        host::ShowInfo(e.text);
        return ArchiveResult::Refused;
    } catch (const TooLong& e) {
        host::ShowInfo(TooLongText(e.caption, e.limit, e.length));
        return ArchiveResult::Refused;
    } catch (const Unstorable& e) {
        host::ShowInfo(QStringLiteral("%1含有无法保存的字符！").arg(e.caption));
        return ArchiveResult::Refused;
    } catch (const RowGone&) {
        qWarning().noquote() << "korva: settings write on" << table << "found no row to change";
        return ArchiveResult::Changed;
    }
    return ArchiveResult::Failed;
}

// The engine's own entry points speak for every outcome.
bool writeAndSay(Op op, const QString& table, int mode, const SettingsRecord& r, int shiftKind) {
    switch (writeArchive(op, table, mode, r, shiftKind)) {
    case ArchiveResult::Written:
        return true;
    case ArchiveResult::Failed:
        showMessage(op == Op::Insert ? MsgInsertFailed : op == Op::Update ? MsgUpdateFailed : MsgDeleteFailed);
        return false;
    case ArchiveResult::Changed:
        host::ShowInfo(kChangedMeanwhile);
        return false;
    // Refused has already been shown by writeArchive; NotHandled stays silent, so the caller
    // learns of it only by the false.
    default:
        return false;
    }
}

// ---- Value tests ----

// The table columns the value tests may name; the query splices these spellings only.
struct KnownColumn {
    const char* table;
    const char* column;
};

// A value test or an entry in referencesOf on a new column needs a row here, or knownColumn throws
// and the test gives no answer.
const KnownColumn kKnownColumns[] = {
    {"hr_tm_DutyType", "cCode"},       {"hr_tm_DutyType", "vName"},
    {"hr_tm_LeaveType", "cCode"},      {"hr_tm_LeaveType", "vName"},
    {"hr_tm_VacType", "cCode"},        {"hr_tm_VacType", "vName"},
    {"hr_tm_OverTimeType", "cCode"},   {"hr_tm_OverTimeType", "vName"},
    {"hr_tm_ErrandType", "cCode"},     {"hr_tm_ErrandType", "vName"},
    {"hr_tm_RestType", "cCode"},       {"hr_tm_RestType", "vName"},
    {"hr_tm_RestDay", "cCode"},        {"hr_tm_Rule", "cCode"},
    {"hr_tm_Rule", "vName"},           {"hr_tm_Rule", "cDefaultDuty"},
    {"hr_tm_Rule", "cRestType"},       {"hr_tm_DutyBasic", "cDutyCode"},
    {"hr_tm_DutyBasic", "vDutyName"},  {"hr_tm_DutyBasic", "cCode"},
    {"hr_tm_DutyPeriod", "cDutyCode"}, {"hr_tm_DutyClass", "cCode"},
    {"hr_tm_DutyClass", "vName"},      {"hr_tm_DutyClass", "vDefaultBc"},
    {"hr_tm_DutyClass", "cRestType"},  {"hr_tm_Period", "cYear"},
    {"hr_tm_DayResult", "cDutyCode"},  {"hr_hi_person", "cDutyClass"},
    {"hr_hi_person", "rtbmRule"},      {"hr_tm_Leave_App", "Type"},
    {"hr_tm_Vac_App", "Type"},         {"hr_tm_OverTimeResult_App", "Type"},
    {"hr_tm_Errand_App", "Type"},      {"hr_tm_Leave", "cLeaveType"},
    {"hr_tm_Vac", "cVacType"},         {"hr_tm_OverTimeResult", "vJbCode"},
    {"hr_tm_Errand", "cErrandType"},   {"hr_tm_VacRate", "cVacType"},
};

// Returns the listed spelling, not the caller's: "CCODE" finds cCode. The names spliced into the
// SQL are thereby literals of this file, while values go in as parameters.
const KnownColumn& knownColumn(const QString& table, const QString& field) {
    for (const KnownColumn& k : kKnownColumns)
        if (table.compare(QLatin1String(k.table), Qt::CaseInsensitive) == 0 &&
            field.compare(QLatin1String(k.column), Qt::CaseInsensitive) == 0)
            return k;
    throw DbError(QStringLiteral("no value test on %1.%2").arg(table, field));
}

QString likeContains(QString value) {
    // The backslash goes first, or this step would double the ones put before % and _ afterwards.
    // The value a_b%c becomes %a\_b\%c%, which finds that very text anywhere in the column.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    value.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + value + QLatin1Char('%');
}

enum class Match { Equal, Contains };

// True when no row matches; throws DbError when the test cannot be answered.
bool absent(const QString& value, const QString& field, const QString& table, Match match,
            const QString& ownValue = {}, const QString& ownField = {}) {
    // Needs a session and a listed column; without them it throws rather than answer, since true
    // and false would both mislead the caller.
    Connection* c = sessionTransCommonFunction();
    if (!c)
        throw DbError(QStringLiteral("no session"));
    const KnownColumn& k = knownColumn(table, field);
    QString sql = match == Match::Equal ? QStringLiteral("select %1 from %2 where %1=?")
                                              .arg(QLatin1String(k.column), QLatin1String(k.table))
                                        : QStringLiteral("select %1 from %2 where %1 like ? escape '\\'")
                                              .arg(QLatin1String(k.column), QLatin1String(k.table));
    QVariantList params{match == Match::Equal ? value : likeContains(value)};
    // Leaves the row being edited out of the search, so that a name saved again unchanged does not
    // collide with itself.
    if (!ownValue.isEmpty()) {
        const KnownColumn& own = knownColumn(table, ownField);
        sql += QStringLiteral(" and %1<>?").arg(QLatin1String(own.column));
        params << ownValue;
    }
    sql += QStringLiteral(" LIMIT 1");
    return c->query(sql, bound(params)).isEmpty();
}

struct Reference {
    const char* table;
    const char* column;
    Match match;
};

// What must not refer to a row before it is deleted, and the code that names the row.
std::vector<Reference> referencesOf(const QString& table, const SettingsRecord& r, QString& code) {
    // For the category tables the code comes from the code field, for the others from the selected
    // tree node. A table without a delete check gets an empty list, and code then stays as it was
    // passed in.
    if (categoryKind(table))
        code = r.text(QStringLiteral("EdtTypeCode"));
    if (table == kDutyType)
        return {{"hr_tm_DutyBasic", "cCode", Match::Equal}};
    if (table == kLeaveType)
        return {{"hr_tm_Leave_App", "Type", Match::Equal}, {"hr_tm_Leave", "cLeaveType", Match::Equal}};
    if (table == kVacType)
        return {{"hr_tm_Vac_App", "Type", Match::Equal},
                {"hr_tm_Vac", "cVacType", Match::Equal},
                {"hr_tm_VacRate", "cVacType", Match::Equal}};
    if (table == kOverTimeType)
        return {{"hr_tm_OverTimeResult_App", "Type", Match::Equal},
                {"hr_tm_OverTimeResult", "vJbCode", Match::Equal}};
    if (table == kErrandType)
        return {{"hr_tm_Errand_App", "Type", Match::Equal}, {"hr_tm_Errand", "cErrandType", Match::Equal}};
    if (table == kRule) {
        code = keyCode(r, QStringLiteral("TvwRule"), 1);
        return {{"hr_hi_person", "rtbmRule", Match::Equal}};
    }
    if (table == kDutyBasic) {
        code = keyCode(r, QStringLiteral("TvwClass"), 3);
        // vDefaultBc holds several codes in one text, as codeList joins them, so the shift's code
        // is searched for inside it; the other two columns are compared whole.
        return {{"hr_tm_DutyClass", "vDefaultBc", Match::Contains},
                {"hr_tm_Rule", "cDefaultDuty", Match::Equal},
                {"hr_tm_DayResult", "cDutyCode", Match::Equal}};
    }
    if (table == kDutyClass) {
        code = keyCode(r, QStringLiteral("TvwTeam"), 1);
        return {{"hr_hi_person", "cDutyClass", Match::Equal}};
    }
    // Deleting rest days is tested like deleting their type: a type in use by a class team or a
    // rule blocks both.
    if (table == kRestType || table == kRestDay) {
        code = keyCode(r, QStringLiteral("TvwRest"), 1);
        return {{"hr_tm_DutyClass", "cRestType", Match::Equal}, {"hr_tm_Rule", "cRestType", Match::Equal}};
    }
    return {};
}

} // namespace

// ModeModify and ModeDeleteLast both store the record by an update; for periods that rewrites the
// year from the rows the record still holds. A mode not named here returns false without a
// message.
bool SaveArchive(const QString& table, int mode, const SettingsRecord& record, int shiftKind) {
    if (mode == ModeAdd)
        return InsertArchive(table, record, shiftKind);
    if (mode == ModeModify || mode == ModeDeleteLast)
        return UpdateArchive(table, record);
    return false;
}

bool InsertArchive(const QString& table, const SettingsRecord& record, int shiftKind) {
    // Rest days are added through WriteArchive by the rest-day screen, which speaks for itself.
    if (table == kRestDay)
        return false;
    return writeAndSay(Op::Insert, table, ModeAdd, record, shiftKind);
}

// Passes ModeModify whatever the caller was doing; the mode matters only to deletes, as
// buildUpdate does not take it and guard does not read it for an update.
bool UpdateArchive(const QString& table, const SettingsRecord& record) {
    return writeAndSay(Op::Update, table, ModeModify, record, 0);
}

// Here the mode does matter: for periods, ModeDelete takes the whole year and ModeDeleteLast its
// last period. References from other tables are not tested on this way; CanDeleteArchive has to be
// asked beforehand.
bool DeleteArchive(const QString& table, int mode, const SettingsRecord& record) {
    return writeAndSay(Op::Delete, table, mode, record, 0);
}

// Leaves the wording of Failed, Changed and NotHandled to the caller; ChangedMeanwhileText has the
// text for Changed.
ArchiveResult WriteArchive(ArchiveOp op, const QString& table, int mode, const SettingsRecord& record,
                           int shiftKind) {
    return writeArchive(op, table, mode, record, shiftKind);
}

QString ChangedMeanwhileText() { return kChangedMeanwhile; }

QString TooLongText(const QString& caption, int limit, int length) {
    return host::FormatResString(QStringLiteral("ZN.HR.TM.KORVA.InputLimits.001"), 3, caption,
                                 QString::number(limit), QString::number(length));
}

// Gives true when the change is stored, false when the neighbouring period forbids it, and nullopt
// when a number is unreadable, there is no session or the database failed. Periods are sealed in
// ascending order and opened in descending order. The text in failure is set only for a busy
// database and otherwise left as it was, so the caller should pass it in empty.
std::optional<bool> SealArchivePeriod(const QString& year, const QString& period, bool seal, QString* failure) {
    Connection* c = sessionTransCommonFunction();
    bool yearOk = false, periodOk = false;
    const int y = year.trimmed().toInt(&yearOk);
    const int m = period.trimmed().toInt(&periodOk);
    if (!c || !yearOk || !periodOk)
        return std::nullopt;
    try {
        return platform::writeWhole(*c, [&]() -> std::optional<bool> {
            TransactionGuard tx(*c);
            // Writers test the sealed periods under the periods' shared lock: the seal waits for them.
            platform::lockPeriods(*c, true);
            // Every period a test reads is locked until the seal is written.
            auto sealedAt = [&](int yy, int mm) {
                // Period numbers are bound as text, so the neighbour is looked up by its plain
                // number, such as 2.
                return anyRow(*c, locked(*c, QStringLiteral("select cMonth from hr_tm_Period where bSeal=1 and cYear=? and cMonth=?")),
                              {QString::number(yy), QString::number(mm)});
            };
            // Gives the first or last period number of a year, or NULL if the year has none. The
            // cast makes it a comparison of numbers: as text, 9 would come after 12. The name
            // hides the file's own bound() inside this block.
            auto bound = [&](const char* fn, int yy) {
                return c->scalar(QStringLiteral("select %1(CAST(cMonth AS INTEGER)) from hr_tm_Period where cYear=?")
                                     .arg(QLatin1String(fn)),
                                 {QString::number(yy)});
            };
            bool orderOk = true;
            if (seal) {
                // To seal period 3, period 2 of the same year must be sealed. For period 1 the
                // last period of the year before counts: 2024/1 needs 2023/12 if 2023 ends with
                // 12, and needs nothing if 2023 has no periods.
                if (m == 1) {
                    // Across years only the neighbouring year number counts.
                    const QVariant last = bound("MAX", y - 1);
                    orderOk = last.isNull() || sealedAt(y - 1, last.toInt());
                } else {
                    orderOk = sealedAt(y, m - 1);
                }
            } else {
                // To open a period, the next one must not be sealed: 2024/5 looks at 2024/6. For
                // the last period of 2024 it is the first one of 2025. A next period that is not
                // stored counts as unsealed.
                const QVariant last = bound("MAX", y);
                if (!last.isNull() && last.toInt() == m) {
                    const QVariant first = bound("MIN", y + 1);
                    orderOk = first.isNull() || !sealedAt(y + 1, first.toInt());
                } else {
                    orderOk = !sealedAt(y, m + 1);
                }
            }
            if (!orderOk)
                return false;
            const int n = c->exec(QStringLiteral("update hr_tm_Period set bSeal=? where cYear=? and cMonth=?"),
                                  {seal ? 1 : 0, year.trimmed(), period.trimmed()});
            // Exactly one row must change; 0 means that the period does not exist, and the throw
            // turns the result into nullopt.
            if (n != 1)
                throw DbError(QStringLiteral("period not found"));
            if (!tx.commit())
                throw DbError(QStringLiteral("commit failed"));
            return true;
        });
    } catch (const DbError& e) {
        if (failure && platform::isBusyCode(e.code()))
            *failure = platform::busyText();
        return std::nullopt;
    }
}

// The text in failure tells two kinds of false apart: left empty, the row is in use, the table has
// no check or there is no session; filled, the test itself failed. If the caller passes no
// failure, that message is shown here instead.
bool CanDeleteArchive(const QString& table, const SettingsRecord& record, QString* failure) {
    if (failure)
        failure->clear();
    QString code;
    const std::vector<Reference> refs = referencesOf(table, record, code);
    if (refs.empty() || !sessionTransCommonFunction())
        return false; // periods and shift periods have no delete check of their own
    try {
        for (const Reference& ref : refs)
            if (!absent(code, QLatin1String(ref.column), QLatin1String(ref.table), ref.match))
                return false;
        return true;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: delete check failed on" << table << ":" << e.message();
        const QString text = host::clerkFailureText(e, engineText(MsgCheckFailed));
        if (failure)
            *failure = text;
        else
            host::ShowInfo(text);
        return false;
    }
}

namespace {
// A value test names only known columns; any other is refused before a statement is made.
bool knownTest(const QString& table, const QString& field, const QString& ownField = {}) {
    // Turns knownColumn's exception into false, so a test on an unlisted column reads as value
    // present and not as absent.
    try {
        knownColumn(table, field);
        if (!ownField.isEmpty())
            knownColumn(table, ownField);
        return true;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: value test refused:" << e.message();
        return false;
    }
}
} // namespace

// The check by knownTest comes first and stops an unlisted column. A missing session or a failed
// query still throws DbError out of absent, which the caller must be ready for.
bool IsValueAbsent(const QString& value, const QString& field, const QString& table) {
    return knownTest(table, field) && absent(value, field, table, Match::Equal);
}

bool IsValueAbsentLike(const QString& value, const QString& field, const QString& table) {
    return knownTest(table, field) && absent(value, field, table, Match::Contains);
}

// Meant for a row being changed: ownValue and ownField name the row to leave out. With an empty
// ownValue no row is left out, and ownField is neither checked nor used.
bool IsValueUniqueExcept(const QString& value, const QString& field, const QString& table,
                         const QString& ownValue, const QString& ownField) {
    return knownTest(table, field, ownValue.isEmpty() ? QString() : ownField) &&
           absent(value, field, table, Match::Equal, ownValue, ownField);
}

// Shows at most one message. A bad begin date is reported before a bad end date, and
// onRefusedOrder runs only when both are dates in the wrong order, ahead of the message.
bool CheckDateRange(const QString& beginText, const QString& endText, bool allowEqual,
                    const std::function<void()>& onRefusedOrder) {
    // A text of the right length is no date yet: 2026/02/30 is refused, never corrected.
    const bool beginOk = beginText.size() == 10 && host::DateFromText(beginText).isValid();
    const bool endOk = endText.size() == 10 && host::DateFromText(endText).isValid();
    if (beginOk && endOk) {
        // "YYYY/MM/DD" texts order as their dates.
        const int order = endText.compare(beginText);
        // With begin and end both 2024/03/01 the order is 0: accepted if allowEqual is set,
        // otherwise refused with message 2.
        if (allowEqual ? order >= 0 : order > 0)
            return true;
        if (onRefusedOrder)
            onRefusedOrder();
        showMessage(allowEqual ? MsgEndBeforeBegin : MsgEndNotAfterBegin);
        return false;
    }
    if (beginOk)
        showMessage(endText.isEmpty() ? MsgEndEmpty : MsgEndInvalid);
    else
        showMessage(beginText.isEmpty() ? MsgBeginEmpty : MsgBeginInvalid);
    return false;
}

} // namespace korva::calendar
