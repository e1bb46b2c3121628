/*
 * Gathers extraction reports under a mutex on the worker thread and hands them to the GUI thread
 * in batches. addFile and addProgress both go through append, which emits waiting only when the
 * queue was empty. take swaps the whole queue out under the lock.
 */
#include "extractionreports.h"

#include <QMutexLocker>

void ExtractionReports::addFile(const QString& path)
{
    Report report;
    report.file = path;
    append(report);
}

void ExtractionReports::addProgress(qint64 done, qint64 total)
{
    {
        QMutexLocker lock(&m_mutex);
        // Consecutive progress reports merge in place: progress(1,10) then progress(2,10) leave
        // one report of 2/10, while progress, file, progress stay three reports.
        if (!m_reports.isEmpty() && m_reports.constLast().isProgress) {
            m_reports.last().done = done;
            m_reports.last().total = total;
            return;
        }
    }
    // The locked scope has ended, so append can take the same non-recursive mutex again.
    Report report;
    report.done = done;
    report.total = total;
    report.isProgress = true;
    append(report);
}

QVector<ExtractionReports::Report> ExtractionReports::take()
{
    QMutexLocker lock(&m_mutex);
    QVector<Report> taken;
    // The swap empties m_reports, so the next append sees it empty and emits waiting again.
    taken.swap(m_reports);
    return taken;
}

void ExtractionReports::append(const Report& report)
{
    bool first = false;
    {
        QMutexLocker lock(&m_mutex);
        first = m_reports.isEmpty();
        m_reports.append(report);
    }
    // Outside the lock: the receiver may take at once.
    if (first) {
        emit waiting();
    }
}
