/*
 * Adds, lists and deletes rest days and maintains their types for the rest-day screen. Reads run
 * SQL directly on the session connection, while writes are packed into a SettingsRecord under
 * control names such as TvwRest and SGrdRest and handed to WriteArchive. The three ways of adding
 * differ in the record they build and share one sending step, and the write result is turned into
 * a message in one place. Saving a type is the exception in that it opens its own transaction
 * here, so that the uniqueness tests and the write belong together.
 */
#include "RestDays.h"
#include "host/ClerkWrite.h"
#include "tbmTransCommonFunction.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/data/WriterLock.h"
#include "platform/services/MessageBox.h"
#include <bitset>

using korva::host::ShowInfo;
using korva::platform::bindDate;
using korva::platform::Connection;
using korva::platform::DbError;

namespace korva::calendar {

namespace {

namespace restMsg {
const QString NoType = QStringLiteral("请选择休息日类别！");
const QString DefaultNotCopied = QStringLiteral("默认休息日类别不能按默认方式增加休息！");
const QString DefaultNotDeleted = QStringLiteral("默认休息日类别不能删除！");
const QString AddFailed = QStringLiteral("增加休息日没有成功，请重试！");
const QString WeekError = QStringLiteral("按星期增加休息日过程出现错误，请重试");
const QString RangeError = QStringLiteral("按时间增加休息日过程出现错误，请重试");
const QString CopyError = QStringLiteral("按默认休息日增加休息日过程出现错误，请重试");
const QString ListError = QStringLiteral("将休息日的详细内容显示的过程中出现错误，请重试");
const QString TreeError = QStringLiteral("创建分类树的过程中出现错误");
const QString DeleteDaysQuestion = QStringLiteral("确定删除选中的休息日吗？");
const QString DeleteTypeQuestion = QStringLiteral("确定删除选中的休息日类别吗？");
const QString DeleteFailed = QStringLiteral("删除操作没有成功，请重试！");
const QString DeleteDaysError = QStringLiteral("删除休息日过程出现错误，请重试");
const QString TypeInUse = QStringLiteral("将要删除的休息日类别已被使用，不能进行删除操作！");
const QString CodeEmpty = QStringLiteral("请输入休息日类别编码！");
const QString CodeLength = QStringLiteral("休息日类别编码为2位，请重新输入！");
const QString NameEmpty = QStringLiteral("请输入休息日类别名称！");
const QString AddTypeFailed = QStringLiteral("增加新的休息日类别没有成功，请重试！");
const QString NewNameExists = QStringLiteral("新增休息日类别的名称已经存在，请重新输入！");
const QString NewCodeExists = QStringLiteral("新增休息日类别的编码已经存在，请重新输入！");
const QString ModifyTypeFailed = QStringLiteral("修改休息日类别没有成功，请重试！");
const QString NameExists = QStringLiteral("休息日类别的名称已经存在，请重新输入！");
const QString OkError = QStringLiteral("确定按钮的响应事件中，有错误发生！");
} // namespace restMsg

// Pointer form of the session: null means that none could be had, which the day writes test first
// so that they can show their own error text.
Connection* session() { return host::openSessionConnection(); }

Connection& connRestDays() { return host::sessionConnection(); }

bool askYes(const QString& question) {
    return host::ShowMsg(question, 292, host::AppTitle()) == platform::MsgYes;
}

// Speaks for a write of the settings engine; true when written.
bool spokeRestDays(ArchiveResult r, const QString& failureText) {
    // Turns the engine's result into at most one message. Written is silent, Changed has its own
    // text, and Refused stays silent because the engine has already spoken; any other result,
    // NotHandled included, shows the caller's failure text.
    if (r == ArchiveResult::Written)
        return true;
    if (r == ArchiveResult::Changed)
        ShowInfo(ChangedMeanwhileText());
    else if (r != ArchiveResult::Refused)
        ShowInfo(failureText);
    return false;
}

// Last step of a type save: the write counts as saved only once this commit succeeds. A failed
// commit shows the same text as a failed write.
bool restTypeCommitted(platform::TransactionGuard& tx, const QString& failureText) {
    if (tx.commit())
        return true;
    ShowInfo(failureText);
    return false;
}

// Packs a type and its dates the way the engine expects them from the screen. Code "01" with
// 2024-05-01 gives the tree key "r01" and one grid row of "2024-05-01" and the name. With no dates
// the SGrdRest entry still exists, holding no rows.
SettingsRecord daysRecord(const QString& code, const QList<QDate>& dates, const QString& name) {
    std::vector<SettingsRecord::Row> rows;
    for (const QDate& d : dates)
        rows.push_back({d.toString(Qt::ISODate), name});
    SettingsRecord r;
    r.setTreeKey(QStringLiteral("TvwRest"), QStringLiteral("r") + code);
    r.setRows(QStringLiteral("SGrdRest"), std::move(rows));
    return r;
}

// Adds through the settings engine in one transaction: a failed write shows the failure text
// and leaves the type as it was; a missing session shows the way's error text.
bool addDays(const QString& code, const QString& errorText, const SettingsRecord& record) {
    // Tested before the session, so a user who picked no type is told that first and nothing
    // reaches the engine.
    if (code.isEmpty()) {
        ShowInfo(restMsg::NoType);
        return false;
    }
    if (!session()) {
        ShowInfo(errorText);
        return false;
    }
    return spokeRestDays(WriteArchive(ArchiveOp::Insert, QStringLiteral("hr_tm_RestDay"), ModeAdd, record),
                 restMsg::AddFailed);
}

} // namespace

QString DefaultRestTypeCode() {
    return QStringLiteral("00");
}

// Drops the first character whatever it is, so "r01" gives "01". An empty key gives an empty code,
// which the add and delete operations handle themselves.
QString RestTypeCodeFromKey(const QString& key) {
    return key.trimmed().mid(1).trimmed();
}

std::optional<QList<RestType>> LoadRestTypes() {
    try {
        const platform::Recordset rs =
            connRestDays().query(QStringLiteral("SELECT cCode, vName FROM hr_tm_RestType ORDER BY cCode"));
        QList<RestType> types;
        // Both values are trimmed, so padding from the column cannot keep a code from matching
        // DefaultRestTypeCode.
        for (int i = 0; i < rs.RecordCount(); ++i)
            types.append({rs.at(i, 0).toString().trimmed(), rs.at(i, 1).toString().trimmed()});
        return types;
    } catch (const DbError& e) {
        ShowInfo(host::clerkFailureText(e, restMsg::TreeError));
        return std::nullopt;
    }
}

// Stays silent on a database error, leaving the fallback to the caller; the type dialog then goes
// back to index 1.
std::optional<int> CountRestTypes() {
    try {
        return connRestDays().scalar(QStringLiteral("SELECT count(cCode) FROM hr_tm_RestType")).toInt();
    } catch (const DbError&) {
        return std::nullopt;
    }
}

// The order must stay in step with WeekListPosition: ticked entries are passed on as positions, so
// moving a text here alone would add the wrong weekdays.
QStringList WeekListTexts() {
    return {QStringLiteral("星期六"), QStringLiteral("星期日"), QStringLiteral("星期一"),
            QStringLiteral("星期二"), QStringLiteral("星期三"), QStringLiteral("星期四"),
            QStringLiteral("星期五")};
}

// Counted from Saturday: Saturday (6) gives 0, Sunday 1, Monday 2 ... Friday 6.
int WeekListPosition(const QDate& date) {
    // Qt numbers Monday 1 to Sunday 7, so adding one and wrapping at 7 makes Saturday (6+1)%7 = 0,
    // Sunday (7+1)%7 = 1 and Friday (5+1)%7 = 6.
    return (date.dayOfWeek() + 1) % 7;
}

bool AddRestDaysByWeek(const QString& code, const QString& name, const QList<int>& tickedPositions,
                       const QDate& from, const QDate& to) {
    const QString c = code.trimmed();
    // One bit for each list position, so a position given twice has no further effect. Positions
    // outside 0..6 are skipped because bitset::set throws on them.
    std::bitset<7> ticked;
    for (int k : tickedPositions)
        if (k >= 0 && k < 7)
            ticked.set(k);
    QList<QDate> dates;
    // Both ends are included. With positions 0 and 1 ticked, Monday 2024-06-03 to Sunday
    // 2024-06-09 yields 06-08 and 06-09. An invalid bound, or a start after the end, yields no
    // dates.
    for (QDate d = from; from.isValid() && to.isValid() && d <= to; d = d.addDays(1))
        if (ticked.test(WeekListPosition(d)))
            dates.append(d);
    // No ticked day in the range writes nothing and still counts as done.
    return addDays(c, restMsg::WeekError, daysRecord(c, dates, name.trimmed()));
}

bool AddRestDaysByRange(const QString& code, const QString& name, const QDate& from, const QDate& to) {
    const QString c = code.trimmed();
    QList<QDate> dates;
    for (QDate d = from; from.isValid() && to.isValid() && d <= to; d = d.addDays(1))
        dates.append(d);
    SettingsRecord r = daysRecord(c, dates, name.trimmed());
    // The bounds travel beside the rows, unlike in the weekday way, where the record holds just
    // the matching dates. An invalid date becomes an empty text.
    r.setText(QStringLiteral("RangeFrom"), from.toString(Qt::ISODate));
    r.setText(QStringLiteral("RangeTo"), to.toString(Qt::ISODate));
    return addDays(c, restMsg::RangeError, r);
}

bool AddRestDaysFromDefault(const QString& code, const QDate& from, const QDate& to) {
    const QString c = code.trimmed();
    // Copying the default type onto itself is refused here. An empty code passes this test and is
    // refused in addDays.
    if (c == DefaultRestTypeCode()) {
        ShowInfo(restMsg::DefaultNotCopied);
        return false;
    }
    // The rows stay empty because the dates are not read here; the record describes the copy
    // through its range and CopyFrom.
    SettingsRecord r = daysRecord(c, {}, QString());
    r.setText(QStringLiteral("RangeFrom"), from.toString(Qt::ISODate));
    r.setText(QStringLiteral("RangeTo"), to.toString(Qt::ISODate));
    r.setText(QStringLiteral("CopyFrom"), DefaultRestTypeCode());
    return addDays(c, restMsg::CopyError, r);
}

std::optional<QList<RestDayRow>> ShowRestDays(const QString& key, const QString& fromText,
                                              const QString& toText) {
    try {
        const QString code = RestTypeCodeFromKey(key);
        // The question marks bind by position, so each optional condition must be appended
        // together with its parameter: first the code, then the upper bound, then the lower one.
        QString sql = QStringLiteral("SELECT dRestDate, vRestName FROM hr_tm_RestDay WHERE cCode = ?");
        QVariantList params{code};
        // A bound is used only when it has the length of a full date text.
        if (toText.size() == 10) {
            sql += QStringLiteral(" AND dRestDate <= ?");
            params << platform::bindDateText(toText);
        }
        if (fromText.size() == 10) {
            sql += QStringLiteral(" AND dRestDate >= ?");
            params << platform::bindDateText(fromText);
        }
        sql += QStringLiteral(" ORDER BY dRestDate");
        const platform::Recordset rs = connRestDays().query(sql, params);
        QList<RestDayRow> rows;
        for (int i = 0; i < rs.RecordCount(); ++i)
            rows.append({platform::dateFromDb(rs.at(i, 0)), rs.at(i, 1).toString()});
        return rows;
    } catch (const DbError& e) {
        ShowInfo(host::clerkFailureText(e, restMsg::ListError));
        return std::nullopt;
    }
}

bool DeleteRestDays(const QString& code, const QList<QDate>& dates) {
    // An empty selection ends silently before the question is asked.
    if (dates.isEmpty() || !askYes(restMsg::DeleteDaysQuestion))
        return false;
    if (!session()) {
        ShowInfo(restMsg::DeleteDaysError);
        return false;
    }
    return spokeRestDays(WriteArchive(ArchiveOp::Delete, QStringLiteral("hr_tm_RestDay"), ModeDelete,
                              daysRecord(code.trimmed(), dates, QString())),
                 restMsg::DeleteFailed);
}

bool DeleteRestType(const QString& code) {
    const QString c = code.trimmed();
    // No selected type ends silently, before the test for the default type and the question.
    if (c.isEmpty())
        return false;
    if (c == DefaultRestTypeCode()) {
        ShowInfo(restMsg::DefaultNotDeleted);
        return false;
    }
    if (!askYes(restMsg::DeleteTypeQuestion))
        return false;
    // The settings engine owns the reference check (rules, class teams) and deletes the type
    // together with its rest days in one transaction.
    SettingsRecord record;
    record.setTreeKey(QStringLiteral("TvwRest"), QStringLiteral("r") + c);
    QString unread;
    bool free = false;
    ArchiveResult deleted = ArchiveResult::NotHandled;
    {
        // The wait spans the reference check and the delete and ends with this block, before a
        // message box can open. The delete runs only when the check allows it.
        const host::ClerkWait waiting(nullptr);
        free = CanDeleteArchive(QStringLiteral("hr_tm_RestDay"), record, &unread);
        if (free)
            deleted = WriteArchive(ArchiveOp::Delete, QStringLiteral("hr_tm_RestType"), ModeDelete, record);
    }
    if (!free) {
        // A text left by the check takes precedence over the in-use message, so a check that could
        // not decide is not reported as a type in use.
        ShowInfo(unread.isEmpty() ? restMsg::TypeInUse : unread);
        return false;
    }
    // A refusal the engine told (the busy text) is told once.
    return spokeRestDays(deleted, restMsg::DeleteFailed);
}

RestTypeSave SaveRestType(int mode, const QString& codeText, const QString& nameText) {
    RestTypeSave r;
    const QString code = codeText.trimmed();
    const QString name = nameText.trimmed();
    // The length is tested after trimming: " 01 " passes as "01", while "1" is refused. The code
    // is tested before the name, so with both wrong the focus goes to the code.
    if (code.size() != 2) {
        ShowInfo(code.isEmpty() ? restMsg::CodeEmpty : restMsg::CodeLength);
        r.focus = RestTypeField::Code;
        return r;
    }
    if (name.isEmpty()) {
        ShowInfo(restMsg::NameEmpty);
        r.focus = RestTypeField::Name;
        return r;
    }
    // Any other mode returns unsaved, without a message or a focus change.
    if (mode != RestTypeAdding && mode != RestTypeModifying)
        return r;
    SettingsRecord typeRecord;
    typeRecord.setText(QStringLiteral("EdtCode"), code).setText(QStringLiteral("EdtName"), name);
    // Declared before the transaction guard and outside the try block, so it outlives the guard on
    // each return and in the catch. Moving it below the guard would let a message box open while
    // the transaction is still held.
    const host::BoxesAfterWrite boxes; // a refusal shows after the rollback
    try {
        Connection& db = connRestDays();
        // The code and name are tested free, and written, under the lock every writer of them takes.
        platform::TransactionGuard tx(db);
        // Must come before the counts. Otherwise two clerks could both count 0 for the same code
        // and both go on to write it.
        platform::lockForWriter(db, QLatin1String(platform::kCodesLock));
        auto count = [&](const QString& sql, const QVariantList& params) {
            return db.scalar(sql, params).toInt();
        };
        if (mode == RestTypeAdding) {
            const bool nameFree =
                count(QStringLiteral("SELECT count(*) FROM hr_tm_RestType WHERE vName = ?"), {name}) == 0;
            const bool codeFree =
                count(QStringLiteral("SELECT count(*) FROM hr_tm_RestType WHERE cCode = ?"), {code}) == 0;
            // When both are taken the code is reported: codeFree picks the message and the focus,
            // so the name is named only if the code is free.
            if (!nameFree || !codeFree) {
                ShowInfo(codeFree ? restMsg::NewNameExists : restMsg::NewCodeExists);
                r.focus = codeFree ? RestTypeField::Name : RestTypeField::Code;
                return r;
            }
            // The order of the two operands matters: the commit is tried only after the engine
            // reports Written, and otherwise the guard goes out of scope uncommitted.
            r.saved = spokeRestDays(WriteArchive(ArchiveOp::Insert, QStringLiteral("hr_tm_RestType"), ModeAdd, typeRecord),
                            restMsg::AddTypeFailed) &&
                      restTypeCommitted(tx, restMsg::AddTypeFailed);
            return r;
        }
        // The type's own row is left out, so saving "02" with its name unchanged counts 0 and
        // passes, while a name held by "03" counts 1 and is refused.
        if (count(QStringLiteral("SELECT count(*) FROM hr_tm_RestType WHERE vName = ? AND cCode <> ?"),
                  {name, code}) > 0) {
            ShowInfo(restMsg::NameExists);
            r.focus = RestTypeField::Name;
            return r;
        }
        // The code names the row; a code whose row is gone is reported, not saved.
        r.saved = spokeRestDays(WriteArchive(ArchiveOp::Update, QStringLiteral("hr_tm_RestType"), ModeModify, typeRecord),
                        restMsg::ModifyTypeFailed) &&
                  restTypeCommitted(tx, restMsg::ModifyTypeFailed);
        return r;
    } catch (const DbError& e) {
        // The throw comes before saved is assigned, so the result still reads as not saved and
        // carries no focus hint.
        ShowInfo(platform::failureText(e, restMsg::OkError));
        return r;
    }
}

} // namespace korva::calendar
