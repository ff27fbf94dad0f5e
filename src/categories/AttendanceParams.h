#pragma once
#include <QString>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::categories {

// The attendance settings of the parameters dialog: which leave, vacation and business-trip
// types (and overtime taken as rest) count as attendance, and the overtime swipe window.
struct AttendanceFlag {
    QString table; // "hr_tm_leavetype", "hr_tm_vactype", "hr_tm_errandtype"
    QString code;
    QString name;
    bool counts = false;
};

struct AttendanceParams {
    std::vector<AttendanceFlag> leave, vacation, errand;
    bool restRow = false;    // hr_tm_paras has its row 0
    bool restCounts = false; // overtime taken as rest counts as attendance
    int beginCardAhead = 30;
    int endCardForward = 30;
};

// Throws DbError.
AttendanceParams LoadAttendanceParams(korva::platform::Connection& c);

// The message refusing the two minute boxes, empty when they form an acceptable window;
// begin and end receive the whole minutes.
QString CheckCardOffsets(const QString& beginText, const QString& endText, int* begin = nullptr, int* end = nullptr);

// Writes every flag, the rest flag (row 0 made when missing) and the window (its row made
// when missing) in one transaction; false leaves everything as it was.
bool SaveAttendanceParams(korva::platform::Connection& c, const AttendanceParams& p);

} // namespace korva::categories
