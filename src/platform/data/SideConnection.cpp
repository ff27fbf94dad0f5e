/*
 * Runs queued functions one by one on a worker thread that owns its database connection. run()
 * queues a job and returns its future; loop() takes jobs in order and settles each promise. The
 * queue and the stop flag are shared under m_mutex.
 */
#include "platform/data/SideConnection.h"
#include "platform/data/Connection.h"
#include <exception>

namespace korva::platform {

SideConnection::SideConnection(QString connectionString)
    : m_connectionString(std::move(connectionString)), m_thread([this] { loop(); }) {}

SideConnection::~SideConnection() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

std::future<bool> SideConnection::run(std::function<void(Connection&)> fn) {
    Job job{std::move(fn), {}};
    // Taken before the job moves into the queue, since the worker may finish it at once.
    std::future<bool> out = job.done.get_future();
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return out;
}

void SideConnection::loop() {
    // Made, used and closed on this thread only, as the drivers require.
    Connection conn;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            // Stop ends the loop only once the queue is empty, so jobs queued before destruction
            // still run.
            if (m_jobs.empty())
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // A failed open answers this job alone; the next one tries again.
        if (!conn.isOpen() && !conn.open(m_connectionString)) {
            job.done.set_value(false);
            continue;
        }
        try {
            if (job.fn)
                job.fn(conn);
            job.done.set_value(true);
        } catch (...) {
            conn.close();
            job.done.set_exception(std::current_exception());
        }
    }
    conn.close();
}

} // namespace korva::platform
