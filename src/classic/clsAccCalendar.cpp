#include "clsAccCalendar.h"

namespace korva::classic {

QDate clsAccCalendar::PeriodDate(int index, int selector) const {
    if (index < 0 || index > 11)
        return {};
    const QDate first(m_year, index + 1, 1);
    return selector == 0 ? first : first.addMonths(1).addDays(-1);
}

} // namespace korva::classic
