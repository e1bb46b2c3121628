#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtGlobal>

// Holds the pages of the scripted browser to a bound on the memory they
// take. While a job is watched its pages may run; the program's resident
// memory is read every few hundred milliseconds, and once it stands more
// than the bound above what it was when a job with running pages began, one
// such job is told to let them go. The memory is one figure for the whole
// program, so it is laid to the jobs by when it came: what came while a
// job was the last to have begun is that job's, and the job with the most
// is the one (the later one where two have as much). A job without running
// pages is taken for none. Once a job has let its pages go the engine gives
// the memory back, and the others are judged again. GUI thread only.
class PageMemoryWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kDefaultBound = qint64(1024) * 1024 * 1024;

    static PageMemoryWatch& instance();

    qint64 bound() const { return m_bound; }
    // Tests lower it.
    void setBound(qint64 bytes) { m_bound = bytes; }

    // From now on job's memory is what the program holds beyond what it
    // holds now. pagesRun tells whether the job has pages; overBound is
    // called once, with that memory in bytes, when they are to go, and ends
    // the watch. A job that is watched again starts anew.
    void watch(QObject* job, std::function<bool()> pagesRun, std::function<void(qint64)> overBound);
    void forget(QObject* job);

    // The program's resident memory in bytes; -1 where the system does not
    // tell.
    static qint64 residentBytes();

signals:
    // The watch has looked at the memory of the jobs it watches.
    void sampled();

private:
    struct Job
    {
        QPointer<QObject> owner;
        qint64 start;
        std::function<bool()> pagesRun;
        std::function<void(qint64)> overBound;
    };

    PageMemoryWatch();
    void sample();

    // In the order they began.
    QList<Job> m_jobs;
    QTimer m_sampler;
    qint64 m_bound = kDefaultBound;
    // Samples left before the jobs are judged again, once a job has let its
    // pages go.
    int m_settling = 0;
};
