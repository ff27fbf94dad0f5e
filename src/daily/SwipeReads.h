#pragma once
#include "procedures/WallClock.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <atomic>
#include <future>
#include <optional>
#include <string_view>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::daily {

// The swipe reads the lists of the daily result workbench share. A month of a large company is
// over half a million swipes.

enum class SwipeFlags {
    NotVoided,             // every swipe but the voided ones (flag 9)
    NotVoidedNorOvertime,  // nor those already turned into overtime (flag 8)
};

// A date in PostgreSQL's binary form (days from 2000-01-01, big-endian); invalid for anything else.
QDate dateOfBinary(std::string_view v);

struct PersonSwipes {
    QString person; // the code as stored: a key, never trimmed
    std::vector<procedures::Instant> times; // sorted
};

// The swipes of the persons within [begin, end), the persons in the order of their codes. The
// persons are those of the work table, or, given a code list (bound: a PostgreSQL array literal,
// or a JSON array on SQLite), those of the list: a second connection cannot see the first's work
// table. Throws DbError.
std::vector<PersonSwipes> swipesByPerson(platform::Connection& c, const QString& personTable,
                                         const QString& codeList, procedures::Instant begin,
                                         procedures::Instant end, SwipeFlags flags);

// The swipes read part by part (so many persons a part) on the side connection of the account
// (a second one, on a thread of its own), while the caller's connection reads the persons and the
// day rows; the parts not yet begun when the caller is done are read on its connection too. Only
// outside a transaction: the second connection sees committed rows only, as the caller's own reads
// then do.
// The side connection is opened at once when it is not open, the reads begin when read() gives
// the persons; without a read(), take() gives no swipes.
class SwipesAhead {
public:
    explicit SwipesAhead(platform::Connection& c);
    ~SwipesAhead();
    SwipesAhead(const SwipesAhead&) = delete;
    SwipesAhead& operator=(const SwipesAhead&) = delete;
    bool active() const { return m_reader.valid(); }

    // Reads ahead, when active, the swipes of the persons of the work table within [begin, end).
    // Throws DbError.
    void read(const QString& personTable, procedures::Instant begin, procedures::Instant end, SwipeFlags flags);
    // The swipes in the order of the codes; nullopt when they were not read ahead (the caller
    // reads them itself). Throws what a read met.
    std::optional<std::vector<PersonSwipes>> take();

private:
    void readParts(platform::Connection& c);

    platform::Connection& m_conn;
    std::vector<QString> m_parts; // code lists
    std::vector<std::vector<PersonSwipes>> m_results;
    procedures::Instant m_begin = 0, m_end = 0;
    SwipeFlags m_flags = SwipeFlags::NotVoided;
    std::atomic<qsizetype> m_next{0};
    std::promise<void> m_asked;
    bool m_askedSet = false;
    std::future<bool> m_reader; // false: the side connection could not be opened
};

} // namespace korva::daily
