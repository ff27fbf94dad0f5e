#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Rest-day types (hr_tm_RestType) and their rest days (hr_tm_RestDay), below the rest-day screen.
// Every operation shows its own messages through host::ShowInfo / host::ShowMsg and reports
// the outcome; the screen only moves its controls.
namespace korva::calendar {

// Modes of the type commands (IntOpt of the rest-day screen).
enum RestTypeMode { RestTypeBrowse = 0, RestTypeAdding = 1, RestTypeModifying = 2, RestTypeDeleting = 3 };

// The default type: source of the copy way, never its target, never deleted.
QString DefaultRestTypeCode(); // "00"
// Code of a tree key: "r" followed by the code.
QString RestTypeCodeFromKey(const QString& key);

struct RestType {
    QString code;
    QString name;
};
// The types ordered by code, so '00' comes first; nullopt after the tree message.
std::optional<QList<RestType>> LoadRestTypes();
// How many types there are; nullopt when they cannot be counted (no message).
std::optional<int> CountRestTypes();

// The weekday list, Saturday first: "星期六", "星期日", "星期一" ... "星期五".
QStringList WeekListTexts();
// Position of a date's weekday in that list (Saturday 0 .. Friday 6).
int WeekListPosition(const QDate& date);

// The three ways of adding; each is one transaction that replaces what it covers, so a failure
// leaves the type as it was. True when stored.
// By weekday: every date of from..to on a ticked list position; those dates are replaced.
bool AddRestDaysByWeek(const QString& code, const QString& name, const QList<int>& tickedPositions,
                       const QDate& from, const QDate& to);
// By range: every date of from..to, named; the type's rest days in the range are replaced.
bool AddRestDaysByRange(const QString& code, const QString& name, const QDate& from, const QDate& to);
// By copy: the type's rest days in the range become those of '00', with their names.
bool AddRestDaysFromDefault(const QString& code, const QDate& from, const QDate& to);

struct RestDayRow {
    QDate date;
    QString name;
};
// Rest days of the type of a tree key, bounded by "YYYY/MM/DD" texts (empty: no bound), in date
// order; nullopt after the listing message.
std::optional<QList<RestDayRow>> ShowRestDays(const QString& key, const QString& fromText,
                                              const QString& toText);

// Asks, then deletes those dates of the type in one transaction. True when deleted.
bool DeleteRestDays(const QString& code, const QList<QDate>& dates);
// Asks, then deletes the type and its rest days in one transaction; refused for '00' and for a
// type a rule or a class team names. True when deleted.
bool DeleteRestType(const QString& code);

// The OK of the type dialog (mode 1 add, 2 modify the name).
enum class RestTypeField { None, Code, Name };
struct RestTypeSave {
    bool saved = false;
    RestTypeField focus = RestTypeField::None; // where the dialog puts the focus after a refusal
};
RestTypeSave SaveRestType(int mode, const QString& codeText, const QString& nameText);

} // namespace korva::calendar
