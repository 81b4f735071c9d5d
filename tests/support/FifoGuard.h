// A named pipe in a test's folder that can never hang the test: when the program under
// test opens it for reading and waits for a writer, the guard's own thread becomes that
// writer after a while (and closes at once), so the read ends and the test goes on to
// fail on what it checks. WasOpened() tells whether anyone ever opened the pipe.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::test {

class FifoGuard
{
public:
    explicit FifoGuard(const QString& path, std::chrono::seconds patience = std::chrono::seconds(10))
        : m_path(path.toLocal8Bit())
    {
        m_made = ::mkfifo(m_path.constData(), 0644) == 0;
        m_thread = std::thread([this, patience] {
            std::unique_lock lock(m_mutex);
            if (m_done.wait_for(lock, patience, [this] { return m_released; }))
                return;
            wakeReader();
        });
    }
    ~FifoGuard()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_done.notify_all();
        m_thread.join();
        wakeReader();  // a reader still holding the pipe is found now
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    bool Made() const { return m_made; }
    // A reader had the pipe open (or waited on it) when the guard looked: after its
    // patience ran out, and at its end.
    bool WasOpened() const { return m_opened; }

private:
    // Opening for writing without waiting succeeds only while a reader has the pipe open.
    bool wakeReader()
    {
        const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        m_opened = true;
        return true;
    }

    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_opened{false};
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_released = false;
    std::thread m_thread;
};

}  // namespace bw::test
