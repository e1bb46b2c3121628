#include "eventtimer.h"

#include <QTimerEvent>

namespace utilities {

EventTimer::EventTimer()
    : QEventLoop(nullptr)
{
}

int EventTimer::wait(int milliseconds)
{
    if (milliseconds < 0) {
        return 0;
    }
    // A coarse timer may fire up to 5% early; a pause must last its full time.
    m_timerId = startTimer(milliseconds, Qt::PreciseTimer);
    if (m_timerId == 0) {
        return 0;
    }
    return exec();
}

void EventTimer::timerEvent(QTimerEvent* event)
{
    if (m_timerId != 0 && event->timerId() == m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
        exit(0);
    }
}

} // namespace utilities
