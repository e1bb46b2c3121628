#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>

namespace testsupport {

// The longest time the event loop went without coming round while it lives,
// seen by a timer that ticks every tickMs.
class EventLoopGaps
{
public:
    explicit EventLoopGaps(int tickMs = 20)
    {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = qMax(m_longest, m_clock.restart()); });
        m_timer.start(tickMs);
    }
    qint64 longestMs() const { return qMax(m_longest, m_clock.elapsed()); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_longest = 0;
};

} // namespace testsupport
