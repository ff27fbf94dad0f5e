#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::business {

// The six business kinds; the numbers are the workbench's tabs and the dialogs' kinds.
enum class BusinessKind { Overtime = 1, Leave = 2, Errand = 3, Vac = 4, OverTimeToRest = 5, VacRate = 6 };

// Values as the dialogs hold them: texts. Dates and date-times may be typed "YYYY/MM/DD hh:mm:ss"
// or "YYYY-MM-DD hh:mm:ss" and are stored in one form; amounts are decimal texts (empty: none).
struct OvertimeRecord {
    QString psnNum;
    QString jbDate; // the duty date the overtime belongs to
    QString jbCode;
    int computeType = 1; // 1 to 6
    QString manHours, overTimeHours, subOvTime;
    QString dutyTime, offTime; // "hh:mm:ss"
    int overDate = 0, overDate2 = 0;
    QString beginTime, endTime; // card window times of day
    QString restTime, maxDelay, maxLeave, absent0, absent1;
    QString reason, approver, remark;
    QString cardTime, ovStartCard, ovEndCard; // compute type 6: date-times
};

// Leave, business trips, vacation and overtime taken as rest share one shape: a person, a span
// and an amount. Columns a kind does not have (a rest record's department, type and reason; a
// vacation's reason) are not written.
struct SpanRecord {
    QString psnNum, depCode, type;
    QString begin, end;
    QString amount;
    QString reason, approver, remark;
    QString lastFlag = QStringLiteral("0"); // empty: left empty
    // Leave and trips: the amount is what the person's shifts give the span when the write runs,
    // under the lock every writer of shifts takes, not the amount given (which nobody typed). A
    // modify whose span and type stay keeps the stored amount. A new vacation so marked (a
    // make-up over a day's shift) takes its amount the same way.
    bool scheduled = false;
};
struct LeaveRecord : SpanRecord {
    static constexpr BusinessKind kind = BusinessKind::Leave;
};
struct ErrandRecord : SpanRecord {
    static constexpr BusinessKind kind = BusinessKind::Errand;
};
struct VacRecord : SpanRecord {
    static constexpr BusinessKind kind = BusinessKind::Vac;
};
struct RestRecord : SpanRecord {
    static constexpr BusinessKind kind = BusinessKind::OverTimeToRest;
};

// A vacation quota: validity dates without a time. An update keeps the stored bLastFlag.
struct QuotaRecord {
    QString psnNum, depCode, year, vacType;
    QString beginDate, endDate;
    QString total, rested = QStringLiteral("0");
    QString remark;
    QString lastFlag = QStringLiteral("0");
};

// The outcome of one write, every part named. Nothing was written unless ok.
struct WriteResult {
    // Busy: another user's write kept this one from finishing; the message says to try again.
    enum class Failure { None, BadInput, Sealed, Overlap, NotFound, Database, Balance, Busy };
    bool ok = false;
    Failure failure = Failure::None;
    QString message;      // for the clerk, naming the record refused
    QString reason;       // a database failure: what the driver said, for the log
    int failedIndex = -1; // the refused record (insert: index into the records; delete: into the keys)
    QStringList keys;     // insert: the new keys, in the order of the records written
    QStringList skipped;  // insert of kinds 4 and 5: persons whose amount was 0 or empty, not written
};

// The one write path of the six business tables. Every value is bound; each call is one
// transaction (or part of the caller's); each write re-tests the dates of every record it
// writes, old and new, against the sealed periods inside that transaction. New leave, trips,
// vacation and rest are also tested there against the person's stored spans of those kinds
// (Overlap), under a writer lock, so that of two overlapping saves at once one is refused. An
// update or modify of those kinds tests its new span the same way, its own record left out, and
// a rest record's new amount against the person's overtime balance without it (Balance).
class BusinessStore {
public:
    explicit BusinessStore(platform::Connection& conn) : m_conn(conn) {}

    // One record per person. Vacation and rest skip (and list) persons whose amount is 0 or
    // empty; leave and trips are written whatever their amount. Vacation records get
    // iRecordID = their key.
    WriteResult insert(const std::vector<OvertimeRecord>& records);
    WriteResult insert(const std::vector<LeaveRecord>& records);
    WriteResult insert(const std::vector<ErrandRecord>& records);
    WriteResult insert(const std::vector<VacRecord>& records);
    WriteResult insert(const std::vector<RestRecord>& records);
    WriteResult insert(const std::vector<QuotaRecord>& records);

    // By key; a key that matches no row fails with NotFound.
    WriteResult update(const QString& key, const OvertimeRecord& record);
    WriteResult update(const QString& key, const LeaveRecord& record);
    WriteResult update(const QString& key, const ErrandRecord& record);
    WriteResult update(const QString& key, const VacRecord& record);
    WriteResult update(const QString& key, const RestRecord& record);
    WriteResult update(const QString& key, const QuotaRecord& record);

    // The modify of a record by key: writes what the entry dialogs may change and keeps the rest
    // as stored: the person and department, bLastFlag; an overtime's compute type (which must be
    // the stored one), its computed hours where its type computes them, consumed time and card
    // times, and the columns its type does not use; a quota's used time. NotFound when the key
    // matches no row.
    WriteResult modify(const QString& key, const OvertimeRecord& record);
    WriteResult modify(const QString& key, const LeaveRecord& record);
    WriteResult modify(const QString& key, const ErrandRecord& record);
    WriteResult modify(const QString& key, const VacRecord& record);
    WriteResult modify(const QString& key, const RestRecord& record);
    WriteResult modify(const QString& key, const QuotaRecord& record);

    // Deletes the records of one kind by key, all or none. Deleting overtime returns the
    // swipes it consumed (releaseConsumedSwipes) in the same transaction.
    WriteResult remove(BusinessKind kind, const QStringList& keys);

    static QString tableName(BusinessKind kind);
    static QString keyColumn(BusinessKind kind);

private:
    WriteResult insertSpans(BusinessKind kind, const std::vector<const SpanRecord*>& records);
    WriteResult updateSpan(BusinessKind kind, const QString& key, const SpanRecord& record, bool modify = false);
    platform::Connection& m_conn;
};

} // namespace korva::business
