#pragma once
#include "timeclock/SwipeImporter.h"
#include <QDate>
#include <QStringView>
#include <memory>

namespace korva::platform {
class Connection;
}

// What the file import and the device download share: the swipes of one source checked against
// the one card map and the sealed end, merged, and written in one transaction without the
// (card, person, minute) triples stored already; rejected swipes go to the card error log.
namespace korva::timeclock {

class SwipeIntake {
public:
    // The counters and outcome go into result as the import reports them.
    SwipeIntake(korva::platform::Connection& conn, ImportResult& result);
    ~SwipeIntake();
    SwipeIntake(const SwipeIntake&) = delete;
    SwipeIntake& operator=(const SwipeIntake&) = delete;

    // Reads the card map, the sealed end, the swipe distance and the server time (serverTime
    // when valid). False with the outcome set (no attendance person, a failed read).
    bool prepare(const QDateTime& serverTime);
    // The day's error log in folder (empty: none).
    void openLog(const QString& folder);

    // One swipe: line is its text for the log. A card no attendance person holds and a time in a
    // sealed period are rejected and logged.
    void add(QStringView card, qint32 minute, QStringView line);
    // The same with the line made only when the swipe is rejected.
    void add(QStringView card, qint32 minute, const std::function<QString()>& line);
    // True when an attendance person holds the card.
    bool known(QStringView card);
    void rejectBadTime(QStringView line);
    void rejectOther(QStringView line);
    qint64 pending() const;

    // Writes the kept swipes in one transaction; false with the outcome Failed and nothing
    // written. progress gets 60..69 while the swipes stored in the span are read, then 70..100.
    bool write(const std::function<void(int)>& progress = {}, const std::function<void()>& locked = {});
    // The log's closing line and close; after write.
    void finishLog();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace korva::timeclock
