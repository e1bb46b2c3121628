#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

// The extraction thread's reports of extracted files and progress, gathered
// on its worker thread and taken by the task on the GUI thread in batches.
// An archive of many small files reports faster than the window could handle
// one event per report: the worker only appends here, and tells the task
// once (waiting) when reports wait after it last took them.
class ExtractionReports : public QObject
{
    Q_OBJECT

public:
    struct Report
    {
        QString file; // empty for a progress report
        qint64 done = 0;
        qint64 total = 0;
        bool isProgress = false;
    };

    using QObject::QObject;

    // Worker thread, connected directly to the extraction thread's signals.
    void addFile(const QString& path);
    // Replaces a progress report right before it: only the last state of an
    // entry is kept.
    void addProgress(qint64 done, qint64 total);

    // The reports since the last call, in the order they were made.
    QVector<Report> take();

signals:
    // Emitted on the worker thread with the first report after a take.
    void waiting();

private:
    void append(const Report& report);

    QMutex m_mutex;
    QVector<Report> m_reports;
};
