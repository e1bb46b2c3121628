#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include <sched.h>

namespace testsupport {

// A busy machine, as the calling thread sees it: the thread shares one
// processor with `spinners` threads that compute without end, so it gets
// 1 / (spinners + 1) of it. The processor is the first one the thread may
// use; the other threads of the process keep theirs. Undone when it goes.
class SharedCore
{
public:
    explicit SharedCore(int spinners)
    {
        m_pinned = sched_getaffinity(0, sizeof m_before, &m_before) == 0;
        if (!m_pinned) {
            return;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        m_pinned = sched_setaffinity(0, sizeof one, &one) == 0;
        for (int i = 0; m_pinned && i < spinners; ++i) {
            m_spinners.emplace_back([this, one] {
                sched_setaffinity(0, sizeof one, &one);
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
        }
    }

    ~SharedCore()
    {
        m_stop = true;
        for (std::thread& spinner : m_spinners) {
            spinner.join();
        }
        if (m_pinned) {
            sched_setaffinity(0, sizeof m_before, &m_before);
        }
    }

    // False where the system refused to pin the thread.
    bool shares() const { return m_pinned; }

    SharedCore(const SharedCore&) = delete;
    SharedCore& operator=(const SharedCore&) = delete;

private:
    cpu_set_t m_before;
    bool m_pinned = false;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_spinners;
};

} // namespace testsupport
