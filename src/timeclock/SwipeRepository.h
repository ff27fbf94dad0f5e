#pragma once
#include "timeclock/RawSwipe.h"
#include <QDate>
#include <QList>
#include <QStringList>
#include <functional>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::timeclock {

// Which raw swipes to read. Days are whole days, both ends included.
struct SwipeQuery {
    QStringList persons;       // these persons only; empty and no personTable: every person
    QString personTable;       // or the persons of a work table with a cPsn_Num column
    QDate from;                // invalid: no lower bound
    QDate to;                  // invalid: no upper bound
    bool includeVoided = false;   // iFlag 9
    bool includeConsumed = true;  // iFlag 8
};

// The one way into hr_tm_OriCardData. Every value is bound; dates travel through DateBinding.
// Failures throw platform::DbError (a failed statement dooms the caller's transaction).
class SwipeRepository {
public:
    explicit SwipeRepository(korva::platform::Connection& conn) : m_conn(conn) {}

    // Swipes in order of person, time and record id, handed over one at a time without
    // buffering the whole result.
    void forEach(const SwipeQuery& q, const std::function<void(const RawSwipe&)>& visit) const;
    std::vector<RawSwipe> read(const SwipeQuery& q) const;
    // One swipe by record id; uRecordId 0 when there is none.
    RawSwipe byId(qint64 id) const;
    // True when a swipe of this card, minute and person is stored (whatever its flags).
    bool exists(const QString& card, korva::procedures::Instant at, const QString& person) const;

    // Inserts in one transaction (the caller's when one is open) through the batching writer;
    // uRecordId of the records is ignored. Returns the rows written.
    int insert(const std::vector<RawSwipe>& swipes);
    // Sets iFlag of the given swipes with operator and server time, all or nothing. Returns
    // the rows changed; fewer than ids (a swipe gone meanwhile) rolls back and returns -1.
    int setFlag(const QList<qint64>& ids, int flag, const QString& operatorId, const QDateTime& sysTime);
    // Deletes the given swipes, all or nothing; same rule as setFlag.
    int remove(const QList<qint64>& ids);

    // The column list of every writer, in the insert order.
    static const QStringList& insertColumns();
    static QVariantList insertValues(const RawSwipe& s);

private:
    korva::platform::Connection& m_conn;
};

// The one reason list of hand-made and changed swipes (hr_ct320): code and description pairs
// in code order. Every writer of vReason takes its codes from here.
struct SwipeReason {
    QString code;
    QString description;
};
std::vector<SwipeReason> LoadSwipeReasons(korva::platform::Connection& conn);

} // namespace korva::timeclock
