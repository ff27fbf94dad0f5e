#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>
#include <string>
#include <unordered_map>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::timeclock {

// The cards of the attendance persons (rCheckInFlag 1, bTakeTm 1), normalised once: blanks
// trimmed, letter case ignored, empty cards left out. A card may be held by several persons
// (register rows that differ only in case or blanks); each of them gets the card's swipes.
class CardRegister {
public:
    static CardRegister load(korva::platform::Connection& conn);
    void add(const QString& card, const QString& person);

    static QString normalise(QStringView card);
    // Index of the card, -1 when no attendance person holds it.
    int find(QStringView card) const;
    const QStringList& holders(int card) const { return m_holders[static_cast<size_t>(card)]; }
    int size() const { return static_cast<int>(m_holders.size()); }
    bool empty() const { return m_holders.empty(); }
    // Cards held by more than one person.
    int sharedCards() const;

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
    };
    std::unordered_map<std::u16string, int, Hash, std::equal_to<>> m_index;
    std::vector<QStringList> m_holders;
};

} // namespace korva::timeclock
