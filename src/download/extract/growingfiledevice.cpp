/*
 * Lets a reader treat a file that is still downloading as if it already had its expected length.
 * Reads block, polling the file's size every 100 ms, until the requested range is on disk; a stop
 * query that returns true cuts the wait short and returns only what is present. Writing always
 * fails.
 */
#include "growingfiledevice.h"

#include <QDebug>
#include <QThread>

namespace {

const unsigned long kPollMs = 100;

} // namespace

GrowingFileDevice::GrowingFileDevice(const QString& path, qint64 expectedSize, StopQuery stopped,
                                     QObject* parent)
    : QIODevice(parent)
    , m_file(path)
    , m_expectedSize(expectedSize)
    , m_stopped(std::move(stopped))
{}

GrowingFileDevice::~GrowingFileDevice()
{
    close();
}

bool GrowingFileDevice::open(OpenMode mode)
{
    if ((mode & WriteOnly) || !m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        setErrorString(m_file.errorString());
        return false;
    }
    // Reads go straight to readData, so none waits for bytes nobody asked for.
    return QIODevice::open(mode | QIODevice::Unbuffered);
}

void GrowingFileDevice::close()
{
    QIODevice::close();
    m_file.close();
}

qint64 GrowingFileDevice::size() const
{
    return qMax(m_expectedSize, m_file.size());
}

qint64 GrowingFileDevice::readData(char* data, qint64 maxSize)
{
    const qint64 position = pos();
    // Clamped to the assumed length: at position 1000 with expected size 3000, a 4096-byte request
    // asks for 2000 bytes; at or past the end it returns 0.
    qint64 wanted = qMin(maxSize, size() - position);
    if (wanted <= 0) {
        return 0;
    }
    bool logged = false;
    for (;;) {
        const qint64 present = m_file.size();
        if (present >= position + wanted) {
            break;
        }
        if (m_stopped && m_stopped()) {
            // Stopped with 1500 bytes on disk in that example, 500 bytes are read; with nothing
            // past the position, -1 reports failure.
            wanted = present - position;
            if (wanted <= 0) {
                return -1;
            }
            break;
        }
        if (!logged) {
            qDebug().noquote() << QString::asprintf("zlib::waitfor::Waiting for offset %lld...",
                                                    position + wanted);
            logged = true;
        }
        QThread::msleep(kPollMs);
    }
    if (!m_file.seek(position)) {
        return -1;
    }
    return m_file.read(data, wanted);
}

qint64 GrowingFileDevice::writeData(const char* data, qint64 maxSize)
{
    Q_UNUSED(data);
    Q_UNUSED(maxSize);
    return -1;
}
