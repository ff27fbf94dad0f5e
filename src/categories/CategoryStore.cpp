/*
 * Saves and deletes attendance categories together with what hangs on them: the summary columns in
 * the result tables, their captions in the item dictionary and, for vacation types, a formula
 * text. A save first checks the typed values without the database, then opens a transaction, takes
 * the codes lock, tests code, name and captions for duplicates, stores the formula, brings the
 * columns in line and writes the category row last. A delete takes the period lock instead, and
 * drops the columns before the row and the formula. Inside the transaction a failing step either
 * returns a refusal or throws, and nothing is kept unless the final commit succeeds.
 */
#include "CategoryStore.h"
#include "host/ClerkWrite.h"
#include "calendar/SettingsRecord.h"
#include "calendar/tbmTransCommonFunction.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"
#include "platform/services/FormulaEngine.h"
#include <QDebug>
#include <QRegularExpression>

using korva::calendar::SettingsRecord;
using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::ItemDictService;
using korva::platform::ItemField;
using korva::platform::ItemFields;
using korva::platform::TransactionGuard;

namespace korva::categories {

namespace {

const QString kSaveFailed = QStringLiteral("保存没有成功，请重试！");
const QString kUniqueIncomplete = QStringLiteral("校验重复的过程没有完成，请重试！");
const QString kKeyword = QStringLiteral("不能够以 AND OR NOT Like IN BETWEEN 作为字段名称，请重新输入！");

// A save step that failed: the transaction is rolled back and the message shown.
struct StepFailed {
    // Empty when the user has already been told why, so that no second text is shown.
    QString message;
    Focus focus = Focus::None;
};

const QString kColumnTaken = QStringLiteral("类别编码与考勤结果表中已有的字段重复，请重新输入！");

// Packs the edit under the field names the write engine takes. The formula id is copied as it
// stands at the call, so the formula has to be stored or deleted before this runs.
SettingsRecord recordOf(const CategoryEdit& e) {
    SettingsRecord r;
    r.setText("EdtTypeCode", e.code)
        .setText("EdtTypeName", e.name)
        .setCheck("ChkTime", e.sumTime ? 1 : 0)
        .setCheck("ChkCount", e.sumCount ? 1 : 0)
        .setCheck("chkIncludeRest", e.includeRest ? 1 : 0)
        .setCheck("chkUseFormula", e.useFormula ? 1 : 0)
        .setText("txtFormula", e.formulaText)
        .setText("strFormulaID", e.formulaId);
    return r;
}

// A blank id means the category has no stored formula, and nothing is deleted.
void deleteFormulaText(Connection& c, const QString& id) {
    if (!id.trimmed().isEmpty())
        platform::formula::deleteText(c, id.trimmed());
}

// "2026年第1期、2026年第2期" of the periods listed, the first six of them.
QString periodNames(const platform::Recordset& rs) {
    // A numeric month loses its leading zero, "01" becoming 1; any other text is shown as it is.
    // With seven periods the first six are named and 等 follows.
    QStringList names;
    for (int i = 0; i < rs.RecordCount() && i < 6; ++i) {
        bool numeric = false;
        const QString month = rs.at(i, 1).toString().trimmed();
        const int n = month.toInt(&numeric);
        names << rs.at(i, 0).toString().trimmed() + QStringLiteral("年第") + (numeric ? QString::number(n) : month) +
                     QStringLiteral("期");
    }
    QString text = names.join(QStringLiteral("、"));
    if (rs.RecordCount() > 6)
        text += QStringLiteral("等");
    return text;
}

// A month column is dropped only while no sealed or approved month row holds a value in it:
// those results are final and would be lost with the column. Refuses with the periods named.
void refuseHeldValues(Connection& c, const ItemFields& fields, const QString& refusal) {
    // Builds one "is not zero" test per month column. The names go into the SQL as text, so each
    // must be a valid item code, and a column that does not exist is left out because the query
    // would fail on it. Day table columns are not looked at.
    QStringList held;
    ItemDictService svc(c);
    for (const ItemField& f : fields)
        if (ItemDictService::tableKey(f.tableCode) == QLatin1String("hr_tm_monthresult") &&
            ItemDictService::isValidItemCode(f.itemCode) && svc.columnExists(f.tableCode, f.itemCode))
            held << QStringLiteral("COALESCE(m.%1, 0) <> 0").arg(f.itemCode);
    // With no column left to test the condition in brackets below would be empty, which is no
    // valid SQL.
    if (held.isEmpty())
        return;
    // A month row is final when its own bcheck is set or when its period is sealed. NULL values
    // count as zero and hold nothing back.
    const platform::Recordset rs = c.query(
        QStringLiteral("SELECT DISTINCT m.cYear, m.cMonth FROM hr_tm_MonthResult m WHERE (COALESCE(m.bcheck, 0) <> 0 "
                       "OR EXISTS (SELECT 1 FROM hr_tm_Period p WHERE p.bSeal = 1 AND p.cYear = m.cYear AND "
                       "p.cMonth = m.cMonth)) AND (%1) ORDER BY m.cYear, m.cMonth")
            .arg(held.join(QStringLiteral(" OR "))));
    if (!rs.isEmpty())
        throw StepFailed{QStringLiteral("考勤期间") + periodNames(rs) + refusal};
}

// Brings one group's columns in line with its tick: kept columns keep their values and take
// the new caption, missing ones are added, those of an unticked group dropped.
void syncGroup(Connection& c, ItemDictService& svc, const CategoryEdit& e, bool countGroup) {
    // An unticked group drops the columns that exist; a ticked group adds the missing ones. For a
    // ticked group whose column exists the mode decides: an add replaces the column, a modify only
    // renames its caption.
    const bool wanted = countGroup ? e.sumCount : e.sumTime;
    const ItemFields fields = groupColumns(e.kind, countGroup, e.code, e.captions);
    ItemFields drop, add;
    for (const ItemField& f : fields) {
        const bool exists = svc.columnExists(f.tableCode, f.itemCode);
        if (!wanted) {
            if (exists)
                drop.push_back(f);
        } else if (!exists) {
            add.push_back(f);
        } else if (e.mode == 1) {
            // Left over from an earlier category of this code: a new category starts empty.
            // A column of the table itself is never taken over.
            const auto info = svc.item(f.tableCode, f.itemCode);
            if (!info || info->system)
                throw StepFailed{kColumnTaken, Focus::Code};
            // Listed in both: the drop below runs before the add, so the column comes back empty.
            drop.push_back(f);
            add.push_back(f);
        } else if (!svc.RenameItem(f.tableCode, f.itemCode, f.itemName)) {
            // A column without its dictionary row gets it back through a drop and an add.
            throw StepFailed{kSaveFailed};
        }
    }
    // Has to run before the drop, as the values are gone afterwards. The throw leaves the columns
    // and the row untouched.
    if (!wanted)
        refuseHeldValues(c, drop,
                         countGroup ? QStringLiteral("已封存或已审核的月结果中有该类别的汇总次数，不能取消汇总次数！")
                                    : QStringLiteral("已封存或已审核的月结果中有该类别的汇总时间，不能取消汇总时间！"));
    if (!drop.empty() && !svc.DropColumns(drop)) {
        qWarning().noquote() << "korva: summary columns not dropped:" << svc.lastError();
        throw StepFailed{kSaveFailed};
    }
    if (!add.empty() && !svc.AddColumns(add)) {
        qWarning().noquote() << "korva: summary columns not added:" << svc.lastError();
        throw StepFailed{kSaveFailed};
    }
}

} // namespace

// True when the caption may be used. Only a caption that is a keyword as a whole is refused: " IN
// " fails, "in time" passes.
bool CheckCaptionKeyword(const QString& caption) {
    static const QStringList words = {"and", "or", "not", "like", "in", "between"};
    return !words.contains(caption.trimmed().toLower());
}

// Returns the first box whose trimmed caption starts with a digit, or -1. The order is its own,
// not the enum's: the out-count box comes before the late and quit counts. isDigit also accepts
// digits outside ASCII, such as full-width ones.
int firstNumericCaption(const Captions& captions) {
    static const CaptionBox order[] = {BoxShouldTime, BoxFactTime,  BoxLateTime,  BoxQuitTime,
                                       BoxOutTime,    BoxOutCount,  BoxLateCount, BoxQuitCount};
    for (CaptionBox b : order) {
        const QString t = captions[b].trimmed();
        if (!t.isEmpty() && t.at(0).isDigit())
            return b;
    }
    return -1;
}

// Changes the edit as well as testing it: code and name come back trimmed, and the time group is
// switched on for every kind but duty. The first failing test decides the message and the focus,
// so the order of the tests is what the user experiences.
Outcome checkCategory(CategoryEdit& e) {
    e.code = e.code.trimmed();
    e.name = e.name.trimmed();
    if (e.code.isEmpty())
        return Outcome::refused(QStringLiteral("没有输入类别的编码，请输入！"), Focus::Code);
    if (e.code.size() != 2)
        return Outcome::refused(QStringLiteral("输入的类别编码的长度必须为2，请重新输入！"), Focus::Code);
    if (e.name.isEmpty())
        return Outcome::refused(QStringLiteral("没有输入类别的名称，请输入！"), Focus::Name);
    // Only the code box's characters reach a column name.
    static const QRegularExpression codeChars(QStringLiteral("^[A-Za-z0-9]{2}$"));
    // The code becomes the tail of column names such as OptSumAFTime01, which are put into SQL as
    // text and cannot be bound as parameters.
    if (!codeChars.match(e.code).hasMatch())
        return Outcome::refused(QStringLiteral("输入的类别编码只能由字母和数字组成，请重新输入！"), Focus::Code);
    // Other kinds cannot give up their time column: with the flag forced on, syncGroup does not
    // drop it on a save.
    if (e.kind != KindDuty)
        e.sumTime = true;

    // Tests one group's captions in box order, false for time and true for count, and stops at the
    // first that is empty or a keyword.
    auto checkGroup = [&](bool count) -> Outcome {
        for (const SummaryItem& i : itemsByBox(e.kind)) {
            if (i.count != count)
                continue;
            const QString t = e.captions[i.box].trimmed();
            if (t.isEmpty())
                return Outcome::refused(QStringLiteral("没有输入") + boxLabel(e.kind, i.box) + QStringLiteral("，请输入！"),
                                        Focus::Caption, i.box);
            if (!CheckCaptionKeyword(t))
                return Outcome::refused(kKeyword, Focus::Caption, i.box);
        }
        return Outcome::success();
    };
    if (e.sumTime)
        if (Outcome o = checkGroup(false); !o.ok)
            return o;
    // Looks at all boxes, ticked or not, and sits between the two groups: a leading digit is
    // reported before an empty count caption.
    if (const int box = firstNumericCaption(e.captions); box >= 0)
        return Outcome::refused(QStringLiteral("不能用数字作为汇总字段的开头！"), Focus::Caption, box);
    if (e.sumCount)
        if (Outcome o = checkGroup(true); !o.ok)
            return o;
    return Outcome::success();
}

// Compares each filled caption with the month table's dictionary entries and with the later boxes
// of the same edit. Groups that are not ticked are compared too. Throws DbError when a query
// fails, which the caller turns into a refusal.
Outcome checkCaptionsUnique(Connection& c, const CategoryEdit& e) {
    const std::vector<SummaryItem> items = itemsByBox(e.kind);
    for (size_t n = 0; n < items.size(); ++n) {
        const SummaryItem& i = items[n];
        const QString caption = e.captions[i.box].trimmed();
        if (caption.isEmpty())
            continue;
        // The category's own column is left out, otherwise saving it again with an unchanged
        // caption would clash with itself. Both sides are lower case because the stems are mixed
        // case.
        const QVariant clash = c.scalar(
            QStringLiteral("SELECT 1 AS hit FROM hr_sys_itemdict WHERE ctablecode = 'hr_tm_monthresult' AND vitemname = ? "
                           "AND lower(citemcode) <> ?"),
            {caption, (i.stem + e.code).toLower()});
        if (clash.isValid() && !clash.isNull())
            return Outcome::refused(boxLabel(e.kind, i.box) + QStringLiteral("与已有字段名称重复，请确认！"),
                                    Focus::Caption, i.box);
        // Two equal captions within one edit may not be in the dictionary yet, so they are
        // compared directly. The later box gets the message and the focus.
        for (size_t m = n + 1; m < items.size(); ++m) {
            const SummaryItem& later = items[m];
            if (e.captions[later.box].trimmed() == caption)
                return Outcome::refused(boxLabel(e.kind, later.box) + QStringLiteral("与") + boxLabel(e.kind, i.box) +
                                            QStringLiteral("重复，请确认！"),
                                        Focus::Caption, later.box);
        }
    }
    return Outcome::success();
}

// Takes the edit by value because the checks trim it and the formula step sets its id; the
// caller's copy stays as it was. Only modes 1 (add) and 2 (modify) are accepted.
Outcome SaveCategory(CategoryEdit e) {
    if (e.kind < KindDuty || e.kind > KindErrand || (e.mode != 1 && e.mode != 2))
        return Outcome::refused(kSaveFailed);
    if (Outcome o = checkCategory(e); !o.ok)
        return o;
    Connection* c = host::openSessionConnection();
    if (!c)
        return Outcome::refused(kSaveFailed);
    const KindInfo& k = kindInfo(e.kind);
    try {
        TransactionGuard tx(*c);
        if (!tx.active())
            return Outcome::refused(kSaveFailed);
        // Codes and names are tested free under the lock every writer of them takes.
        platform::lockForWriter(*c, QLatin1String(platform::kCodesLock));
        try {
            if (Outcome o = checkCaptionsUnique(*c, e); !o.ok)
                return o;
        } catch (const DbError& err) {
            // A check that could not run refuses the save.
            return Outcome::refused(host::clerkFailureText(err, kUniqueIncomplete));
        }
        // Both tests run before either answer, so a code and a name that are both taken are
        // reported as a taken code. The second count catches "ab" beside "AB", which the exact
        // comparison may let through.
        if (e.mode == 1) {
            const bool nameFree = calendar::IsValueAbsent(e.name, "vName", k.table);
            // Codes that differ in case only would name the same columns.
            const bool codeFree =
                calendar::IsValueAbsent(e.code, "cCode", k.table) &&
                c->scalar(QStringLiteral("SELECT count(*) AS n FROM %1 WHERE lower(cCode) = ?").arg(k.table),
                          {e.code.toLower()})
                        .toInt() == 0;
            if (!codeFree)
                return Outcome::refused(k.caption + QStringLiteral("的代码重复，请重新输入！"), Focus::Code);
            if (!nameFree)
                return Outcome::refused(k.caption + QStringLiteral("的名称重复，请重新输入！"), Focus::Name);
        } else if (!calendar::IsValueUniqueExcept(e.name, "vName", k.table, e.code, "cCode")) {
            // In a modify the row with this code may keep its name; only another row bearing it
            // refuses. The code identifies the row and is not itself changed.
            return Outcome::refused(k.caption + QStringLiteral("的名称重复，请重新输入！"), Focus::Name);
        }
        // An emptied formula deletes the stored text and clears the id, so the row written below
        // no longer points to it. A formula that was not changed keeps its id and is not stored
        // again.
        if (k.formula && e.formulaText.trimmed().isEmpty()) {
            deleteFormulaText(*c, e.formulaId);
            e.formulaId.clear();
        } else if (k.formula && e.formulaChanged && !e.formulaStored.trimmed().isEmpty()) {
            // A new formula gets its id here; an edited one keeps it.
            e.formulaId = e.formulaId.trimmed();
            QString error;
            if (!platform::formula::saveText(*c, e.formulaId, QString::fromLatin1(platform::formula::kQuotaContext),
                                             QString::fromLatin1(kQuotaFormulaTarget), e.formulaStored, &error)) {
                qWarning().noquote() << "korva: vacation formula not stored:" << error;
                throw StepFailed{kSaveFailed};
            }
        }
        ItemDictService svc(*c);
        // Time columns first, then count columns. Either call may throw, which ends the save
        // before the category row is written.
        syncGroup(*c, svc, e, false);
        syncGroup(*c, svc, e, true);
        // Runs after the formula and the columns, while the guard opened above is still
        // uncommitted, so a refusal here takes the column changes back too.
        const calendar::ArchiveResult written =
            calendar::WriteArchive(e.mode == 1 ? calendar::ArchiveOp::Insert : calendar::ArchiveOp::Update, k.table,
                                   e.mode, recordOf(e));
        // The engine says nothing about a changed row, so the text is supplied here.
        if (written == calendar::ArchiveResult::Changed)
            throw StepFailed{calendar::ChangedMeanwhileText()};
        if (written == calendar::ArchiveResult::Refused) // the engine has said why
            throw StepFailed{QString()};
        // Covers a failed statement and a table or mode the engine has no statement for; neither
        // has been told to the user yet.
        if (written != calendar::ArchiveResult::Written)
            throw StepFailed{kSaveFailed};
        if (!tx.commit())
            throw StepFailed{kSaveFailed};
        return Outcome::success();
    } catch (const StepFailed& f) {
        // The guard lives inside the try block and is destroyed before a handler runs, so the
        // transaction is already over when the refusal is built.
        return Outcome::refused(f.message, f.focus);
    } catch (const DbError& err) {
        qWarning().noquote() << "korva: category save failed:" << err.message();
        return Outcome::refused(host::clerkFailureText(err, kSaveFailed));
    }
}

// Deletes one category with its columns and formula. The tests that can refuse for a reason the
// clerk must read, last row, in use and final results, come before the first change.
Outcome DeleteCategory(int kind, const QString& codeIn) {
    const QString code = codeIn.trimmed();
    const QString failed = QStringLiteral("删除按钮的响应过程中发生错误，请重试！");
    Connection* c = host::openSessionConnection();
    if (kind < KindDuty || kind > KindErrand || code.isEmpty() || !c)
        return Outcome::refused(failed);
    const KindInfo& k = kindInfo(kind);
    // Declared outside the try block so that it outlives the transaction guard; declared after the
    // guard, it would be destroyed before the rollback.
    const host::BoxesAfterWrite boxes; // the engine's failure box, after the rollback
    try {
        const host::ClerkWait waiting(nullptr);
        TransactionGuard tx(*c);
        if (!tx.active())
            return Outcome::refused(failed);
        // The sealed month rows are tested below: no period is sealed until the columns are gone.
        platform::lockPeriods(*c, false);
        // Each kind keeps at least one category: with a single row left the delete is refused.
        const int rows = c->scalar(QStringLiteral("SELECT count(*) AS n FROM %1").arg(k.table)).toInt();
        if (rows == 1)
            return Outcome::refused(QStringLiteral("该类别只有一条内容，不能删除！"));
        // The code alone identifies the row, both for the usage check and for the delete.
        SettingsRecord record;
        record.setText("EdtTypeCode", code);
        // Filled when the check itself could not be made. That separates "could not tell" from "in
        // use", which would otherwise show the same refusal.
        QString unread;
        if (!calendar::CanDeleteArchive(k.table, record, &unread))
            return Outcome::refused(unread.isEmpty() ? QStringLiteral("将要删除的") + k.caption +
                                                           QStringLiteral("已被使用，不能进行删除操作！")
                                                     : unread);
        // Read while the row still exists; after the delete the id could no longer be found.
        QString formulaId;
        if (k.formula)
            formulaId = c->scalar(QStringLiteral("SELECT cFormulaID FROM hr_tm_VacType WHERE cCode = ?"), {code})
                            .toString();
        ItemDictService svc(*c);
        // Dropping needs only table and column names, so the captions are left empty. Both groups
        // are collected whatever was ticked: eight month columns for a duty type, or a count, a
        // month time and a day time column for other kinds.
        ItemFields all = groupColumns(kind, true, code, {});
        const ItemFields time = groupColumns(kind, false, code, {});
        all.insert(all.end(), time.begin(), time.end());
        // The same test as for unticking a group, now over both groups, and again before the
        // columns go.
        refuseHeldValues(*c, all, QStringLiteral("已封存或已审核的月结果中有该类别的汇总数据，不能删除！"));
        if (!svc.DropColumns(all)) {
            qWarning().noquote() << "korva: summary columns not dropped:" << svc.lastError();
            return Outcome::refused(failed);
        }
        if (calendar::WriteArchive(calendar::ArchiveOp::Delete, k.table, calendar::ModeDelete, record) !=
            calendar::ArchiveResult::Written)
            return Outcome::refused(QStringLiteral("删除操作没有成功，请重试！"));
        // Does nothing for kinds without a formula, whose id is still empty here.
        deleteFormulaText(*c, formulaId);
        if (!tx.commit())
            return Outcome::refused(QStringLiteral("删除操作没有成功，请重试！"));
        return Outcome::success();
    } catch (const StepFailed& f) {
        // In this function only the test for held values throws StepFailed, so no focus is passed
        // on.
        return Outcome::refused(f.message);
    } catch (const DbError& err) {
        qWarning().noquote() << "korva: category delete failed:" << err.message();
        return Outcome::refused(host::clerkFailureText(err, failed));
    }
}

// Reads the captions back by the same lower-case stem and code that the duplicate check uses. Only
// the month table is asked, as a day column is created with the same caption. A column without a
// dictionary row gives an empty caption, and a DbError goes through to the caller.
Captions LoadSummaryCaptions(Connection& c, int kind, const QString& code) {
    Captions out;
    for (const SummaryItem& i : summaryItems(kind))
        out[i.box] = c.scalar(QStringLiteral("SELECT vitemname FROM hr_sys_itemdict WHERE ctablecode = "
                                             "'hr_tm_monthresult' AND lower(citemcode) = ?"),
                              {(i.stem + code.trimmed()).toLower()})
                         .toString();
    return out;
}

} // namespace korva::categories
