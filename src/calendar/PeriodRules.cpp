/*
 * Keeps the attendance periods of a year in hr_tm_Period: a year is checked and laid out as blank
 * rows, its dates are validated cell by cell, and the grid is saved, deleted from or sealed. Reads
 * go straight to the session connection, while writes are handed as a record to the settings
 * engine through WriteArchive and SealArchivePeriod. An edit is tested when it is typed and the
 * whole grid again on save, so SavePeriods does not depend on the cell checks having run. Read
 * failures come back as an empty optional, a cautious answer or a message, not as an exception.
 * Sealing runs in period order across years, and the modify check relies on that order.
 */
#include "PeriodRules.h"
#include "platform/data/StatementError.h"
#include "host/ClerkWrite.h"
#include "tbmTransCommonFunction.h"
#include "host/TbmCommon.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/controls/WaitCursor.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include <QDate>
#include <QRegularExpression>
#include <algorithm>

using korva::host::ShowInfo;
using korva::platform::Connection;
using korva::platform::DbError;

namespace korva::calendar {

namespace {

namespace msg {
const QString YearEmpty = QStringLiteral("考勤年度不能为空");
const QString YearLength = QStringLiteral("考勤年度的输入只能是4位整数");
const QString YearRange = QStringLiteral("考勤年度应在1800 和 3000 之间");
const QString CountEmpty = QStringLiteral("考勤期间个数不能为空");
const QString CountZero = QStringLiteral("考勤期间个数不能为零");
const QString YearNotNew = QStringLiteral("将要的增加的考勤年度已经存在或是小于已存在的考勤年度！");
// Also shown for input that is not a number: "abcd" has four characters, passes the length test
// and ends here, not at YearLength.
const QString DialogError = QStringLiteral("确定响应的过程中有错误发生，请重试！");
const QString YearTestError = QStringLiteral("检验考勤年度的过程中出现错误！");
const QString TreeError = QStringLiteral("创建分类树的过程中出现错误");
const QString ShowError = QStringLiteral("显示详细内容的过程中发生错误，请重试！");
const QString DateIllegal = QStringLiteral("输入的日期非法！");
const QString Overlap = QStringLiteral("输入的期间日期和已存在的考勤期间日期重叠！");
const QString BeginAfterEnd = QStringLiteral("结束日期要求比起始日期晚！");
const QString EndBeforeBegin = QStringLiteral("结束日期不能小于起始日期！");
const QString NotContinuous = QStringLiteral("起始日期必须与上一个期间的结束日期连续！");
const QString DateInvalid = QStringLiteral("输入日期不合法！");
const QString Incomplete = QStringLiteral("考勤期间数据输入不完整！");
const QString YearExists = QStringLiteral("考勤年度重复，请重新设置！");
const QString AddNotSaved = QStringLiteral("保存没有成功，请重试！");
const QString ModifyNotSaved = QStringLiteral("修改内容的保存没有成功，请重试！");
const QString SaveError = QStringLiteral("保存按钮的响应过程中发生错误，请重试！");
const QString SealedNoModify = QStringLiteral("有考勤期间被封存，不能修改！");
const QString ModifyError = QStringLiteral("修改按钮的响应过程中发生错误，请重试！");
const QString DeleteQuestion = QStringLiteral("确定要删除选定的考勤期间内容吗？");
const QString DeleteTitleClassic = QStringLiteral("删除确认消息框");
const QString SealedNoDelete = QStringLiteral("有考勤期间被封存，不能删除！");
const QString PeriodHasMonth = QStringLiteral("将要删除的考勤期间已经有汇总数据，不能删除！");
const QString YearHasMonth = QStringLiteral("将要删除的考勤年度已经有汇总数据，不能删除！");
const QString PeriodNotDeleted = QStringLiteral("删除期间没有成功，请重试！");
const QString YearNotDeleted = QStringLiteral("删除考勤年度没有成功，请重试！");
const QString DeleteError = QStringLiteral("删除按钮的响应过程中发生错误，请重试！");
const QString SealTestError = QStringLiteral("考勤期间封存检验有错误！");
const QString OrderError = QStringLiteral("有错误发生，请重试！");
const QString SealOrder = QStringLiteral("封存考勤期间其前面的期间必须已经被封存。");
const QString UnsealOrder = QStringLiteral("解封考勤期间其后面的期间必须没有被封存。");
const QString SealError = QStringLiteral("考勤期间封存有错误发生，请重试！");
const QString UnsealError = QStringLiteral("考勤期间解封有错误发生，请重试！");

// n is the period number as the row holds it, while tooLong below takes the row's position in the
// grid counted from 1.
QString notComplete(const QString& n) {
    return QStringLiteral("第") + n + QStringLiteral("个考勤期间日期没有输入完整！");
}
QString endBeforeBeginAt(const QString& n) {
    return QStringLiteral("第") + n + QStringLiteral("个考勤期间的结束日期不能小于起始日期！");
}
QString tooLong(int gridRow) {
    return QStringLiteral("第") + QString::number(gridRow) + QStringLiteral("考勤期间超过了最大期限366天！");
}
} // namespace msg

constexpr int kMaxPeriodDays = 366; // days from begin to end: a period has at most 367 days

Connection& conn() { return host::sessionConnection(); }

QDate parseDateText(const QString& text) { return host::DateFromText(text); }

// Both bounds are included. The year check in CheckNewYear allows 1800 to 3000, so a year before
// 1900 can be set up although dates inside it fail here.
bool inDateRange(const QDate& d) {
    return d >= QDate(1900, 1, 1) && d <= QDate(3000, 1, 1);
}

// An empty cell is no date and no error here; the screen treats it as not yet typed.
QString formatDateText(const QString& text, bool warn) {
    return text.trimmed().isEmpty() ? QString() : host::FormatDateText(text, warn);
}

// Gives an invalid QDate for text that is no date as well as for a date out of range, so callers
// need a single isValid test. Qt's daysTo yields 0 when either side is invalid, which the
// continuity test then reads as not continuous.
QDate cellDate(const QString& text) {
    const QDate d = parseDateText(text);
    return d.isValid() && inDateRange(d) ? d : QDate();
}

// The queries end in LIMIT 1 or name one period, so the rows fetched stay few; a failed query
// throws DbError to the caller.
bool exists(const QString& sql, const QVariantList& params) {
    return !conn().query(sql, params).isEmpty();
}

// The year is bound as trimmed text because cYear is compared as text in these queries; a padded
// value would match nothing.
QVariant bindYear(const QString& year) {
    return year.trimmed();
}

// Sealed state of one period; a missing row or a Null reads as not sealed. Throws on error.
bool sealedInDb(const QString& year, const QString& period) {
    const QVariant v =
        conn().scalar(QStringLiteral("SELECT bSeal FROM hr_tm_Period WHERE cYear = ? AND cMonth = ?"),
                      {bindYear(year), period.trimmed()});
    return !v.isNull() && v.toInt() != 0;
}

// Three answers: sealed, not sealed, or empty when the read failed. No message is shown here, so
// each caller has to tell the failure itself.
std::optional<bool> sealedState(const QString& year, const QString& period) {
    try {
        return sealedInDb(year, period);
    } catch (const DbError&) {
        return std::nullopt;
    }
}

// Whole-grid tests beyond dates and lengths: each begin the day after the previous end, and
// no date inside or before/after a period of another year.
bool checkContinuityAndOverlap(const QList<PeriodRow>& rows, int mode, const QString& year) {
    // An end of 2024-01-31 needs a next begin of 2024-02-01: a difference of 0 is an overlap by
    // one day, 2 is a gap, and both are refused. SavePeriods has already run CheckPeriodDates, so
    // the dates are valid by now.
    for (int i = 1; i < rows.size(); ++i) {
        if (cellDate(rows[i - 1].end).daysTo(cellDate(rows[i].begin)) != 1) {
            ShowInfo(msg::NotContinuous);
            return false;
        }
    }
    for (const PeriodRow& r : rows) {
        for (int column : {1, 2}) {
            // Columns are numbered as in the grid, 1 for begin and 2 for end. An empty result
            // means the check has already shown its message, so a second box here would repeat it.
            const std::optional<bool> hit = CheckPeriodDateOverlap(
                formatDateText(column == 1 ? r.begin : r.end, false), mode, column, year);
            if (!hit)
                return false;
            if (*hit) {
                ShowInfo(msg::Overlap);
                return false;
            }
        }
    }
    return true;
}

// Failed is kept apart from NotNew so that a database error is not reported to the user as a year
// that already exists.
enum class YearTest { New, NotNew, Failed };

// A new year must lie above the stored ones, not merely be absent: with 2023 and 2025 stored, 2024
// counts one higher row and is NotNew. When modifying, the year is in the table by definition, so
// the test is skipped.
YearTest yearIsNew(const QString& year, int mode) {
    if (mode == PeriodModifying)
        return YearTest::New;
    try {
        // Four-digit years compare as text in numeric order.
        const int higher = conn()
                               .scalar(QStringLiteral("SELECT count(*) FROM hr_tm_Period WHERE cYear >= ?"),
                                       {bindYear(year)})
                               .toInt();
        return higher == 0 ? YearTest::New : YearTest::NotNew;
    } catch (const DbError&) {
        return YearTest::Failed;
    }
}

} // namespace

// This text is both what the grid shows and what PeriodRow::sealed compares with, so grid cells
// and engine records must take it from here and not spell it out again.
QString SealedText() {
    return QStringLiteral("封存");
}
QString UnsealedText() {
    return QStringLiteral("未封存");
}

// Judges by the text in the grid row, which can be older than the database; the checks before a
// modify or delete read bSeal afresh instead.
bool PeriodRow::sealed() const {
    return state.trimmed() == SealedText();
}

// ---------------------------------------------------------------- new year

NewYearCheck CheckNewYear(const QString& yearText, const QString& countText, int mode) {
    NewYearCheck r;
    // Outside adding mode a fault in the year sends the focus nowhere; a fault in the count still
    // goes to the count field.
    const YearDialogField yearFocus = mode == PeriodAdding ? YearDialogField::Year : YearDialogField::None;
    const QString y = yearText.trimmed();
    if (y.isEmpty()) {
        ShowInfo(msg::YearEmpty);
        r.focus = yearFocus;
        return r;
    }
    // Four characters exactly is also what lets the SQL compare cYear as text: "0999" and "2024"
    // sort like numbers, "999" and "2024" would not.
    if (y.size() != 4) {
        ShowInfo(msg::YearLength);
        r.focus = yearFocus;
        return r;
    }
    bool isNumber = false;
    const int year = y.toInt(&isNumber);
    if (!isNumber) {
        ShowInfo(msg::DialogError);
        return r;
    }
    if (year < 1800 || year > 3000) {
        ShowInfo(msg::YearRange);
        r.focus = yearFocus;
        return r;
    }
    const QString c = countText.trimmed();
    if (c.isEmpty()) {
        ShowInfo(msg::CountEmpty);
        r.focus = YearDialogField::Count;
        return r;
    }
    // toShort also fails above 32767, so a count of 40000 gets the general error and not the
    // message for zero. A negative count does convert and is caught by the next test.
    const short count = c.toShort(&isNumber);
    if (!isNumber) {
        ShowInfo(msg::DialogError);
        return r;
    }
    if (count <= 0) {
        ShowInfo(msg::CountZero);
        r.focus = YearDialogField::Count;
        return r;
    }
    switch (yearIsNew(y, mode)) {
    case YearTest::Failed:
        ShowInfo(msg::YearTestError);
        return r;
    case YearTest::NotNew:
        ShowInfo(msg::YearNotNew);
        return r;
    case YearTest::New:
        break;
    }
    r.ok = true;
    r.year = year;
    r.count = count;
    return r;
}

// Shows a box when the read failed but stays silent for a year that is not new, unlike
// CheckNewYear; the caller has to explain a plain false.
bool CheckYearIsNew(const QString& year, int mode) {
    const YearTest t = yearIsNew(year, mode);
    if (t == YearTest::Failed)
        ShowInfo(msg::YearTestError);
    return t == YearTest::New;
}

// The braces fill period, begin, end, state and year in that order. Periods are numbered from 1
// without leading zeros, the form the seal checks later look up in cMonth; the dates stay empty
// for the user to type.
QList<PeriodRow> MakeYearRows(int year, int count) {
    QList<PeriodRow> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({QString::number(i), QString(), QString(), UnsealedText(), QString::number(year)});
    return rows;
}

// ---------------------------------------------------------------- reading

std::optional<QStringList> LoadPeriodYears() {
    try {
        const platform::Recordset rs =
            conn().query(QStringLiteral("SELECT DISTINCT cYear FROM hr_tm_Period ORDER BY cYear"));
        QStringList years;
        for (int i = 0; i < rs.RecordCount(); ++i)
            years << rs.at(i, 0).toString().trimmed();
        return years;
    } catch (const DbError& e) {
        ShowInfo(host::clerkFailureText(e, msg::TreeError));
        return std::nullopt;
    }
}

// Sorting by begin date gives the periods in their real sequence, since cMonth as text would put
// "10" before "2". DeletePeriodOrYear takes the last row of its list as the last period, so this
// order matters. The year field of the rows is left empty.
std::optional<QList<PeriodRow>> LoadYearPeriods(const QString& year) {
    try {
        const platform::Recordset rs = conn().query(
            QStringLiteral(
                "SELECT cMonth, dBeginDate, dEndDate, bSeal FROM hr_tm_Period WHERE cYear = ? ORDER BY "
                "dBeginDate"),
            {bindYear(year)});
        QList<PeriodRow> rows;
        for (int i = 0; i < rs.RecordCount(); ++i) {
            const QVariant seal = rs.at(i, 3);
            rows.append({rs.at(i, 0).toString().trimmed(),
                         platform::dateFromDb(rs.at(i, 1)).toString(QStringLiteral("yyyy-MM-dd")),
                         platform::dateFromDb(rs.at(i, 2)).toString(QStringLiteral("yyyy-MM-dd")),
                         !seal.isNull() && seal.toInt() != 0 ? SealedText() : UnsealedText(), QString()});
        }
        return rows;
    } catch (const DbError& e) {
        ShowInfo(host::clerkFailureText(e, msg::ShowError));
        return std::nullopt;
    }
}

// Silent on failure: the empty optional is the caller's sole sign that the count is unknown, and
// it must not be read as zero.
std::optional<int> CountYearPeriods(const QString& year) {
    try {
        return conn()
            .scalar(QStringLiteral("SELECT count(*) FROM hr_tm_Period WHERE cYear = ?"), {bindYear(year)})
            .toInt();
    } catch (const DbError&) {
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- date cells

std::optional<bool> CheckPeriodDateOverlap(const QString& date, int mode, int column, const QString& year) {
    try {
        // An unusable date is thrown as a DbError so that it leaves through the same handler as a
        // failed query, with a message and an empty result.
        const QDate d = cellDate(date);
        if (!d.isValid())
            throw DbError(QStringLiteral("no date"));
        const QVariant dv = platform::bindDate(d);
        const QVariant yv = bindYear(year);
        if (mode == PeriodAdding) {
            if (!exists(QStringLiteral("SELECT 1 FROM hr_tm_Period LIMIT 1"), {}))
                return false;
            // With a 2023 period ending 2024-01-15, a date of 2024-01-10 in the new year 2024 is a
            // hit, because it does not lie after that end.
            if (exists(QStringLiteral("SELECT 1 FROM hr_tm_Period WHERE dEndDate >= ? AND cYear < ? LIMIT 1"),
                       {dv, yv}))
                return true;
            return exists(
                QStringLiteral("SELECT 1 FROM hr_tm_Period WHERE dEndDate <= ? AND cYear > ? LIMIT 1"),
                {dv, yv});
        }
        if (mode == PeriodModifying) {
            // The edited year is left out since its stored rows are about to be replaced; counting
            // them would make nearly every unchanged date collide with itself.
            if (exists(
                    QStringLiteral(
                        "SELECT 1 FROM hr_tm_Period WHERE dBeginDate <= ? AND dEndDate >= ? AND cYear <> ? "
                        "LIMIT 1"),
                    {dv, dv, yv}))
                return true;
            // The query above finds dates inside a foreign period. These two find dates that have
            // gone past one: a begin on or before the end of an earlier year's period, or an end
            // on or after the end of a later year's period.
            if (column == 1)
                return exists(
                    QStringLiteral("SELECT 1 FROM hr_tm_Period WHERE dEndDate >= ? AND cYear < ? LIMIT 1"),
                    {dv, yv});
            if (column == 2)
                return exists(
                    QStringLiteral("SELECT 1 FROM hr_tm_Period WHERE dEndDate <= ? AND cYear > ? LIMIT 1"),
                    {dv, yv});
        }
        return false;
    } catch (const DbError& e) {
        ShowInfo(host::clerkFailureText(e, msg::DateInvalid));
        return std::nullopt;
    }
}

DateEditResult ValidatePeriodDateEdit(const QList<PeriodRow>& rows, int row, int column, const QString& text,
                                      int mode, const QString& year) {
    DateEditResult r;
    // Columns 1 and 2 hold the dates; other columns are taken over as typed.
    if (column != 1 && column != 2) {
        r.outcome = DateEditResult::Accept;
        r.text = text;
        r.datesValid = true;
        return r;
    }
    // Works on r by reference, so fields set before the call, such as disableSave, survive into
    // the returned copy.
    auto reject = [&r]() {
        r.outcome = DateEditResult::Reject;
        r.datesValid = false;
        return r;
    };
    // Without a valid row there is nothing to judge: the outcome is Undecided and, unlike in
    // reject, datesValid is not touched.
    if (row < 0 || row >= rows.size()) {
        ShowInfo(msg::DateInvalid);
        r.outcome = DateEditResult::Undecided;
        return r;
    }
    const QString t = text.trimmed();
    QString d;
    // An emptied cell skips the format and overlap tests and leaves d empty; the order tests below
    // still run on it.
    if (!t.isEmpty()) {
        d = formatDateText(t, true);
        if (d.isEmpty())
            return reject();
        const std::optional<bool> hit = CheckPeriodDateOverlap(d, mode, column, year);
        if (!hit)
            return reject();
        if (*hit) {
            ShowInfo(msg::Overlap);
            return reject();
        }
    }
    r.text = d;

    // Order within the row, on the formatted texts (they sort as dates).
    const PeriodRow& cur = rows[row];
    // Both comparisons are strict, so begin and end may be the same day. If the other cell is
    // still empty, no order fault is found and the dates can be typed in either sequence.
    if (column == 1) {
        if (!cur.end.trimmed().isEmpty() && d > formatDateText(cur.end, false)) {
            ShowInfo(msg::BeginAfterEnd);
            return reject();
        }
    } else if (d < formatDateText(cur.begin, false)) {
        // An emptied end under a filled begin counts as earlier.
        ShowInfo(msg::EndBeforeBegin);
        return reject();
    }

    // Proposes the begin of the next period so that the sequence stays unbroken: an end of
    // 2024-02-29 fills 2024-03-01 into the following row. The last row has no follower and fills
    // nothing.
    if (column == 2 && !t.isEmpty() && row + 1 < rows.size()) {
        r.fillRow = row + 1;
        r.fillText = parseDateText(d).addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    }

    // The first row has no previous end to join, so it is exempt. When either date is missing the
    // gap cannot be measured, which gives Undecided and not Reject.
    if (column == 1 && row >= 1) {
        const QDate begin = cellDate(d);
        const QDate previousEnd = cellDate(rows[row - 1].end);
        if (!begin.isValid() || !previousEnd.isValid()) {
            ShowInfo(msg::DateInvalid);
            r.outcome = DateEditResult::Undecided;
            r.datesValid = false;
            return r;
        }
        if (previousEnd.daysTo(begin) != 1) {
            ShowInfo(msg::NotContinuous);
            // A gap also asks the screen to disable saving, which the other refusals here do not.
            r.disableSave = true;
            return reject();
        }
    }
    r.outcome = DateEditResult::Accept;
    r.datesValid = true;
    return r;
}

// ---------------------------------------------------------------- save

bool CheckPeriodDates(const QList<PeriodRow>& rows) {
    for (const PeriodRow& r : rows) {
        const QString n = r.period.trimmed();
        if (r.begin.trimmed().isEmpty() || r.end.trimmed().isEmpty()) {
            ShowInfo(msg::notComplete(n));
            return false;
        }
        const QDate b = cellDate(r.begin);
        const QDate e = cellDate(r.end);
        if (!b.isValid() || !e.isValid()) {
            ShowInfo(msg::DateIllegal);
            return false;
        }
        if (b.daysTo(e) < 0) {
            ShowInfo(msg::endBeforeBeginAt(n));
            return false;
        }
    }
    return true;
}

bool CheckPeriodLength(const QList<PeriodRow>& rows) {
    if (rows.isEmpty()) {
        ShowInfo(msg::Incomplete);
        return false;
    }
    for (int i = 0; i < rows.size(); ++i) {
        const QDate b = cellDate(rows[i].begin);
        const QDate e = cellDate(rows[i].end);
        if (!b.isValid() || !e.isValid()) {
            ShowInfo(msg::Incomplete);
            return false;
        }
        // The limit is on the distance, not on the days counted inclusively: 2024-01-01 to
        // 2025-01-01 is 366 and passes, 2025-01-02 as the end is 367 and is refused.
        if (b.daysTo(e) > kMaxPeriodDays) {
            ShowInfo(msg::tooLong(i + 1));
            return false;
        }
    }
    return true;
}

namespace {
// The grid rows as the settings engine takes them; dates normalised to ISO.
SettingsRecord periodRecord(const QString& year, const QList<PeriodRow>& rows) {
    std::vector<SettingsRecord::Row> out;
    for (const PeriodRow& r : rows) {
        const QDate b = cellDate(r.begin), e = cellDate(r.end);
        out.push_back({r.period.trimmed(), b.isValid() ? b.toString(Qt::ISODate) : r.begin,
                       e.isValid() ? e.toString(Qt::ISODate) : r.end, r.sealed() ? SealedText() : UnsealedText(),
                       year.trimmed()});
    }
    SettingsRecord record;
    // The tree key is the year with an r in front, such as "r2024".
    record.setTreeKey(QStringLiteral("TvwPeriod"), QStringLiteral("r") + year.trimmed());
    record.setRows(QStringLiteral("SGrdPeriod"), std::move(out));
    return record;
}

// Speaks for a write of the engine; true when written.
bool spoke(ArchiveResult r, const QString& failureText) {
    if (r == ArchiveResult::Written)
        return true;
    if (r == ArchiveResult::Failed || r == ArchiveResult::NotHandled)
        ShowInfo(failureText);
    else if (r == ArchiveResult::Changed)
        ShowInfo(ChangedMeanwhileText());
    return false;
}
} // namespace

// Makes no date, length or continuity tests of its own; SavePeriods runs them before calling it.
bool SaveModifiedYear(const QString& year, const QList<PeriodRow>& rows) {
    // Sealed periods come back exactly as stored and summed periods are kept, checked in the
    // rewrite's own transaction.
    return spoke(WriteArchive(ArchiveOp::Update, QStringLiteral("hr_tm_Period"), ModeModify,
                              periodRecord(year, rows)),
                 msg::ModifyNotSaved);
}

// datesValid is both read and reset: after a refused edit the first save stops and clears the
// flag, and the second runs the full checks. Grid checks come before the database ones, so
// incomplete input costs no query.
SaveOutcome SavePeriods(int mode, const QString& year, const QList<PeriodRow>& rows, bool& datesValid) {
    if (!datesValid) {
        // The refused edit has spoken; the next Save goes on.
        datesValid = true;
        return SaveOutcome::NotSaved;
    }
    if (mode != PeriodAdding && mode != PeriodModifying)
        return SaveOutcome::NotSaved;
    try {
        if (!CheckPeriodDates(rows) || !CheckPeriodLength(rows))
            return SaveOutcome::NotSaved;
        if (mode == PeriodAdding) {
            // The lambda limits the life of the wait cursor, which is gone before the message box
            // for an existing year opens.
            const int stored = [&] {
                const platform::WaitCursor waiting; // the read may wait for another user's write
                return conn()
                    .scalar(QStringLiteral("SELECT count(*) FROM hr_tm_Period WHERE cYear = ?"), {bindYear(year)})
                    .toInt();
            }();
            if (stored > 0) {
                ShowInfo(msg::YearExists);
                return SaveOutcome::YearExists;
            }
        }
        if (!checkContinuityAndOverlap(rows, mode, year))
            return SaveOutcome::NotSaved;
        if (mode == PeriodModifying)
            return SaveModifiedYear(year, rows) ? SaveOutcome::Saved : SaveOutcome::NotSaved;
        ArchiveResult written;
        {
            // Locals are destroyed in reverse order, so waiting ends before boxes does. Swapping
            // the two declarations would let the box appear under the wait cursor.
            const host::BoxesAfterWrite boxes; // the engine's box once the wait cursor is gone
            const host::ClerkWait waiting(nullptr);
            written = WriteArchive(ArchiveOp::Insert, QStringLiteral("hr_tm_Period"), ModeAdd, periodRecord(year, rows));
        }
        // The engine has told the busy text: the year is still being added, for another try.
        if (written == ArchiveResult::Refused && platform::isBusyCode(platform::lastStatementErrorCode()))
            return SaveOutcome::NotSaved;
        // Reached for a refusal without a busy code. No box is opened here, and the outcome equals
        // that of the earlier count test.
        if (written == ArchiveResult::Refused)
            return SaveOutcome::YearExists; // stored meanwhile
        return spoke(written, msg::AddNotSaved) ? SaveOutcome::Saved : SaveOutcome::NotSaved;
    } catch (const DbError& e) {
        ShowInfo(host::clerkFailureText(e, msg::SaveError));
        return SaveOutcome::NotSaved;
    }
}

// ---------------------------------------------------------------- modify, delete

bool CanModifyYear(const QString& year) {
    const std::optional<bool> sealed = sealedState(year, QStringLiteral("1"));
    if (!sealed) {
        ShowInfo(msg::SealTestError);
        return false;
    }
    if (*sealed) {
        ShowInfo(msg::SealedNoModify);
        return false;
    }
    return true;
}

DeleteOutcome DeletePeriodOrYear(bool gridContext, const QString& year, const QList<PeriodRow>& rows) {
    const int answer = platform::isClassic()
                           ? host::ShowMsg(msg::DeleteQuestion, 4 + 64, msg::DeleteTitleClassic)
                           : host::ShowMsg(msg::DeleteQuestion, 292, host::AppTitle());
    if (answer != platform::MsgYes)
        return DeleteOutcome::Cancelled;
    try {
        // With one row left, deleting the period means deleting the year, so the year's checks,
        // messages and outcome apply. A grid context without rows also ends in the year branch.
        if (rows.size() == 1)
            gridContext = false; // the only period: the year goes
        if (gridContext && !rows.isEmpty()) {
            // Whatever row is selected, the last period is the one that goes; removing one from
            // the middle would break the unbroken run of dates.
            const QString period = rows.last().period.trimmed();
            const std::optional<bool> sealed = sealedState(year, period);
            if (!sealed) {
                ShowInfo(msg::SealTestError);
                return DeleteOutcome::Refused;
            }
            if (*sealed) {
                ShowInfo(msg::SealedNoDelete);
                return DeleteOutcome::Refused;
            }
            // A failed read answers true here, so an unreadable month result blocks the delete and
            // does not let it through.
            if (PeriodHasMonthResult(year, false, period)) {
                ShowInfo(msg::PeriodHasMonth);
                return DeleteOutcome::Refused;
            }
            if (!spoke(WriteArchive(ArchiveOp::Delete, QStringLiteral("hr_tm_Period"), ModeDeleteLast,
                                    periodRecord(year, rows)),
                       msg::PeriodNotDeleted))
                return DeleteOutcome::Refused;
            return DeleteOutcome::PeriodDeleted;
        }
        bool anySealed = true;
        // An inner handler gives a failed seal test its own message; the outer one would report it
        // as a failed delete.
        try {
            anySealed =
                exists(QStringLiteral("SELECT 1 FROM hr_tm_Period WHERE cYear = ? AND bSeal = 1 LIMIT 1"),
                       {bindYear(year)});
        } catch (const DbError& e) {
            ShowInfo(host::clerkFailureText(e, msg::SealTestError));
            return DeleteOutcome::Refused;
        }
        if (anySealed) {
            ShowInfo(msg::SealedNoDelete);
            return DeleteOutcome::Refused;
        }
        if (PeriodHasMonthResult(year, true)) {
            ShowInfo(msg::YearHasMonth);
            return DeleteOutcome::Refused;
        }
        if (!spoke(WriteArchive(ArchiveOp::Delete, QStringLiteral("hr_tm_Period"), ModeDelete,
                                periodRecord(year, rows)),
                   msg::YearNotDeleted))
            return DeleteOutcome::Refused;
        return DeleteOutcome::YearDeleted;
    } catch (const DbError& e) {
        ShowInfo(host::clerkFailureText(e, msg::DeleteError));
        return DeleteOutcome::Refused;
    }
}

// ---------------------------------------------------------------- sealing

bool IsPeriodSealed(const QString& year, const QString& period) {
    const std::optional<bool> sealed = sealedState(year, period);
    if (!sealed) {
        ShowInfo(msg::SealTestError);
        return true;
    }
    return *sealed;
}

// With wholeYear set the period is ignored. Failure counts as having results, without a message of
// its own, so the caller shows the text for existing results.
bool PeriodHasMonthResult(const QString& year, bool wholeYear, const QString& period) {
    try {
        if (wholeYear)
            return exists(QStringLiteral("SELECT 1 FROM hr_tm_MonthResult WHERE cYear = ? LIMIT 1"),
                          {bindYear(year)});
        return exists(
            QStringLiteral("SELECT 1 FROM hr_tm_MonthResult WHERE cYear = ? AND cMonth = ? LIMIT 1"),
            {bindYear(year), period.trimmed()});
    } catch (const DbError&) {
        return true;
    }
}

// True means the action is allowed by its neighbours, false that it is not, and empty that this
// could not be determined and has been told. It reads only and sets nothing.
std::optional<bool> CheckSealOrder(SealAction action, const QString& year, const QString& period) {
    try {
        const platform::WaitCursor waiting; // the reads may wait for another user's write
        bool yearOk = false;
        bool periodOk = false;
        const int y = year.trimmed().toInt(&yearOk);
        const int m = period.trimmed().toInt(&periodOk);
        if (!yearOk || !periodOk)
            throw DbError(QStringLiteral("no year or period"));
        Connection& c = conn();
        // The number is turned back to text without leading zeros, so cMonth must be stored as "3"
        // and not "03" to be found.
        auto sealedAt = [&](int yy, const QString& mm) {
            return exists(
                QStringLiteral("SELECT 1 FROM hr_tm_Period WHERE bSeal = 1 AND cYear = ? AND cMonth = ?"),
                {QString::number(yy), mm});
        };
        // The cast is needed because as text "9" is greater than "12". MAX and MIN over a year
        // without periods give Null, which the callers below take as no neighbour to respect.
        auto bound = [&](const char* fn, int yy) {
            return c.scalar(
                QStringLiteral("SELECT %1(CAST(cMonth AS INTEGER)) FROM hr_tm_Period WHERE cYear = ?")
                    .arg(QLatin1String(fn)),
                {QString::number(yy)});
        };
        if (action == SealAction::Seal) {
            // Sealing period 1 of 2024 looks at the highest period of 2023, say 12, which must be
            // sealed. If 2023 has no periods, the chain may start here. Sealing period 3 looks at
            // period 2 of the same year.
            if (m == 1) {
                // Across years only the neighbouring year number counts.
                const QVariant last = bound("MAX", y - 1);
                if (last.isNull())
                    return true;
                return sealedAt(y - 1, QString::number(last.toInt()));
            }
            return sealedAt(y, QString::number(m - 1));
        }
        const QVariant last = bound("MAX", y);
        // Unsealing the last period of 2024 looks at the lowest period of 2025, which must still
        // be open; without periods in 2025 nothing stands in the way. For other periods the next
        // number in the same year is tested.
        if (!last.isNull() && last.toInt() == m) {
            const QVariant first = bound("MIN", y + 1);
            if (first.isNull())
                return true;
            return !sealedAt(y + 1, QString::number(first.toInt()));
        }
        return !sealedAt(y, QString::number(m + 1));
    } catch (const DbError& e) {
        ShowInfo(host::clerkFailureText(e, msg::OrderError));
        return std::nullopt;
    }
}

namespace {
bool setSeal(SealAction action, const QString& year, const QString& period) {
    const bool seal = action == SealAction::Seal;
    // The order is tested first for the screen's messages, then again with the seal in one
    // transaction of the settings engine.
    const std::optional<bool> order = CheckSealOrder(action, year, period);
    if (!order)
        return false;
    if (!*order) {
        ShowInfo(seal ? msg::SealOrder : msg::UnsealOrder);
        return false;
    }
    QString failure;
    // Run in a lambda so that the wait cursor is gone before a message is shown. The result is
    // empty on failure and false when the order no longer holds.
    const std::optional<bool> done = [&] {
        const platform::WaitCursor waiting;
        return SealArchivePeriod(year, period, seal, &failure);
    }();
    if (!done) {
        // The engine's own text goes first; the general message is used when it gave none.
        ShowInfo(failure.isEmpty() ? (seal ? msg::SealError : msg::UnsealError) : failure);
        return false;
    }
    // The order was right at the first test but not within the transaction, for instance because
    // another user sealed or unsealed a neighbour in between. The user gets the same explanation
    // as for the first test.
    if (!*done) {
        ShowInfo(seal ? msg::SealOrder : msg::UnsealOrder);
        return false;
    }
    return true;
}
} // namespace

bool SealPeriod(const QString& year, const QString& period) {
    return setSeal(SealAction::Seal, year, period);
}
bool UnsealPeriod(const QString& year, const QString& period) {
    return setSeal(SealAction::Unseal, year, period);
}

} // namespace korva::calendar
