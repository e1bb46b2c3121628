/*
 * Wraps a POSIX descriptor for one archive file or volume that may still be growing while it
 * downloads. Open asks the manager for the final stream length; when one is given (anything but
 * -1), FileLength reports it, and DirectRead and RawSeek poll in kPollMs steps until enough bytes
 * are on disk or the manager says stop. PresentLength measures the bytes really on disk with
 * fstat, after calling the shared measure hook, and ReadAt reads what is there without waiting or
 * moving the file position. A file without a manager, or with a length of -1, reads and seeks as
 * the system does.
 */
#include "streamfile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDebug>
#include <QThread>

#include "istreaminfomanager.h"

namespace rar {

namespace {

const unsigned long kPollMs = 100;
// Access errors a reader tolerates while another program holds the file.
const int kAccessDeniedTolerance = 3;

} // namespace

// Shared by every StreamFile; empty by default, so PresentLength then calls nothing.
StreamFile::MeasureHook StreamFile::s_measureHook;

void StreamFile::SetMeasureHook(MeasureHook hook)
{
    s_measureHook = std::move(hook);
}

StreamFile::~StreamFile()
{
    Close();
}

bool StreamFile::Open(const QByteArray& name, bool update, IStreamInfoManager* manager)
{
    // Closing first keeps a reopened object from holding two descriptors; name and manager are
    // replaced even when the new open fails.
    Close();
    m_name = name;
    m_manager = manager;
    m_streamLength = manager ? manager->GetStreamSize(name.constData()) : -1;
    // Any negative length is folded into -1, so IsStream treats it as an ordinary file; a length
    // of 0 still makes a stream.
    if (m_streamLength < -1) {
        m_streamLength = -1;
    }
    // Opening never truncates or locks: the downloader keeps writing the file.
    m_fd = ::open(name.constData(), (update ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (m_fd < 0) {
        qDebug().noquote() << QStringLiteral("rar::StreamFile::Open cannot open %1: %2")
                                  .arg(QString::fromLocal8Bit(name),
                                       QString::fromLocal8Bit(std::strerror(errno)));
        // m_fd stays -1 from Close, so IsOpen is false while the new stream length is kept.
        return false;
    }
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return true;
}

bool StreamFile::Close()
{
    if (m_fd < 0) {
        // Closing an unopened or already closed file succeeds, so the destructor after an explicit
        // Close does nothing.
        return true;
    }
    const bool closed = ::close(m_fd) == 0;
    // The descriptor is forgotten even when close fails, so a second Close returns true.
    m_fd = -1;
    return closed;
}

qint64 StreamFile::FileLength() const
{
    return IsStream() ? m_streamLength : PresentLength();
}

qint64 StreamFile::PresentLength() const
{
    if (m_fd < 0) {
        return 0;
    }
    if (s_measureHook) {
        s_measureHook(m_name);
    }
    struct stat info;
    // A failed fstat reads as an empty file, the same as an unopened one.
    if (::fstat(m_fd, &info) != 0) {
        return 0;
    }
    return info.st_size;
}

qint64 StreamFile::Tell() const
{
    return m_fd < 0 ? -1 : ::lseek(m_fd, 0, SEEK_CUR);
}

bool StreamFile::stopped() const
{
    return m_manager && m_manager->IsStopped();
}

bool StreamFile::WaitStep() const
{
    return WaitStep(m_manager);
}

bool StreamFile::WaitStep(IStreamInfoManager* manager)
{
    // Stop is checked before and after the sleep, so a stop raised during the sleep is reported at
    // once.
    if (manager && manager->IsStopped()) {
        return false;
    }
    QThread::msleep(kPollMs);
    return !(manager && manager->IsStopped());
}

qint64 StreamFile::ReadAt(qint64 offset, void* buffer, qint64 count) const
{
    if (m_fd < 0) {
        return -1;
    }
    qint64 done = 0;
    // pread leaves the file position alone. The loop ends at the bytes present (got 0) or on an
    // error, returning what it has: 100 bytes asked at offset 50 of a 120-byte file gives 70.
    while (done < count) {
        const ssize_t got =
            ::pread(m_fd, static_cast<char*>(buffer) + done, count - done, offset + done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += got;
    }
    return done;
}

qint64 StreamFile::DirectRead(void* buffer, qint64 count)
{
    if (m_fd < 0) {
        return -1;
    }
    if (count <= 0 || !buffer) {
        return 0;
    }
    if (!IsStream()) {
        ssize_t got;
        do {
            got = ::read(m_fd, buffer, count);
        } while (got < 0 && errno == EINTR);
        return got;
    }

    // Only EACCES and EPERM are tolerated, counted over the whole call: two are retried, the third
    // fails.
    int accessDenied = kAccessDeniedTolerance;
    qint64 done = 0;
    for (;;) {
        const ssize_t got = ::read(m_fd, static_cast<char*>(buffer) + done, count - done);
        if (got > 0) {
            done += got;
        } else if (got < 0 && errno != EINTR) {
            if (errno != EACCES && errno != EPERM) {
                qWarning().noquote() << QStringLiteral("rar::StreamFile::DirectRead failed: ") +
                                            QString::fromLocal8Bit(std::strerror(errno));
                return -1;
            }
            if (--accessDenied <= 0) {
                qWarning() << "rar::StreamFile::DirectRead access denied";
                return -1;
            }
        }
        // got == 0 is the end of what has arrived so far: wait for more.
        if (stopped()) {
            return -1;
        }
        if (done == count) {
            return done;
        }
        // Sleeps only when this round brought nothing; after a partial read it reads again at
        // once.
        if (got <= 0) {
            QThread::msleep(kPollMs);
        }
    }
}

bool StreamFile::RawSeek(qint64 offset, int method)
{
    if (m_fd < 0) {
        return true;
    }
    if (!IsStream()) {
        // Unknown methods fall through to SEEK_SET here, while the stream path below rejects them.
        const int whence = method == FromCurrent ? SEEK_CUR
                           : method == FromEnd   ? SEEK_END
                                                 : SEEK_SET;
        return ::lseek(m_fd, offset, whence) >= 0;
    }

    qint64 target = offset;
    if (method == FromCurrent) {
        target = Tell() + offset;
    } else if (method == FromEnd) {
        // FromEnd counts from the manager's final length, not the bytes present: length 1000 and
        // offset -200 give 800, and the loop waits until 800 bytes are on disk.
        target = FileLength() + offset;
    } else if (method != FromStart) {
        return false;
    }
    if (target < 0) {
        return false;
    }
    for (;;) {
        // Seeking exactly to the present end is allowed; success needs lseek to land on target.
        if (target <= PresentLength()) {
            return ::lseek(m_fd, target, SEEK_SET) == target;
        }
        if (stopped()) {
            return false;
        }
        QThread::msleep(kPollMs);
    }
}

} // namespace rar
