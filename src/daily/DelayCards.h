#pragma once
#include "platform/data/Recordset.h"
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
// person, duty date, swipe and card, the codes and cards as the database orders them. Two reads
// in all (plus the shift classes and the order of the codes). Throws DbError.
std::vector<DelayCard> FindDelayCards(platform::Connection& conn, const QString& personTable,
                                      const QDate& from, const QDate& end);

// The late departures of the last load, kept for the list to page through: the list is read
// once per load and its pages come from here.
class DelayCardList {
public:
    // Replaces the rows with a new load; the number of rows. Throws DbError (the rows are then
    // as before).
    int load(platform::Connection& conn, const QString& personTable, const QDate& from, const QDate& end);
    int count() const { return static_cast<int>(m_rows.size()); }
    const std::vector<DelayCard>& rows() const { return m_rows; }
    // The rows [offset, offset + count) as records DelayCells reads.
    platform::Recordset page(int offset, int count) const;

private:
    std::vector<DelayCard> m_rows;
};

// Columns of the late-departure list.
enum DelayColumn { DlCode = 0, DlName, DlDept, DlCard, DlSwipe, DlDuty, DlDutyDate, DelayColumnCount };
const QStringList& DelayCaptions();
// The seven cells of a record of DelayCardList::page().
QStringList DelayCells(const QVariantList& record);

} // namespace korva::daily
