#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "eventloopgaps.h"

// The longest time the window's thread went without coming round to its
// event loop while a case ran, as the benchmarks of the window's holds
// measure it.
struct Stall
{
    qint64 ms = -1;
    // The processor time the window's thread spent in it.
    qint64 cpuMs = -1;
    QString outcome;
};

// The outcome of a case whose process died.
inline const QString kDied = QStringLiteral("died");

// Runs what until it calls done (at most limitMs), and measures the longest
// time the event loop went without coming round meanwhile, looking every
// tickMs.
inline Stall measureStall(int tickMs, int limitMs,
                          const std::function<void(std::function<void(const QString&)>)>& what)
{
    Stall stall;
    bool ended = false;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    {
        const testsupport::EventLoopGaps gaps(tickMs);
        what([&](const QString& outcome) {
            if (!ended) {
                ended = true;
                stall.outcome = outcome;
                loop.quit();
            }
        });
        if (!ended) {
            limit.start(limitMs);
            loop.exec();
        }
        stall.ms = gaps.longestMs();
        stall.cpuMs = gaps.longestCpuMs();
    }
    if (!ended) {
        stall.outcome = QStringLiteral("stuck");
    }
    // What the case left behind goes before the next begins.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return stall;
}

// Keeps the least of the stalls it is given, which the machine's other work
// drew out least, with the outcome of the last; a run that died tells so.
inline void keepLeast(Stall& best, const Stall& stall)
{
    if (stall.ms >= 0 && (best.ms < 0 || stall.ms < best.ms)) {
        best.ms = stall.ms;
    }
    if (stall.cpuMs >= 0 && (best.cpuMs < 0 || stall.cpuMs < best.cpuMs)) {
        best.cpuMs = stall.cpuMs;
    }
    if (best.outcome != kDied) {
        best.outcome = stall.outcome;
    }
}

inline QString cell(const Stall& stall)
{
    if (stall.ms < 0) {
        return stall.outcome.isEmpty() ? QStringLiteral("-") : stall.outcome;
    }
    return QStringLiteral("%1 ms (%2 ms) %3").arg(stall.ms).arg(stall.cpuMs).arg(stall.outcome);
}

// One stall against another, as a factor.
inline QString ratio(const Stall& one, const Stall& other)
{
    if (one.ms < 0 || other.ms < 0) {
        return QStringLiteral("-");
    }
    return QString::number(double(one.ms) / double(std::max<qint64>(other.ms, 1)), 'f', 2);
}

// Runs one case and keeps the least of its stalls, unless only names
// another case (one case alone, to look at it with a profiler).
inline void runCase(const QString& only, const char* name, Stall& best,
                    const std::function<Stall()>& one)
{
    if (only.isEmpty() || only == QLatin1String(name)) {
        keepLeast(best, one());
    }
}

// The numbers of a list such as "1000,3000".
inline std::vector<int> numbersIn(const QString& list)
{
    std::vector<int> numbers;
    for (const QString& number : list.split(QLatin1Char(','))) {
        numbers.push_back(number.toInt());
    }
    return numbers;
}
