// Work handed to a device's own thread: the thread owns all the device's state,
// so control requests run there, and an eventfd wakes its poll loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

class DevsimTasks {
public:
    ~DevsimTasks() { Close(); }

    bool Open()
    {
        m_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return m_fd >= 0;
    }
    void Close()
    {
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    // The descriptor the device thread polls for POLLIN.
    int Fd() const { return m_fd; }

    void Wake()
    {
        const uint64_t one = 1;
        (void)!write(m_fd, &one, sizeof one);
    }

    // Runs task on the device thread and returns its answer (called from any
    // other thread).
    std::string Call(std::function<std::string()> task)
    {
        std::string reply;
        bool done = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back([&, task] {
                reply = task();
                std::lock_guard<std::mutex> inner(m_mutex);
                done = true;
                m_done.notify_all();
            });
        }
        Wake();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [&] { return done; });
        return reply;
    }

    // On the device thread once Fd() is readable: clears the wake-up and runs
    // what was handed over.
    void RunPending()
    {
        uint64_t v;
        (void)!read(m_fd, &v, sizeof v);
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            tasks.swap(m_tasks);
        }
        for (auto& t : tasks) {
            t();
        }
    }

private:
    int m_fd = -1;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_tasks;
};
