#pragma once
#include "platform/data/Connection.h"
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace korva::test {

// A clerk at another desk: on a connection of its own, runs its work in a transaction and holds
// it open a moment before committing, so a routine started meanwhile passes any check it
// makes before its own transaction and meets the commit between that check and its write.
// The constructor returns once the work ran; the destructor waits for the commit.
class OtherClerk {
public:
    OtherClerk(const QString& connectionString, std::function<void(platform::Connection&)> work,
               int holdMs = 300) {
        std::promise<bool> ran;
        std::future<bool> ranFuture = ran.get_future();
        m_thread = std::thread(
            [ran = std::move(ran), cs = connectionString, work = std::move(work), holdMs, this]() mutable {
                platform::Connection c;
                bool ok = c.open(cs) && c.beginTransaction();
                try {
                    if (ok)
                        work(c);
                } catch (...) {
                    ok = false;
                }
                ran.set_value(ok);
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                m_committed = ok && c.commit();
            });
        m_ran = ranFuture.get();
    }
    ~OtherClerk() { finish(); }
    OtherClerk(const OtherClerk&) = delete;
    OtherClerk& operator=(const OtherClerk&) = delete;

    // The work ran (uncommitted yet).
    bool ran() const { return m_ran; }
    // Waits for the commit; whether it went through.
    bool finish() {
        if (m_thread.joinable())
            m_thread.join();
        return m_committed;
    }

private:
    std::thread m_thread;
    bool m_ran = false;
    bool m_committed = false;
};

} // namespace korva::test
