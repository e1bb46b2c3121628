#pragma once

#include <QEventLoop>

namespace utilities {

// A pause that keeps the calling thread's events flowing.
class EventTimer : public QEventLoop
{
    Q_OBJECT

public:
    EventTimer();

    // Runs the loop for the given time; 0 when the timer ended it.
    // A negative interval cannot start a timer, so it returns at once.
    int wait(int milliseconds);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int m_timerId = 0;
};

} // namespace utilities
