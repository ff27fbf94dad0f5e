/*
 * Hands out consecutive card numbers to a list of persons. A number is a fixed head, a counted
 * middle part and a fixed tail, and the whole run is checked before the first person is touched.
 * Each person is then handled in turn under the writer lock: the number is tested against other
 * holders, the caller is asked before a different number is replaced, and the write is committed
 * on its own. A run that stops halfway therefore keeps the numbers already committed, and the
 * result tells how many were written and why it ended.
 */
#include "CardNumbers.h"
#include "PersonRegister.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"

using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::Recordset;
using korva::platform::TransactionGuard;

namespace korva::staff {

namespace {

// Accepts ASCII 0 to 9 only, so signs, inner spaces and the digits of other scripts fail, and so
// does an empty text.
bool digitsOnly(const QString& s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

// Gives the first and last middle part of a run, both zero-padded to the wider of the typed text
// and the last number. "98" for 5 persons ends at 102 and gives "098" to "102"; "0007" for 3 gives
// "0007" to "0009". A count below 1 is taken as 1.
std::optional<MiddleRange> WidenMiddle(const QString& middle, int count) {
    const QString s = middle.trimmed();
    // Nine digits at most keep the conversion and the sum below well inside 64 bits.
    if (!digitsOnly(s) || s.size() > 9)
        return std::nullopt;
    const qint64 first = s.toLongLong();
    const qint64 last = first + std::max(count, 1) - 1;
    if (last > MaxCardNumber)
        return std::nullopt;
    const QString lastText = QString::number(last);
    const int width = std::max<int>(s.size(), lastText.size());
    return MiddleRange{QString::number(first).rightJustified(width, QLatin1Char('0')),
                       lastText.rightJustified(width, QLatin1Char('0'))};
}

// Returns an empty text when the run can be used, otherwise the message for the clerk.
QString CheckCardRun(const CardPattern& pattern, int count) {
    const QString s = pattern.middle.trimmed();
    if (s.isEmpty())
        return QStringLiteral("卡号的中间部分没有输入，请输入后重试！");
    if (!digitsOnly(s) || s.size() > 9)
        return QStringLiteral("卡号的中间部分只能是数字，请重新输入！");
    const auto range = WidenMiddle(s, count);
    if (!range)
        return QStringLiteral("卡号的中间部分超过了最大值999999999，请重新输入！");
    const int fixed = pattern.head.trimmed().size() + pattern.tail.trimmed().size();
    // Both ends of the range have the same width, so the length of the last number holds for the
    // whole run.
    if (fixed + range->end.size() > 20)
        return QStringLiteral("卡号的总长度不能超过20位，请重新输入！");
    const QString sample = pattern.head.trimmed() + range->end + pattern.tail.trimmed();
    if (const QString bad = CheckCardText(sample); !bad.isEmpty())
        return bad;
    return {};
}

// Index i counts from 0. The count must be that of the whole run on each call, because it decides
// the padding: "98" at index 0 is "098" in a run of 5 but "98" in a run of 2.
QString CardNumberAt(const CardPattern& pattern, int count, int i) {
    const auto range = WidenMiddle(pattern.middle, count);
    if (!range)
        return {};
    const qint64 v = range->start.toLongLong() + i;
    return pattern.head.trimmed() + QString::number(v).rightJustified(range->start.size(), QLatin1Char('0')) +
           pattern.tail.trimmed();
}

// The number follows the position in the list, so a person who is skipped or not found leaves a
// gap and the later ones do not move up.
CardRunResult AssignCardNumbers(Connection& conn, const QStringList& persons, const CardPattern& pattern,
                                const std::function<Overwrite(const QString&)>& ask) {
    CardRunResult result;
    if (const QString bad = CheckCardRun(pattern, static_cast<int>(persons.size())); !bad.isEmpty()) {
        result.message = bad;
        return result;
    }
    int standing = -1; // -1 ask, 1 overwrite the rest, 3 skip the rest
    for (int i = 0; i < persons.size(); ++i) {
        const QString& p = persons.at(i); // a key: as stored
        const QString card = CardNumberAt(pattern, static_cast<int>(persons.size()), i);
        try {
            TransactionGuard tx(conn);
            // The number is tested free under the lock every writer of card numbers takes.
            platform::lockForWriter(conn, QLatin1String(platform::kCodesLock));
            const Recordset holder = conn.query(
                QStringLiteral("SELECT cPsn_Num, cPsn_Name FROM hr_hi_person WHERE lower(trim(vCardNo)) = ? "
                               "ORDER BY cPsn_Num"),
                {CardKey(card)});
            // Another holder ends the whole run, even when this person would have been skipped.
            // The person's own row is no conflict.
            for (int r = 0; r < holder.RecordCount(); ++r)
                if (holder.at(r, 0).toString() != p) {
                    result.message = QStringLiteral("卡号%1 已分配给%2，分配没有完成！")
                                         .arg(card, holder.at(r, 1).toString().trimmed());
                    return result;
                }
            const Recordset me = conn.query(
                QStringLiteral("SELECT cPsn_Name, vCardNo FROM hr_hi_person WHERE cPsn_Num = ?"), {p});
            if (me.isEmpty() || me.at(0, 0).toString().trimmed().isEmpty())
                continue; // no such person
            const QString name = me.at(0, 0).toString().trimmed();
            const QString current = me.at(0, 1).toString().trimmed();
            bool write = false;
            // The standing answers come first: after NoAll, persons without a card are passed over
            // too.
            if (standing == 1)
                write = true;
            else if (standing == 3)
                write = false;
            else if (current.isEmpty() || CardKey(current) == CardKey(card))
                write = true; // holding this very number asks nothing and decides nothing for the rest
            else {
                tx.commit(); // nothing written yet; no transaction stays open over the question
                const Overwrite answer = ask(QStringLiteral("%1（%2）已有卡号，是否覆盖？").arg(name, p));
                switch (answer) {
                case Overwrite::Yes:
                    write = true;
                    break;
                case Overwrite::YesAll:
                    write = true;
                    standing = 1;
                    break;
                case Overwrite::No:
                    break;
                case Overwrite::NoAll:
                    standing = 3;
                    break;
                case Overwrite::Cancel:
                    result.cancelled = true;
                    return result;
                }
                if (write) {
                    // The answer came after a pause: check the number again with the write.
                    TransactionGuard tx2(conn);
                    platform::lockForWriter(conn, QLatin1String(platform::kCodesLock));
                    const QVariant other = conn.scalar(
                        QStringLiteral("SELECT cPsn_Name FROM hr_hi_person WHERE lower(trim(vCardNo)) = ? "
                                       "AND cPsn_Num <> ?"),
                        {CardKey(card), p});
                    if (other.isValid() && !other.isNull()) {
                        result.message = QStringLiteral("卡号%1 已分配给%2，分配没有完成！")
                                             .arg(card, other.toString().trimmed());
                        return result;
                    }
                    conn.exec(QStringLiteral("UPDATE hr_hi_person SET vCardNo = ? WHERE cPsn_Num = ?"), {card, p});
                    // A failed commit goes to the handler below, so the count covers committed
                    // writes only.
                    if (!tx2.commit())
                        throw DbError(QStringLiteral("commit failed"));
                    ++result.written;
                }
                // The first transaction ended before the question, so this path must not reach the
                // write below.
                continue;
            }
            if (write) {
                conn.exec(QStringLiteral("UPDATE hr_hi_person SET vCardNo = ? WHERE cPsn_Num = ?"), {card, p});
                if (!tx.commit())
                    throw DbError(QStringLiteral("commit failed"));
                ++result.written;
            }
        } catch (const DbError& e) {
            qWarning().noquote() << "korva: card run failed:" << e.message();
            result.message = QStringLiteral("分配卡号的过程中发生错误，请重试！");
            return result;
        }
    }
    // Reached also when persons were skipped; compare the written count to see how many got a
    // number.
    result.completed = true;
    return result;
}

} // namespace korva::staff
