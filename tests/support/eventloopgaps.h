#pragma once

#include <time.h>

#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>

namespace testsupport {

// The longest time the event loop went without coming round while it lives,
// seen by a timer that ticks every tickMs: as the clock on the wall counts
// it, and as the processor time its thread spent meanwhile.
class EventLoopGaps
{
public:
    explicit EventLoopGaps(int tickMs = 20)
    {
        m_clock.start();
        m_cpu = threadCpuMs();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = qMax(m_longest, m_clock.restart());
            const qint64 cpu = threadCpuMs();
            m_longestCpu = qMax(m_longestCpu, cpu - m_cpu);
            m_cpu = cpu;
        });
        m_timer.start(tickMs);
    }
    qint64 longestMs() const { return qMax(m_longest, m_clock.elapsed()); }
    qint64 longestCpuMs() const { return qMax(m_longestCpu, threadCpuMs() - m_cpu); }

    // The processor time the calling thread has spent.
    static qint64 threadCpuMs()
    {
        timespec now = {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_longest = 0;
    qint64 m_cpu = 0;
    qint64 m_longestCpu = 0;
};

} // namespace testsupport
