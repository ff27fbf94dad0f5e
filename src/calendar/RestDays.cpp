#include "RestDays.h"
#include "tbmTransCommonFunction.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/services/MessageBox.h"
#include <bitset>

using korva::host::ShowInfo;
using korva::platform::bindDate;
using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::TransactionGuard;

namespace korva::calendar {

namespace {

namespace msg {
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
} // namespace msg

Connection* session() { return host::openSessionConnection(); }

Connection& conn() { return host::sessionConnection(); }

bool askYes(const QString& question) {
    return host::ShowMsg(question, 292, host::AppTitle()) == platform::MsgYes;
}

void insertDay(Connection& c, const QString& code, const QDate& d, const QString& name) {
    c.exec(QStringLiteral("INSERT INTO hr_tm_RestDay (cCode, dRestDate, vRestName) VALUES (?, ?, ?)"),
           {code, bindDate(d), name});
}

// Runs one adding way in one transaction: a failed statement or commit shows the failure text
// and leaves the type as it was; a missing session shows the way's error text.
template <typename Write>
bool addInOneTransaction(const QString& code, const QString& errorText, Write write) {
    if (code.isEmpty()) {
        ShowInfo(msg::NoType);
        return false;
    }
    Connection* c = session();
    if (!c) {
        ShowInfo(errorText);
        return false;
    }
    try {
        TransactionGuard guard(*c);
        write(*c);
        if (!guard.commit())
            throw DbError(QStringLiteral("commit failed"));
        return true;
    } catch (const DbError&) {
        ShowInfo(msg::AddFailed);
        return false;
    }
}

} // namespace

QString DefaultRestTypeCode() {
    return QStringLiteral("00");
}

QString RestTypeCodeFromKey(const QString& key) {
    return key.trimmed().mid(1).trimmed();
}

std::optional<QList<RestType>> LoadRestTypes() {
    try {
        const platform::Recordset rs =
            conn().query(QStringLiteral("SELECT cCode, vName FROM hr_tm_RestType ORDER BY cCode"));
        QList<RestType> types;
        for (int i = 0; i < rs.RecordCount(); ++i)
            types.append({rs.at(i, 0).toString().trimmed(), rs.at(i, 1).toString().trimmed()});
        return types;
    } catch (const DbError&) {
        ShowInfo(msg::TreeError);
        return std::nullopt;
    }
}

std::optional<int> CountRestTypes() {
    try {
        return conn().scalar(QStringLiteral("SELECT count(cCode) FROM hr_tm_RestType")).toInt();
    } catch (const DbError&) {
        return std::nullopt;
    }
}

QStringList WeekListTexts() {
    return {QStringLiteral("星期六"), QStringLiteral("星期日"), QStringLiteral("星期一"),
            QStringLiteral("星期二"), QStringLiteral("星期三"), QStringLiteral("星期四"),
            QStringLiteral("星期五")};
}

// Counted from Saturday: Saturday (6) gives 0, Sunday 1, Monday 2 ... Friday 6.
int WeekListPosition(const QDate& date) {
    return (date.dayOfWeek() + 1) % 7;
}

bool AddRestDaysByWeek(const QString& code, const QString& name, const QList<int>& tickedPositions,
                       const QDate& from, const QDate& to) {
    const QString c = code.trimmed();
    std::bitset<7> ticked;
    for (int k : tickedPositions)
        if (k >= 0 && k < 7)
            ticked.set(k);
    QList<QDate> dates;
    for (QDate d = from; from.isValid() && to.isValid() && d <= to; d = d.addDays(1))
        if (ticked.test(WeekListPosition(d)))
            dates.append(d);
    // No ticked day in the range writes nothing and still counts as done.
    return addInOneTransaction(c, msg::WeekError, [&](Connection& db) {
        for (const QDate& d : dates)
            db.exec(QStringLiteral("DELETE FROM hr_tm_RestDay WHERE dRestDate = ? AND cCode = ?"),
                    {bindDate(d), c});
        for (const QDate& d : dates)
            insertDay(db, c, d, name.trimmed());
    });
}

bool AddRestDaysByRange(const QString& code, const QString& name, const QDate& from, const QDate& to) {
    const QString c = code.trimmed();
    return addInOneTransaction(c, msg::RangeError, [&](Connection& db) {
        db.exec(QStringLiteral("DELETE FROM hr_tm_RestDay WHERE dRestDate BETWEEN ? AND ? AND cCode = ?"),
                {bindDate(from), bindDate(to), c});
        for (QDate d = from; from.isValid() && to.isValid() && d <= to; d = d.addDays(1))
            insertDay(db, c, d, name.trimmed());
    });
}

bool AddRestDaysFromDefault(const QString& code, const QDate& from, const QDate& to) {
    const QString c = code.trimmed();
    if (c == DefaultRestTypeCode()) {
        ShowInfo(msg::DefaultNotCopied);
        return false;
    }
    return addInOneTransaction(c, msg::CopyError, [&](Connection& db) {
        db.exec(QStringLiteral("DELETE FROM hr_tm_RestDay WHERE dRestDate BETWEEN ? AND ? AND cCode = ?"),
                {bindDate(from), bindDate(to), c});
        db.exec(QStringLiteral(
                    "INSERT INTO hr_tm_RestDay (cCode, dRestDate, vRestName) SELECT ?, dRestDate, vRestName "
                    "FROM hr_tm_RestDay WHERE cCode = ? AND dRestDate BETWEEN ? AND ?"),
                {c, DefaultRestTypeCode(), bindDate(from), bindDate(to)});
    });
}

std::optional<QList<RestDayRow>> ShowRestDays(const QString& key, const QString& fromText,
                                              const QString& toText) {
    try {
        const QString code = RestTypeCodeFromKey(key);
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
        const platform::Recordset rs = conn().query(sql, params);
        QList<RestDayRow> rows;
        for (int i = 0; i < rs.RecordCount(); ++i)
            rows.append({platform::dateFromDb(rs.at(i, 0)), rs.at(i, 1).toString()});
        return rows;
    } catch (const DbError&) {
        ShowInfo(msg::ListError);
        return std::nullopt;
    }
}

bool DeleteRestDays(const QString& code, const QList<QDate>& dates) {
    if (dates.isEmpty() || !askYes(msg::DeleteDaysQuestion))
        return false;
    Connection* c = session();
    if (!c) {
        ShowInfo(msg::DeleteDaysError);
        return false;
    }
    try {
        TransactionGuard guard(*c);
        for (const QDate& d : dates)
            c->exec(QStringLiteral("DELETE FROM hr_tm_RestDay WHERE dRestDate = ? AND cCode = ?"),
                    {bindDate(d), code.trimmed()});
        if (!guard.commit())
            throw DbError(QStringLiteral("commit failed"));
        return true;
    } catch (const DbError&) {
        ShowInfo(msg::DeleteFailed);
        return false;
    }
}

bool DeleteRestType(const QString& code) {
    const QString c = code.trimmed();
    if (c.isEmpty())
        return false;
    if (c == DefaultRestTypeCode()) {
        ShowInfo(msg::DefaultNotDeleted);
        return false;
    }
    if (!askYes(msg::DeleteTypeQuestion))
        return false;
    // The settings engine owns the reference check (rules, class teams) and deletes the type
    // together with its rest days in one transaction.
    SettingsRecord record;
    record.setTreeKey(QStringLiteral("TvwRest"), QStringLiteral("r") + c);
    if (!CanDeleteArchive(QStringLiteral("hr_tm_RestDay"), record)) {
        ShowInfo(msg::TypeInUse);
        return false;
    }
    if (!DeleteArchive(QStringLiteral("hr_tm_RestType"), 3, record)) {
        ShowInfo(msg::DeleteFailed);
        return false;
    }
    return true;
}

RestTypeSave SaveRestType(int mode, const QString& codeText, const QString& nameText) {
    RestTypeSave r;
    const QString code = codeText.trimmed();
    const QString name = nameText.trimmed();
    if (code.size() != 2) {
        ShowInfo(code.isEmpty() ? msg::CodeEmpty : msg::CodeLength);
        r.focus = RestTypeField::Code;
        return r;
    }
    if (name.isEmpty()) {
        ShowInfo(msg::NameEmpty);
        r.focus = RestTypeField::Name;
        return r;
    }
    if (mode != RestTypeAdding && mode != RestTypeModifying)
        return r;
    try {
        Connection& db = conn();
        auto count = [&](const QString& sql, const QVariantList& params) {
            return db.scalar(sql, params).toInt();
        };
        if (mode == RestTypeAdding) {
            const bool nameFree =
                count(QStringLiteral("SELECT count(*) FROM hr_tm_RestType WHERE vName = ?"), {name}) == 0;
            const bool codeFree =
                count(QStringLiteral("SELECT count(*) FROM hr_tm_RestType WHERE cCode = ?"), {code}) == 0;
            if (!nameFree || !codeFree) {
                ShowInfo(codeFree ? msg::NewNameExists : msg::NewCodeExists);
                r.focus = codeFree ? RestTypeField::Name : RestTypeField::Code;
                return r;
            }
            try {
                db.exec(QStringLiteral("INSERT INTO hr_tm_RestType (cCode, vName) VALUES (?, ?)"),
                        {code, name});
            } catch (const DbError&) {
                ShowInfo(msg::AddTypeFailed);
                return r;
            }
            r.saved = true;
            return r;
        }
        if (count(QStringLiteral("SELECT count(*) FROM hr_tm_RestType WHERE vName = ? AND cCode <> ?"),
                  {name, code}) > 0) {
            ShowInfo(msg::NameExists);
            r.focus = RestTypeField::Name;
            return r;
        }
        try {
            // The code names the row; a code without a row changes nothing.
            db.exec(QStringLiteral("UPDATE hr_tm_RestType SET vName = ? WHERE cCode = ?"), {name, code});
        } catch (const DbError&) {
            ShowInfo(msg::ModifyTypeFailed);
            return r;
        }
        r.saved = true;
        return r;
    } catch (const DbError&) {
        ShowInfo(msg::OkError);
        return r;
    }
}

} // namespace korva::calendar
