#pragma once
#include "host/PagedQuery.h"
#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::daily {

// One late departure: a person's last valid swipe of a card between the overtime begin of the
// day's shift class and the end of the class's swipe window.
struct DelayCard {
    QString person, name, dept, cardNo;
    QDateTime swipe;
    QString dutyName, dutyCode;
    QDate dutyDate;
};

// The late departures of the persons of a work table whose duty date lies in [from, end]: days
// whose shift class counts late departure as overtime, the window placed by the shift model
// (both ends included), swipes flagged 8 (already overtime) or 9 (voided) left out, the latest
// swipe per person-day and card. Persons without a department row are left out. Ordered by
// person, duty date, swipe and card. Two reads in all (plus the shift classes). Throws DbError.
std::vector<DelayCard> FindDelayCards(platform::Connection& conn, const QString& personTable,
                                      const QDate& from, const QDate& end);

// A connection-private work table of late departures that the paged list reads. The table is
// made on first use and emptied by every load; it is dropped with the object.
class DelayCardTable {
public:
    explicit DelayCardTable(platform::Connection& conn) : m_conn(conn) {}
    ~DelayCardTable();
    DelayCardTable(const DelayCardTable&) = delete;
    DelayCardTable& operator=(const DelayCardTable&) = delete;

    // Replaces the rows with a new load; the number of rows. Throws DbError (the table is then
    // as before).
    int load(const QString& personTable, const QDate& from, const QDate& end);
    int write(const std::vector<DelayCard>& rows);
    QString name() const { return m_name; }
    // The list's query over the table (empty before the first load).
    host::PageQuery query() const;

private:
    void ensure();
    platform::Connection& m_conn;
    QString m_name;
};

// Columns of the late-departure list.
enum DelayColumn { DlCode = 0, DlName, DlDept, DlCard, DlSwipe, DlDuty, DlDutyDate, DelayColumnCount };
const QStringList& DelayCaptions();
// The seven cells of a record of DelayCardTable::query().
QStringList DelayCells(const QVariantList& record);

} // namespace korva::daily
