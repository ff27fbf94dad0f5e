#pragma once
#include "platform/data/ColumnLimits.h"
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::procedures {

// A total too large for the item it feeds: a day item (a person's overtime hours of one day) or
// a month item (what the month aggregation adds up over an attendance period).
struct FeedOverflow {
    QString person;
    QDate day;            // a day item's day
    QString year, period; // a month item's attendance period
    QString item;         // as the dictionary spells it
    QString itemName;     // as the lists show it
    double total = 0;
    int decimals = 0;
    bool found() const { return !item.isEmpty(); }
    // The refusal of the entry that makes it: "人员 P001：2026-03-02的加班01时间合计将为1099.8900，
    // 超出了该字段的范围！"
    QString text() const;
};

// The totals a write of a clerk's values feeds, read before the write and again after it, both
// inside its transaction: the day items its overtime hours add up to on their day, and the month
// items that the attendance period holding each touched day adds up (the month table's sums and
// the correspondences). Every entry point projects one total per month item, the same way: the
// day rows of the period as the Count will leave them, a day with overtime hours of a type that
// sums into a column holding at least those hours (the Count feeds them in; a value already
// larger stays, as it does where no Count runs), and every overtime hour of the period where the
// month adds those up. A total that does not fit its item once written is refused, unless it was
// already out of range and the write made it smaller (a correction of a stored value). Days
// outside every attendance period have no month total. The reads go by the touched persons'
// codes and the period's dates through the person-and-date indexes: an entry costs with those
// persons' rows, never with the account's.
class FeedTotals {
public:
    // The day result fields a save or a batch replace writes.
    static FeedTotals dayFields(platform::Connection& conn, const QStringList& fields);
    // Overtime records' hours, types or days.
    static FeedTotals overtime(platform::Connection& conn);
    ~FeedTotals();
    FeedTotals(FeedTotals&&) noexcept;
    FeedTotals(const FeedTotals&) = delete;
    FeedTotals& operator=(const FeedTotals&) = delete;
    FeedTotals& operator=(FeedTotals&&) = delete;

    // A person-day the write touches (after it: where its values land). Before readBefore.
    void touch(const QString& person, const QDate& day);
    // Throw DbError.
    void readBefore();
    FeedOverflow readAfter();

    // Shown each statement of the reads with its values before it runs (a test reads their plans);
    // none by default. Returns the one it replaces.
    using StatementTap = std::function<void(const QString& sql, const QVariantList& params)>;
    static StatementTap setStatementTap(StatementTap tap);

private:
    struct Check {
        QString item, name;
        bool month = false;
        platform::ItemLimits limits;
    };
    // A day column added up into a month item (a group of feeds into one item adds up their sums).
    struct Sum {
        int column = -1; // into m_columns; -1: every overtime hour
        QString dutyType;
        int check = 0;
    };
    struct Total {
        QString person, year, period;
        QDate day;
        int check = 0;
        double value = 0;
    };
    // The touched persons of one attendance period (year empty: one day outside every period,
    // which has day totals only).
    struct Window {
        QString year, period;
        QDate begin, end;
        QStringList persons;
        QDate from, to;     // a period's first and last touched day
        bool whole = false; // those are its first and last
    };
    explicit FeedTotals(platform::Connection& conn);
    void addMonthChecks(const QSet<QString>& dayColumns, bool overtimeHours);
    int checkOf(const QString& item, const QString& name, bool month, int type, int length, int decimals);
    int columnOf(const QString& dayColumn);
    void buildWindows();
    QHash<QString, Total> read(const std::vector<Window>& windows);

    platform::Connection* m_conn;
    std::vector<Check> m_checks;
    // The month items' sums: the procedure's into one item together, each correspondence alone;
    // each group has a check of its own.
    std::vector<std::vector<Sum>> m_groups;
    QStringList m_columns;                 // the day columns the groups add up
    std::vector<char> m_fed;               // per column: an overtime type sums into it
    bool m_duty = false;                   // some sum is a duty type's
    QHash<QString, QString> m_dutyTypeOf;  // shift -> its duty type
    QHash<QString, int> m_dayChecks;       // overtime: day column (lower case) -> its check
    QHash<QString, QString> m_typeColumns; // overtime type -> the day column it sums into
    QSet<QPair<QString, QDate>> m_touched;
    std::vector<Window> m_periods; // those holding a touched day
    std::vector<Window> m_days;    // per period its touched span and persons
    bool m_windowed = false;
    QHash<QString, Total> m_before;
    bool m_overtime = false; // the write changes overtime records only
    // Overtime: the day rows' stored sums of each read (window and chunk), person, duty type.
    QHash<QString, QHash<QString, QHash<QString, std::vector<double>>>> m_storedSums;
    // Overtime: a day's duty type and fed columns as stored, by person and day, as read before the
    // write (the write changes no day row).
    struct StoredDay {
        QString dutyType;
        std::vector<double> stored;
    };
    QHash<QString, StoredDay> m_storedDays;
    bool m_readBefore = false;
};

} // namespace korva::procedures
