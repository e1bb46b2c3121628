/*
 * A QThread that writes each listed file in turn, chunk by chunk, calling the hook and pausing
 * after each chunk. The first failure sets failed and stops all writing, so later files are never
 * written.
 */
#include "growingfilewriter.h"

#include <QDebug>
#include <QFile>

namespace testsupport {

GrowingFileWriter::GrowingFileWriter(const QList<File>& files, int chunkSize, QObject* parent)
    : QThread(parent)
    , m_files(files)
    , m_chunkSize(chunkSize)
{}

GrowingFileWriter::~GrowingFileWriter()
{
    wait();
}

void GrowingFileWriter::run()
{
    for (int i = 0; i < m_files.size(); ++i) {
        QFile file(m_files.at(i).first);
        // Unbuffered sends each write straight to the system, so a reader sees every chunk as it
        // lands.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            qWarning() << "GrowingFileWriter cannot create" << file.fileName();
            m_failed = true;
            return;
        }
        const QByteArray& data = m_files.at(i).second;
        qint64 written = 0;
        while (written < data.size()) {
            // With a chunk size of 4 and 10 bytes, this writes 4, 4 and 2, and the hook sees 4, 8
            // and 10. Empty data makes an empty file and calls no hook.
            const qint64 chunk = qMin<qint64>(m_chunkSize, data.size() - written);
            if (file.write(data.constData() + written, chunk) != chunk) {
                m_failed = true;
                return;
            }
            written += chunk;
            if (m_hook) {
                m_hook(i, written);
            }
            if (m_pauseMs > 0) {
                QThread::msleep(m_pauseMs);
            }
        }
    }
}

} // namespace testsupport
