#pragma once
#include "timeclock/SwipeImporter.h"
#include <QDateTime>
#include <QStringView>
#include <functional>
#include <memory>

namespace korva::platform {
class Connection;
}

// The classic edition's intake of a swipe file: no error log, no merge by swipe distance, no
// hand swipe replaced. A line whose card no attendance person holds, whose time cannot be read
// or lies in a sealed period yields no swipe; a swipe of the same card and time stored already,
// whatever its person, is not written again.
namespace korva::timeclock {

class ClassicSwipeIntake {
public:
    ClassicSwipeIntake(korva::platform::Connection& conn, ImportResult& result);
    ~ClassicSwipeIntake();
    ClassicSwipeIntake(const ClassicSwipeIntake&) = delete;
    ClassicSwipeIntake& operator=(const ClassicSwipeIntake&) = delete;

    // scope narrows the test for attendance persons (a condition on hr_hi_person with its values).
    bool prepare(const QDateTime& serverTime, const QString& scope, const QVariantList& scopeParams);
    void add(QStringView card, qint32 minute);
    bool known(QStringView card) const;
    void rejectBadTime() { ++m_result.badTime; }
    void rejectOther() { ++m_result.otherError; }
    // One transaction; false with the outcome Failed and nothing written.
    bool write(const std::function<void(int)>& progress, const std::function<void()>& locked);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    ImportResult& m_result;
};

} // namespace korva::timeclock
