/*
 * Gives each distinct card a dense index and keeps the persons holding it. load() feeds add() from
 * one query, and find() looks up through the same normalise(), so both sides compare alike.
 * Entries are only ever appended, so an index stays usable for the register's life.
 */
#include "timeclock/CardRegister.h"
#include "platform/data/Connection.h"
#include "timeclock/SwipeLine.h"

namespace korva::timeclock {

namespace {
// Borrows the string's buffer without copying, so the QString must outlive the view.
std::u16string_view view(const QString& s) {
    return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())};
}
} // namespace

QString CardRegister::normalise(QStringView card) { return TrimBlanks(card).toString().toCaseFolded(); }

CardRegister CardRegister::load(korva::platform::Connection& conn) {
    CardRegister r;
    const auto rs = conn.query(QStringLiteral(
        "SELECT cPsn_Num, vCardNo FROM hr_hi_person WHERE vCardNo IS NOT NULL AND rCheckInFlag = 1 AND bTakeTm = 1 "
        "ORDER BY cPsn_Num"));
    for (int i = 0; i < rs.RecordCount(); ++i)
        r.add(rs.at(i, 1).toString(), rs.at(i, 0).toString());
    return r;
}

void CardRegister::add(const QString& card, const QString& person) {
    const QString key = normalise(card);
    if (key.isEmpty())
        return;
    auto it = m_index.find(view(key));
    if (it == m_index.end()) {
        // The index is the holder count before emplace_back below, so the first card gets 0 and
        // both containers stay in step.
        it = m_index.emplace(std::u16string(view(key)), static_cast<int>(m_holders.size())).first;
        m_holders.emplace_back();
    }
    QStringList& h = m_holders[static_cast<size_t>(it->second)];
    if (!h.contains(person))
        h << person;
}

int CardRegister::find(QStringView card) const {
    const QString key = normalise(card);
    if (key.isEmpty())
        return -1;
    const auto it = m_index.find(view(key));
    return it == m_index.end() ? -1 : it->second;
}

int CardRegister::sharedCards() const {
    int n = 0;
    for (const QStringList& h : m_holders)
        n += h.size() > 1 ? 1 : 0;
    return n;
}

} // namespace korva::timeclock
