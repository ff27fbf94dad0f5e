/*
 * Decides whether a typed cell of a month row may stand and writes the edited rows to
 * hr_tm_monthresult. A MonthRowEdit carries the state of one edit: the mode, the period, the check
 * rules and what the item dictionary says of each field. It must be filled by begin or beginWith
 * before a cell is validated or a save is asked for. The cell check and the save read limits and
 * rule values through the same helpers, so both judge a value alike. The save tests the request
 * first, then opens a transaction, repeats the tests that other users' work can upset, and inserts
 * or updates.
 */
#include "MonthRowEdit.h"
#include "MonthGridRules.h"
#include "host/AmountText.h"
#include "host/ClerkWrite.h"
#include "host/CommonChecks.h"
#include "host/TbmCommon.h"
#include "host/ValueLimits.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/data/WholeWrite.h"
#include "procedures/ComputeInputs.h"
#include <QDebug>
#include <QSet>
#include <cmath>
#include <limits>

namespace korva::monthly {

using platform::BatchWriter;
using platform::clsCheckRule;
using platform::clsRowCheck;
using platform::Connection;
using platform::DbError;

namespace {

// A suffix: the column's caption goes in front of it, in the cell check as in the save.
const QString kNotEmpty = QStringLiteral("的值不能为空，请输入！");
const QString kCheckFailed = QStringLiteral("校验没有成功，请重试！");
const QString kWriteFailed = QStringLiteral("保存月结果的数据格式不正确，请检查后重试！");
const QString kSaveFailed = QStringLiteral("保存月结果的过程中没有成功，请重试！");
const QString kExists = QStringLiteral("将要增加的月结果信息已存在，不能增加！");
const QString kSealed = QStringLiteral("要保存的数据全部或部分已经被封存，请确定后重试！");

// The column set, the dictionary and the SQL here spell one field in different cases (cpsn_name,
// cPsn_Name), so field names are compared through this and not with ==.
bool sameField(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// A cell's text as the grid holds it, read as the amount boxes read a number; digit-grouping
// commas do not count. What a clerk types is read by host::ReadAmountText itself.
bool readNumber(const QString& text, double* out) {
    QString t = text;
    t.remove(QLatin1Char(','));
    return host::ReadAmountText(t, out);
}

// Fields a month row may hold below 0: a settlement or void taken back.
bool mayBeNegative(const QString& field) {
    return field == QLatin1String("nOverTimeToSalary") || field == QLatin1String("nOverTimeDel");
}

// A fixed number of decimals, a leading zero, no grouping, never "-0".
QString fixed(double v, int decimals) {
    QString s = QString::number(v, 'f', std::max(0, decimals));
    // Rounding can leave a sign on nothing: -0.001 with two decimals prints as "-0.00", which
    // reads back as 0, so the minus goes and "0.00" stays.
    if (s.startsWith(QLatin1Char('-')) && s.toDouble() == 0)
        s.remove(0, 1);
    return s;
}

// Ties a kind of time sum to its minimum: kind is the name host::IsSumFieldOfKind is asked with,
// unit the number host::GetTimeUnitRounding is asked with, and prefix the UTF-8 text the minimum
// is appended to. The units do not follow the order of the table, so an index cannot stand in for
// them.
struct SumKind {
    const char* kind;
    int unit;
    const char* prefix;
    bool hours; // the minimum is kept in minutes and shown in hours
};
const SumKind kSumKinds[] = {
    {"Holiday", 2, "休假不能小于最小值 ", false}, {"Leave", 1, "请假不能小于最小值 ", false},
    {"Errand", 3, "出差不能小于最小值 ", false},  {"OV", 4, "加班时间不能小于最小值 ", true},
    {"OutDuty", 5, "旷工不能小于最小值 ", false},
};

// The dictionary's items of the month table: code, type, length, decimals, then the system flag.
const QString kMonthItems = QStringLiteral("SELECT citemcode, iitemtype, iitemlen, iitemdec, bsysflag FROM "
                                           "hr_sys_itemdict WHERE lower(ctablecode) = ?");

// The length and decimals of the decimal items of such a read, by lower-case field.
QHash<QString, platform::NumericLimits> decimalItemLimits(const platform::Recordset& rs) {
    // Rows are read by position, in the order kMonthItems selects them. If two rows give the same
    // field once trimmed and lower-cased, the last one decides: one that is no decimal item with a
    // length takes back what an earlier one put in.
    QHash<QString, platform::NumericLimits> limits;
    for (const QVariantList& row : rs.rows()) {
        const QString f = row.value(0).toString().trimmed().toLower();
        if (row.value(1).toString().trimmed().toInt() == 4 && row.value(2).toInt() > 0)
            limits.insert(f, platform::NumericLimits{row.value(2).toInt(), row.value(3).toInt()});
        else
            limits.remove(f);
    }
    return limits;
}

// What a month column holds, one reading for the cell and the save: a whole-number item a 32-bit
// integer, a decimal column as the schema declares it, else as a run-time item's dictionary row.
std::optional<platform::ItemLimits> monthItemLimits(const QString& field, int itemType,
                                                    const QHash<QString, platform::NumericLimits>& decimals) {
    // The schema outranks the dictionary: a column declared numeric there is treated as a decimal
    // whatever other type its item has, or if it has no item at all. A whole-number item is the
    // exception and stays one.
    if (itemType != 3 && platform::declaredNumeric(kMonthTable, field.trimmed()))
        itemType = 4;
    // A field without an entry gives default limits here; itemLimits still gets the table and
    // field to go by.
    const platform::NumericLimits n = decimals.value(field.trimmed().toLower());
    return platform::itemLimits(kMonthTable, field, itemType, n.precision, n.scale);
}

// The text handed back is what was typed, not a rounded form. An empty message means that the
// clerk has already been told why.
CellAnswer refuse(const QString& message, const QString& text) {
    return {CellAnswer::Refuse, text, message};
}

// The check rules that name the field, over the row with the typed text in place.
CellAnswer checkRules(const MonthRowEdit& edit, const MonthColumn& column, const QString& text,
                      const MonthRowText& row, CellAnswer passed) {
    // Rules name their items with the table in front, so the bare field of the column is qualified
    // before a rule is asked whether it concerns it.
    const QString qualified = QStringLiteral("hr_tm_monthresult.") + column.field.trimmed();
    for (const clsCheckRule& rule : edit.rules()) {
        if (!clsRowCheck::RuleConcernsItem(qualified, rule))
            continue;
        QString error;
        // While a cell is being validated the row still gives its old text. The typed text is
        // therefore put in for this one field, and the other items of the rule come from the row
        // as it stands.
        const bool holds = clsRowCheck::Evaluate(
            rule,
            [&](const QString& item) {
                return edit.ruleValue(item, sameField(item, column.field) ? text : row(item));
            },
            &error);
        if (holds)
            continue;
        // A rule that cannot be evaluated also comes back as not holding, and only the error text
        // tells the two apart. The clerk then reads a general message, as the rule's own would
        // blame the value; the log gets the rule's order and the cause.
        if (!error.isEmpty()) {
            qWarning().noquote() << "korva: month check rule" << rule.order << error;
            return refuse(kCheckFailed, text);
        }
        return refuse(rule.message, text);
    }
    return passed;
}

} // namespace

// Slot 0 stays an empty column, so that an index into the result is the same 1-based number the
// column set uses.
MonthColumns MonthColumnsOf(const host::ColumnItems& items) {
    MonthColumns out(static_cast<size_t>(items.Count()) + 1);
    for (int c = 1; c <= items.Count(); ++c) {
        const host::clsItemContent& i = items.Item(c);
        MonthColumn& m = out[static_cast<size_t>(c)];
        m.field = i.strCode.trimmed();
        m.caption = i.strName;
        m.itemType = i.intType;
        m.decimals = i.intPoint;
        m.required = i.blnNeed;
        // A width of 0 hides a column, and an insert leaves hidden columns out unless they belong
        // to the key.
        m.shown = i.intColWidth != 0;
        m.defaultText = i.varDefault.toString().trimmed();
    }
    return out;
}

// Gives 0 when the set has no such column. That cannot be taken for a real one because numbering
// starts at 1. Of two columns with the same field the first is found.
int FindMonthColumn(const MonthColumns& columns, const QString& field) {
    for (size_t c = 1; c < columns.size(); ++c)
        if (sameField(columns[c].field, field))
            return static_cast<int>(c);
    return 0;
}

// The list is built once and handed out by reference. Its spelling differs from the save's (cmonth
// here, cMonth there), so look a field up in it without regard to case.
const QStringList& MonthAddedKeyColumns() {
    static const QStringList columns{QStringLiteral("cPsn_Num"), QStringLiteral("cpsn_name"),
                                     QStringLiteral("vDepCode"), QStringLiteral("cmonth"),
                                     QStringLiteral("cyear"),    QStringLiteral("bcheck")};
    return columns;
}

// The rules and the dictionary are read before beginWith touches any member, so a query that
// throws leaves the edit as it was. One read of the dictionary gives three maps: item types,
// system flags and decimal limits.
void MonthRowEdit::begin(Connection& conn, MonthEditState::Mode mode, const QString& year,
                         const QString& period) {
    std::vector<clsCheckRule> rules = clsRowCheck().GetCheckRules(conn, kMonthTable);
    QHash<QString, int> types;
    QHash<QString, bool> system;
    const platform::Recordset rs = conn.query(kMonthItems, {kMonthTable});
    for (const QVariantList& row : rs.rows()) {
        const QString f = row.value(0).toString().trimmed().toLower();
        // An item type that is no number reads as 0, the same answer itemType gives for a field
        // the dictionary does not know.
        types.insert(f, row.value(1).toString().trimmed().toInt());
        system.insert(f, row.value(4).toInt() != 0);
    }
    beginWith(mode, year, period, std::move(rules), std::move(types), std::move(system),
              decimalItemLimits(rs));
}

// Takes data already loaded and so needs no connection. It calls end() first, which also resets
// depCodes, firstNewRow and lastRow: a caller has to set those after this call, or they are lost.
void MonthRowEdit::beginWith(MonthEditState::Mode mode, const QString& year, const QString& period,
                             std::vector<clsCheckRule> rules, QHash<QString, int> types,
                             QHash<QString, bool> systemItems,
                             QHash<QString, platform::NumericLimits> itemLimits) {
    end();
    m_mode = mode;
    m_year = year.trimmed();
    m_period = period.trimmed();
    m_rules = std::move(rules);
    m_types = std::move(types);
    m_systemItems = std::move(systemItems);
    m_itemLimits = std::move(itemLimits);
}

// Back in Browse mode SaveMonthRows writes nothing and returns an outcome that is neither saved
// nor carries a message.
void MonthRowEdit::end() {
    m_mode = MonthEditState::Browse;
    m_year.clear();
    m_period.clear();
    m_changed.clear();
    m_rules.clear();
    m_types.clear();
    m_systemItems.clear();
    m_itemLimits.clear();
    depCodes.clear();
    firstNewRow = lastRow = host::FirstDataRow;
}

// A row is listed once, at the place of its first change; the update goes through the rows in that
// order. What is kept is the grid's row number and not the person, so the numbers must still fit
// the rows given to the save.
void MonthRowEdit::recordChanged(int gridRow) {
    if (std::find(m_changed.begin(), m_changed.end(), gridRow) == m_changed.end())
        m_changed.push_back(gridRow);
}

int MonthRowEdit::itemType(const QString& field) const {
    return m_types.value(field.trimmed().toLower(), 0);
}

// A field the dictionary does not know counts as a user item, which is the stricter answer: the
// cell check then refuses most negative numbers in it.
bool MonthRowEdit::isSystemItem(const QString& field) const {
    return m_systemItems.value(field.trimmed().toLower(), false);
}

std::optional<platform::ItemLimits> MonthRowEdit::columnLimits(const QString& field) const {
    return monthItemLimits(field, itemType(field), m_itemLimits);
}

// Gives a rule a value it can compare: nothing for an empty cell, a double for a readable number
// in a number item, else the trimmed text. "1,200.50" becomes 1200.5 in a decimal item and stays a
// text in a text item. A number item whose text cannot be read also passes it on as text.
QVariant MonthRowEdit::ruleValue(const QString& field, const QString& text) const {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const int type = itemType(field);
    if (type == 3 || type == 4) {
        double v = 0;
        if (readNumber(t, &v))
            return v;
    }
    return t;
}

// The first test that fails gives the answer: the empty cell, then the form and sign of a number,
// the minimum of its time sum, the month's value limits, the digits of the column, and last the
// check rules. An accepted decimal comes back rounded, so the caller should show the answer's text
// and not what was typed.
CellAnswer ValidateMonthResultCell(const MonthRowEdit& edit, const MonthColumn& column, const QString& typed,
                                   const MonthRowText& row, bool classic) {
    const QString value = typed.trimmed();
    const QString field = column.field.trimmed();
    // An empty cell skips the number tests but not the rules, which see it as no value; a rule may
    // still refuse it.
    if (value.isEmpty()) {
        if (column.required)
            return refuse(column.caption + kNotEmpty, QString());
        return checkRules(edit, column, value, row, {CellAnswer::Accept, value, {}});
    }

    QString text = value;
    CellAnswer::Kind kind = CellAnswer::Accept;
    const int type = edit.itemType(field);
    const std::optional<platform::ItemLimits> limits = edit.columnLimits(field);
    // The typed digits rounded to the column's scale, as the save rounds them: one rounding.
    const int places = limits && !limits->whole ? limits->numeric.scale : column.decimals;
    // Text that cannot be rounded stays as typed. The rounding works on the digits and not on the
    // double read from them, so no binary error gets into the text.
    const auto rounded = [&] { return platform::roundedDecimalText(value, places).value_or(value); };
    // Each refusal names the field: a typed text read as the amount boxes read it (no exponent,
    // letter or grouping), and no minus in a user item, where the month's value cannot be below 0;
    // a system item takes a negative correction.
    const QString named = column.caption.trimmed().isEmpty() ? field : column.caption.trimmed();
    if (type == 3) {
        double v = 0;
        if (!host::ReadAmountText(value, &v))
            return refuse(named + QStringLiteral("只能是整数！"), value);
        // A fraction is taken as typed; the save rounds it (1.5 is 2), within the integer column.
        const std::optional<QVariant> whole = platform::itemLimits(3, 0, 0)->stored(value);
        // No value here means that the rounded number lies outside the integer range, which is why
        // the message names the range.
        if (!whole)
            return refuse(host::WholeRangeText(named), value);
        // The sign is tested on the rounded number: -0.4 is stored as 0 and passes in a user item,
        // while -1 is refused there.
        if (whole->toLongLong() < 0 && !edit.isSystemItem(field))
            return refuse(named + QStringLiteral("只能是非负整数！"), value);
    } else if (type == 4) {
        double v = 0;
        if (!host::ReadAmountText(value, &v))
            return refuse(named + QStringLiteral("只能是数值！"), value);
        // The minimum of a time sum is asked for amounts from 0 upwards; a negative correction
        // never meets it.
        if (v >= 0) {
            text = rounded();
            for (const SumKind& k : kSumKinds) {
                if (!host::IsSumFieldOfKind(QString::fromLatin1(k.kind), field))
                    continue;
                double minimum = 0;
                bool useMinimum = false;
                int method = 0;
                // Without an answer about the minimum the cell is refused and not let through
                // untested. The reason is taken from the last statement's error code.
                if (!host::GetTimeUnitRounding(k.unit, minimum, useMinimum, method))
                    return refuse(host::clerkFailureText(platform::lastStatementErrorCode(),
                                                         QStringLiteral("判断最小值时没有成功，请重试！")),
                                  value);
                // A minimum kept as 30 minutes becomes 0.5 hours and is shown as "0.50"; the other
                // kinds keep their own unit and show four places.
                const int shown = k.hours ? 2 : 4;
                if (k.hours)
                    minimum /= 60.0;
                // The amount as typed is compared, before rounding. With a minimum of 0.5 an entry
                // of 0.25 is refused, 0.5 passes, and 0 is refused as well.
                if (useMinimum && v < minimum)
                    return refuse(QString::fromUtf8(k.prefix) + fixed(minimum, shown) + QStringLiteral("！"),
                                  value);
                // A field belongs to the first kind that claims it; later kinds are not asked.
                break;
            }
        } else if (edit.isSystemItem(field)) {
            text = rounded();
        } else if (!mayBeNegative(field)) {
            return refuse(named + QStringLiteral("只能是非负的数值！"), value);
        } else if (!classic) {
            // The text is left unrounded, and the answer's kind tells the caller so. With classic
            // set the same entry is refused below.
            kind = CellAnswer::AsTyped; // a settlement taken back
        } else {
            return refuse(named + QStringLiteral("只能是非负的数值！"), value);
        }
    }
    // The column set's type decides here, whereas the branches above go by the dictionary's type.
    if (column.itemType == 3 || column.itemType == 4) {
        // The limits and the column test the value the save stores.
        const QString stored =
            platform::roundedDecimalText(QString(text).remove(QLatin1Char(',')), limits && limits->whole ? 0 : places)
                .value_or(text);
        // With two places 7.456 is tested as 7.46, so a value that passes here is not pushed over
        // a limit by the later rounding. A refusal still hands back the clerk's own digits.
        double v = 0;
        if (readNumber(stored, &v) && !host::CheckMonthValueLimit(field, v))
            return refuse(QString(), value); // the limit has said why
        // The limits bound a value from above only, and not every column has one: a negative
        // correction or an amount of a category column added at run time must fit the column too.
        if (limits && !limits->whole)
            if (const QString digits = host::AmountDigitsRefusal(named, limits->numeric, stored); !digits.isEmpty())
                return refuse(digits, value);
    }
    // The rules come last and see the text as it will stand in the cell, after any rounding.
    return checkRules(edit, column, text, row, {kind, text, {}});
}

// ---- saving ---------------------------------------------------------------------------------

namespace {

// Codes of a list that a query finds, asked in chunks of bound codes.
QSet<QString> foundCodes(Connection& conn, const QString& sqlBeforeList, const QVariantList& params,
                         const QStringList& codes,
                         const std::function<void(const QVariantList&)>& onRow = {}) {
    // The list is cut up because a database bounds the number of parameters in one statement: 1200
    // codes make three queries of 500, 500 and 200. The fixed parameters are bound first, so their
    // marks must stand before the IN. The code has to be the first column selected. Found codes
    // are trimmed, while onRow gets the row as read. An empty list runs no query and finds
    // nothing.
    QSet<QString> found;
    constexpr int kChunk = 500;
    for (int first = 0; first < codes.size(); first += kChunk) {
        const QStringList part = codes.mid(first, kChunk);
        QStringList marks;
        QVariantList p = params;
        for (const QString& c : part) {
            marks << QStringLiteral("?");
            p << c;
        }
        const platform::Recordset rs =
            conn.query(sqlBeforeList + QStringLiteral(" (%1)").arg(marks.join(QLatin1Char(','))), p);
        for (const QVariantList& row : rs.rows()) {
            found.insert(row.value(0).toString().trimmed());
            if (onRow)
                onRow(row);
        }
    }
    return found;
}

// Thrown from any depth of the save to end it with a text meant for the clerk; run() turns it into
// the outcome's message. A DbError takes a separate way there, with its details going to the log.
struct SaveRefused {
    QString message;
};

// The value a cell writes, bound in its column's type: numbers without grouping commas, rounded as
// the column rounds them, the same on both databases; NULL for an empty number. A text that is no
// number, or a number its column cannot hold (limits), refuses the save with the field named.
QVariant cellValue(const MonthColumn& col, const QString& cell, bool emptyTextIsNull,
                   const std::optional<platform::ItemLimits>& limits) {
    QString t = cell.trimmed();
    if (col.itemType == 3 || col.itemType == 4) {
        // The null carries the type of the column, so an empty number is bound as a number's NULL
        // and not as an untyped one.
        if (t.isEmpty())
            return QVariant(QMetaType(col.itemType == 3 ? QMetaType::LongLong : QMetaType::Double));
        t.remove(QLatin1Char(','));
        const QString named = col.caption.trimmed().isEmpty() ? col.field.trimmed() : col.caption.trimmed();
        QString refusal;
        const std::optional<QVariant> v = host::ItemValueToStore(named, col.itemType, limits, t, &refusal);
        if (!v) {
            qWarning().noquote() << "korva: month value refused" << col.field << cell;
            throw SaveRefused{refusal};
        }
        return *v;
    }
    // An insert asks for NULL in place of an empty text; an update does not, so a text cell that
    // was emptied is stored as "".
    if (t.isEmpty() && emptyTextIsNull)
        return QVariant(QMetaType(QMetaType::QString));
    return t;
}

// Does one save and is then done. It holds references to the connection, the edit and the request,
// and its helpers pass around pointers into the request's rows, so these must outlive it
// unchanged.
class MonthSave {
public:
    MonthSave(Connection& conn, const MonthRowEdit& edit, const MonthSaveRequest& req)
        : m_conn(conn), m_edit(edit), m_req(req) {
        // The places of the key columns are looked up once. 0 stands for a column the set does not
        // have; the update then takes the year or month from the edit.
        m_code = FindMonthColumn(req.columns, QStringLiteral("cPsn_Num"));
        m_name = FindMonthColumn(req.columns, QStringLiteral("cPsn_Name"));
        m_dep = FindMonthColumn(req.columns, QStringLiteral("vDepCode"));
        m_yearCol = FindMonthColumn(req.columns, QStringLiteral("cYear"));
        m_monthCol = FindMonthColumn(req.columns, QStringLiteral("cMonth"));
    }

    MonthSaveOutcome run() {
        MonthSaveOutcome out;
        try {
            const bool adding = m_edit.mode() == MonthEditState::Add;
            if (!adding && m_edit.mode() != MonthEditState::Modify)
                return out;
            // A read of the sealed periods that failed is no seal: the clerk hears why.
            if (QString unread;
                host::IsInSealedPeriod(m_req.from.toString(Qt::ISODate), m_req.end.toString(Qt::ISODate), &unread))
                throw SaveRefused{unread.isEmpty()
                                      ? kSealed
                                      : platform::failureText(DbError(unread, {}, platform::lastStatementErrorCode()),
                                                              kSaveFailed)};
            // These tests run before a transaction is open. Later steps build on them: the insert
            // writes codes and names without asking the person register again.
            checkPersons(adding);
            if (adding && !addedRowsAbsent())
                throw SaveRefused{kExists};
            checkRequired();
            // A deadlock victim runs again whole, every row tested anew.
            if (adding)
                out.written = platform::writeWhole(m_conn, [&] { return insertAdded(); });
            else if (!platform::writeWhole(m_conn, [&] {
                         // A second run would otherwise list the approved persons twice, as
                         // updateChanged appends to the list.
                         out.approvedSkipped.clear();
                         return updateChanged(out);
                     }))
                return out;
            // Reached only after the write has returned without an exception, so saved never goes
            // with a refused commit.
            out.saved = true;
        } catch (const SaveRefused& r) {
            out.message = r.message;
        } catch (const DbError& e) {
            qWarning().noquote() << "korva: saving month rows" << e.message() << e.sql();
            out.message = platform::failureText(e, kWriteFailed);
        }
        return out;
    }

private:
    // A key, as stored (the grid holds it so); a code of blanks is none.
    QString code(const MonthSheetRow& r) const {
        const QString c = r.text(m_code);
        return c.trimmed().isEmpty() ? QString() : c;
    }

    // Rows from firstNewRow on that have a code; blank lines at the end of the grid drop out here.
    // The pointers refer to the request's rows.
    std::vector<const MonthSheetRow*> addedRows() const {
        std::vector<const MonthSheetRow*> out;
        for (const MonthSheetRow& r : m_req.rows)
            if (r.gridRow >= m_edit.firstNewRow && !code(r).isEmpty())
                out.push_back(&r);
        return out;
    }

    QStringList codesOf(const std::vector<const MonthSheetRow*>& rows) const {
        QStringList codes;
        for (const MonthSheetRow* r : rows)
            codes << code(*r);
        return codes;
    }

    void checkPersons(bool adding) {
        for (const MonthSheetRow& r : m_req.rows) {
            // Code, name and department go together: none filled is a blank line, three is a
            // complete person, and one or two refuse the save. A code and a name without a
            // department count 2.
            const int filled = int(!code(r).isEmpty()) + int(!r.text(m_name).trimmed().isEmpty()) +
                               int(!r.text(m_dep).trimmed().isEmpty());
            if (filled == 1 || filled == 2)
                throw SaveRefused{QStringLiteral("输入的人员基本信息不完整！")};
        }
        if (!adding)
            return;
        const auto rows = addedRows();
        QHash<QString, QString> names;
        try {
            foundCodes(m_conn,
                       QStringLiteral("SELECT cPsn_Num, cPsn_Name FROM hr_hi_person WHERE cPsn_Num IN"), {},
                       codesOf(rows), [&](const QVariantList& row) {
                           // The code is the key just as the register returns it, blanks included,
                           // because it is looked up below with the grid's untrimmed code. The
                           // names are trimmed on both sides.
                           names.insert(row.value(0).toString(), row.value(1).toString().trimmed());
                       });
        } catch (const DbError& e) {
            qWarning().noquote() << "korva: persons of month rows" << e.message();
            throw SaveRefused{platform::failureText(e, QStringLiteral("要保存的数据不正确，请检查后重试！"))};
        }
        for (const MonthSheetRow* r : rows) {
            const auto it = names.constFind(code(*r));
            // A code whose registered name differs from the one in the row is refused like an
            // unknown code, so a month row cannot pair one person's code with another's name.
            if (it == names.constEnd() || *it != r->text(m_name).trimmed())
                throw SaveRefused{QStringLiteral("输入的人员不存在！")};
        }
    }

    // Fails closed: a question that cannot be answered counts as a row there.
    bool addedRowsAbsent() {
        // Asked before the write and once more inside its transaction. Without added rows no query
        // runs and the answer is true.
        try {
            return foundCodes(
                       m_conn,
                       QStringLiteral("SELECT cPsn_Num FROM hr_tm_MonthResult WHERE cYear = ? AND cMonth = ? "
                                      "AND cPsn_Num IN"),
                       {m_edit.year(), m_edit.period()}, codesOf(addedRows()))
                .isEmpty();
        } catch (const DbError& e) {
            qWarning().noquote() << "korva: stored month rows" << e.message();
            // Another user's write in the way is no row there: the clerk hears why.
            if (platform::isBusyCode(e.code()))
                throw;
            return false;
        }
    }

    void checkRequired() const {
        // Goes column by column, so the message names the leftmost required column that has a gap.
        // Hidden columns count too, and so does every row of the request, also one without a code.
        for (size_t c = 1; c < m_req.columns.size(); ++c) {
            if (!m_req.columns[c].required)
                continue;
            for (const MonthSheetRow& r : m_req.rows)
                if (r.text(static_cast<int>(c)).trimmed().isEmpty())
                    throw SaveRefused{m_req.columns[c].caption + kNotEmpty};
        }
    }

    // Inside the write's transaction: the test before it may be passed by a period sealed since.
    void refuseSealed() {
        if (procedures::loadSealedDates(m_conn).touches(m_req.from, m_req.end))
            throw SaveRefused{kSealed};
    }

    // The rules are run over the whole row again, and not just those of one field: a value
    // accepted in its cell may break a rule once another cell has changed.
    void checkRow(const MonthSheetRow& r) const {
        for (const clsCheckRule& rule : m_edit.rules()) {
            QString error;
            const bool holds = clsRowCheck::Evaluate(
                rule,
                [&](const QString& item) {
                    return m_edit.ruleValue(item, r.text(FindMonthColumn(m_req.columns, item)));
                },
                &error);
            if (holds)
                continue;
            // A rule that cannot be evaluated stops the save as a database error: its order and
            // cause are logged, and run() picks the clerk's text.
            if (!error.isEmpty())
                throw DbError(QStringLiteral("check rule %1: %2").arg(rule.order).arg(error));
            throw SaveRefused{rule.message};
        }
    }

    // What each written column holds, read inside the write's transaction: the database keeps
    // no more, and SQLite would store it all.
    std::vector<std::optional<platform::ItemLimits>> limitsOf(const std::vector<int>& cols) {
        // The dictionary is read anew and not taken from the edit, whose copy dates from its
        // begin. The result runs parallel to cols: entry i belongs to cols[i].
        const platform::Recordset rs = m_conn.query(kMonthItems, {kMonthTable});
        const QHash<QString, platform::NumericLimits> decimals = decimalItemLimits(rs);
        QHash<QString, int> types;
        for (const QVariantList& row : rs.rows())
            types.insert(row.value(0).toString().trimmed().toLower(), row.value(1).toString().trimmed().toInt());
        std::vector<std::optional<platform::ItemLimits>> out;
        for (int c : cols) {
            const QString& field = m_req.columns[static_cast<size_t>(c)].field;
            out.push_back(monthItemLimits(field, types.value(field.trimmed().toLower()), decimals));
        }
        return out;
    }

    // Writes the added rows in one transaction and returns their number. Every row passes the
    // rules before the first is handed to the writer.
    int insertAdded() {
        const auto rows = addedRows();
        // Key columns are written whatever the column set shows; the others as shown.
        QStringList columns{QStringLiteral("cPsn_Num"), QStringLiteral("cPsn_Name"),
                            QStringLiteral("vDepCode"), QStringLiteral("cYear"), QStringLiteral("cMonth")};
        std::vector<int> valueCols;
        for (size_t c = 1; c < m_req.columns.size(); ++c) {
            const MonthColumn& col = m_req.columns[c];
            // The approval flag is never part of the insert, so a new row gets whatever the table
            // gives a column left out.
            if (!col.shown || sameField(col.field, QStringLiteral("bcheck")))
                continue;
            bool key = false;
            // The list compared with grows as the loop runs, so it catches the five key columns
            // and also a field that appears twice in the column set, which would name one column
            // twice in the INSERT.
            for (const QString& k : columns)
                key = key || sameField(k, col.field);
            if (key)
                continue;
            // A column name cannot be bound as a parameter and goes into the statement as text, so
            // anything but an identifier ends the save.
            if (!BatchWriter::isIdentifier(col.field))
                throw DbError(QStringLiteral("not a column: ") + col.field);
            columns << col.field;
            valueCols.push_back(static_cast<int>(c));
        }
        platform::TransactionGuard tx(m_conn);
        refuseSealed();
        for (const MonthSheetRow* r : rows)
            checkRow(*r);
        const auto limits = limitsOf(valueCols);
        // Nothing is deleted first: a row of the period stored meanwhile refuses the save.
        if (!addedRowsAbsent())
            throw SaveRefused{kExists};
        QHash<QString, QVariant> depByName;
        BatchWriter w(m_conn, QStringLiteral("hr_tm_MonthResult"), columns);
        for (const MonthSheetRow* r : rows) {
            // The values must follow the order of columns: five keys, then valueCols. The
            // department code comes from depCodes by grid row, not from the cell, and the year and
            // period come from the edit.
            QVariantList v{code(*r), r->text(m_name).trimmed(), m_edit.depCodes.value(r->gridRow),
                           m_edit.year(), m_edit.period()};
            for (size_t i = 0; i < valueCols.size(); ++i) {
                const int c = valueCols[i];
                const MonthColumn& col = m_req.columns[static_cast<size_t>(c)];
                if (col.itemType == 9)
                    v << departmentCode(r->text(c), depByName);
                else
                    v << cellValue(col, r->text(c), true, limits[i]);
            }
            w.add(v);
        }
        const int n = w.finish();
        if (!tx.commit())
            throw DbError(QStringLiteral("commit refused"));
        return n;
    }

    // A reference cell shows a department's name; the code is written ("" for no such name).
    QVariant departmentCode(const QString& cell, QHash<QString, QVariant>& cache) {
        const QString name = cell.trimmed();
        if (name.isEmpty())
            return QVariant(QMetaType(QMetaType::QString));
        // Each name is asked once per run, unknown ones included. Where departments share a name
        // the ordering settles on the lowest code, so the same name always gives the same one.
        auto it = cache.find(name);
        if (it == cache.end()) {
            const QVariant code = m_conn.scalar(
                QStringLiteral("SELECT cDepCode FROM department WHERE cDepName = ? ORDER BY cDepCode"),
                {name});
            it = cache.insert(name, code.isNull() ? QString() : code.toString().trimmed());
        }
        return *it;
    }

    // Puts the changed rows into a temporary table and updates the month table from it in one
    // statement. Returns false only when the set has no column that may be written; without
    // changed rows it returns true and writes nothing.
    bool updateChanged(MonthSaveOutcome& out) {
        // Every column but the system ones; a reference shows a name, never written back as one.
        std::vector<int> editable;
        for (size_t c = 1; c < m_req.columns.size(); ++c) {
            const MonthColumn& col = m_req.columns[c];
            bool system = col.itemType == 9;
            for (const QString& k : MonthSystemColumns())
                system = system || sameField(k, col.field);
            if (system || col.field.isEmpty())
                continue;
            if (!BatchWriter::isIdentifier(col.field))
                throw DbError(QStringLiteral("not a column: ") + col.field);
            editable.push_back(static_cast<int>(c));
        }
        if (editable.empty())
            return false;
        QHash<int, const MonthSheetRow*> byRow;
        for (const MonthSheetRow& r : m_req.rows)
            byRow.insert(r.gridRow, &r);
        std::vector<const MonthSheetRow*> changed;
        // A row number that the request no longer has, or whose row has no code, is passed over.
        for (int g : m_edit.changedRows())
            if (const MonthSheetRow* r = byRow.value(g); r && !code(*r).isEmpty())
                changed.push_back(r);
        if (changed.empty())
            return true;

        platform::TransactionGuard tx(m_conn);
        refuseSealed();
        for (const MonthSheetRow* r : changed)
            checkRow(*r);
        const auto limits = limitsOf(editable);
        QStringList fields;
        for (int c : editable)
            fields << m_req.columns[static_cast<size_t>(c)].field;
        // WHERE 1 = 0 copies the columns without any rows. Their order, three keys and then
        // fields, is the one the writer below uses.
        const QString work = m_conn.uniqueTempName(QStringLiteral("korva_monthedit_"));
        // The work table takes the month table's own column types.
        m_conn.exec(QStringLiteral(
                        "CREATE TEMP TABLE %1 AS SELECT cPsn_Num, cYear, cMonth, %2 FROM hr_tm_MonthResult "
                        "WHERE 1 = 0")
                        .arg(work, fields.join(QStringLiteral(", "))));
        int listed = 0;
        {
            BatchWriter w(m_conn, work, QStringList{"cPsn_Num", "cYear", "cMonth"} + fields);
            QSet<QString> keys;
            for (const MonthSheetRow* r : changed) {
                // A row's own year and month are used where the grid has these columns; the edit's
                // period fills in where it has not.
                const QString year = m_yearCol > 0 ? r->text(m_yearCol).trimmed() : m_edit.year();
                const QString month = m_monthCol > 0 ? r->text(m_monthCol).trimmed() : m_edit.period();
                // For a key met twice the row changed first wins. A second copy would upset the
                // count below: two listed rows would meet one stored row and update it once,
                // giving 1 where 2 is expected. The separator keeps code, year and month from
                // running into each other.
                if (keys.contains(code(*r) + u'\x1f' + year + u'\x1f' + month))
                    continue;
                keys.insert(code(*r) + u'\x1f' + year + u'\x1f' + month);
                QVariantList v{code(*r), year, month};
                for (size_t i = 0; i < editable.size(); ++i)
                    v << cellValue(m_req.columns[static_cast<size_t>(editable[i])], r->text(editable[i]),
                                   false, limits[i]);
                w.add(v);
            }
            listed = w.finish();
        }
        // PostgreSQL gathers no statistics on a temporary table by itself, and without them it
        // would plan the joins below on guesses.
        if (m_conn.isPostgres())
            m_conn.exec(QStringLiteral("ANALYZE %1").arg(work));
        const QString join = QStringLiteral("%1 w JOIN hr_tm_MonthResult m ON m.cPsn_Num = w.cPsn_Num AND "
                                            "m.cYear = w.cYear AND m.cMonth = w.cMonth")
                                 .arg(work);
        // Read before the update so that the persons left out can be named. An empty flag counts
        // as not approved, here and in the UPDATE, and the two conditions must stay opposites or
        // the count below no longer adds up.
        const platform::Recordset approved = m_conn.query(
            QStringLiteral("SELECT w.cPsn_Num FROM %1 WHERE COALESCE(m.bcheck, 0) = 1 ORDER BY w.cPsn_Num")
                .arg(join));
        for (const QVariantList& row : approved.rows())
            out.approvedSkipped << row.value(0).toString().trimmed();
        const int stored = m_conn.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(join)).toInt();
        QStringList sets;
        for (const QString& f : fields)
            sets << QStringLiteral("%1 = w.%1").arg(f);
        const int n = m_conn.exec(QStringLiteral("UPDATE hr_tm_MonthResult SET %1 FROM %2 w WHERE "
                                                 "hr_tm_MonthResult.cPsn_Num = w.cPsn_Num AND "
                                                 "hr_tm_MonthResult.cYear = w.cYear AND "
                                                 "hr_tm_MonthResult.cMonth = w.cMonth AND "
                                                 "COALESCE(hr_tm_MonthResult.bcheck, 0) <> 1")
                                      .arg(sets.join(QStringLiteral(", ")), work));
        m_conn.exec(QStringLiteral("DROP TABLE %1").arg(work));
        // A row gone meanwhile is no save.
        if (stored != listed || n != stored - approved.RecordCount())
            throw SaveRefused{kSaveFailed};
        if (!tx.commit())
            throw DbError(QStringLiteral("commit refused"));
        out.written = n;
        return true;
    }

    Connection& m_conn;
    const MonthRowEdit& m_edit;
    const MonthSaveRequest& m_req;
    int m_code = 0, m_name = 0, m_dep = 0, m_yearCol = 0, m_monthCol = 0;
};

} // namespace

// The edit must have been begun in Add or Modify mode. It is not changed here, so after a save its
// list of changed rows still stands until the caller ends or restarts the edit.
MonthSaveOutcome SaveMonthRows(Connection& conn, const MonthRowEdit& edit, const MonthSaveRequest& request) {
    return MonthSave(conn, edit, request).run();
}

// An empty list gives an empty text, which a caller can take as nothing to tell.
QString ApprovedSkippedMessage(const QStringList& persons) {
    if (persons.isEmpty())
        return {};
    return QStringLiteral("以下人员的月结果已经被审核，修改没有保存：%1")
        .arg(persons.join(QStringLiteral("、")));
}

} // namespace korva::monthly
