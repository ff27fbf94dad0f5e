#pragma once
#include <QDate>

namespace korva::classic {

// The accounting calendar of a business year: its twelve periods are the calendar months.
class clsAccCalendar {
public:
    explicit clsAccCalendar(int year) : m_year(year) {}
    // First (selector 0) or last (1) day of the period index 0 to 11; invalid outside.
    QDate PeriodDate(int index, int selector) const;

private:
    int m_year;
};

} // namespace korva::classic
