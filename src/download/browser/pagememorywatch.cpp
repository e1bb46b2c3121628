#include "pagememorywatch.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QWebSettings>

namespace {

const int kSampleMs = 250;
// After a job has let its pages go: by the first sample they are deleted and
// the engine is asked to give back what they held; the rest let the memory
// settle before any job is judged again.
const int kSettlingSamples = 4;

} // namespace

PageMemoryWatch& PageMemoryWatch::instance()
{
    static QPointer<PageMemoryWatch> watch;
    if (watch.isNull()) {
        watch = new PageMemoryWatch;
    }
    return *watch;
}

PageMemoryWatch::PageMemoryWatch()
    : QObject(QCoreApplication::instance())
{
    m_sampler.setInterval(kSampleMs);
    connect(&m_sampler, &QTimer::timeout, this, &PageMemoryWatch::sample);
}

void PageMemoryWatch::watch(QObject* job, std::function<bool()> pagesRun,
                            std::function<void(qint64)> overBound)
{
    forget(job);
    m_jobs.append({job, residentBytes(), std::move(pagesRun), std::move(overBound)});
    if (!m_sampler.isActive()) {
        m_sampler.start();
    }
}

void PageMemoryWatch::forget(QObject* job)
{
    for (int i = m_jobs.size() - 1; i >= 0; --i) {
        if (m_jobs.at(i).owner == job || m_jobs.at(i).owner.isNull()) {
            m_jobs.removeAt(i);
        }
    }
    if (m_jobs.isEmpty() && m_settling == 0) {
        m_sampler.stop();
    }
}

qint64 PageMemoryWatch::residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // Sizes in pages: the whole program, then what of it is resident.
    bool ok = false;
    const qint64 pages = statm.readLine(256).split(' ').value(1).toLongLong(&ok);
    return ok ? pages * sysconf(_SC_PAGESIZE) : -1;
}

void PageMemoryWatch::sample()
{
    if (m_settling > 0) {
        if (m_settling-- == kSettlingSamples) {
            QWebSettings::clearMemoryCaches();
        }
        return;
    }
    // Drops the jobs that have gone, and stops when none is left.
    forget(nullptr);
    const qint64 resident = residentBytes();
    if (resident < 0) {
        return;
    }
    emit sampled();
    QList<int> running;
    bool over = false;
    for (int i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs.at(i).pagesRun()) {
            running.append(i);
            over = over || resident - m_jobs.at(i).start > m_bound;
        }
    }
    if (!over) {
        return;
    }
    // What the program took on while a job was the last to have begun is
    // laid to that job; a tie goes to the later one.
    int blamed = -1;
    qint64 largest = 0;
    for (int k = 0; k < running.size(); ++k) {
        const qint64 until = k + 1 < running.size() ? m_jobs.at(running.at(k + 1)).start : resident;
        const qint64 share = until - m_jobs.at(running.at(k)).start;
        if (blamed < 0 || share >= largest) {
            blamed = running.at(k);
            largest = share;
        }
    }
    const Job job = m_jobs.takeAt(blamed);
    m_settling = kSettlingSamples;
    job.overBound(resident - job.start);
}
