#pragma once
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace korva::platform {

class Connection;

// A second connection of an account with a thread of its own, for reads that run beside the
// session's connection. Kept open between them: opening a connection (a server process, its
// cold caches) cost a list as much as a third of its reads. Jobs run one after another.
class SideConnection {
public:
    explicit SideConnection(QString connectionString);
    // Waits for the jobs queued, then closes the connection.
    ~SideConnection();
    SideConnection(const SideConnection&) = delete;
    SideConnection& operator=(const SideConnection&) = delete;

    // Runs fn on the connection (opened first when it is not open; an empty fn only opens it).
    // The future gives false when the connection could not be opened and fn did not run, and
    // throws what fn threw (the connection is then closed, for the next job to open afresh).
    std::future<bool> run(std::function<void(Connection&)> fn);

private:
    struct Job {
        std::function<void(Connection&)> fn;
        std::promise<bool> done;
    };
    void loop();

    const QString m_connectionString;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    std::thread m_thread; // last: started once the rest is made
};

} // namespace korva::platform
