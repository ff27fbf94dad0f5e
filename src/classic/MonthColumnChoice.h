#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::classic {

// The operator's personal month columns (hr_tm_columnset): which displayable month items show.
struct MonthColumn {
    QString code;
    QString caption;
    bool chosen = false;
};

struct MonthColumnList {
    bool ok = false;
    QString message; // for the clerk when the list could not be made
    std::vector<MonthColumn> columns;
};

// The displayable month items in their order, less the four fixed columns, ticked by the
// operator's stored set; every item ticked when nothing is stored. Nothing is written.
MonthColumnList LoadMonthColumns(platform::Connection& conn, const QString& userId);

struct MonthColumnSave {
    bool ok = false;
    QString message;
};

// Replaces the operator's set with the chosen item codes, all or nothing; none chosen is refused.
MonthColumnSave SaveMonthColumns(platform::Connection& conn, const QString& userId, const QStringList& codes);

} // namespace korva::classic
