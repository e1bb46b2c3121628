#pragma once

#include <cstddef>

#include <QByteArray>
#include <QFile>
#include <QTimer>
#include <QtGlobal>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count; GCC installs no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace testsupport {

// How far this process's resident memory rose from the moment the object was
// made: the kernel's peak where it can be restarted, samples of the resident
// size (taken while the event loop runs) where not.
class ResidentGrowth
{
public:
    ResidentGrowth()
        : m_peakCounted(resetPeak())
        , m_before(residentKiB("VmRSS"))
        , m_sampledPeak(m_before)
    {
        QObject::connect(&m_sampler, &QTimer::timeout,
                         [this] { m_sampledPeak = qMax(m_sampledPeak, residentKiB("VmRSS")); });
        m_sampler.start(1);
    }

    qint64 kib() const { return (m_peakCounted ? residentKiB("VmHWM") : m_sampledPeak) - m_before; }

    // AddressSanitizer keeps freed blocks aside before it hands them out
    // again, so a process that reallocates as it reads grows further under
    // it than it ever holds; a bound is widened by this much there.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr int kSanitizerSlack = 2;
#else
    static constexpr int kSanitizerSlack = 1;
#endif

    // The kernel's count of this process's memory, in KiB: the resident size
    // now ("VmRSS") or its peak ("VmHWM"); -1 where it does not tell.
    static qint64 residentKiB(const QByteArray& field)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            return -1;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(field + ':')) {
                return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
            }
        }
        return -1;
    }

private:
    // Makes the peak start again from the resident size now.
    static bool resetPeak()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    }

    bool m_peakCounted;
    qint64 m_before;
    qint64 m_sampledPeak;
    QTimer m_sampler;
};

#if defined(__SANITIZE_ADDRESS__)
// How far the bytes this process holds allocated rose from the moment the
// object was made, as AddressSanitizer counts them: what stays allocated,
// without the freed blocks its quarantine keeps resident. Where a row's
// point is what is left held, this tells there what ResidentGrowth cannot.
class AllocatedGrowth
{
public:
    qint64 kib() const { return (allocated() - m_before) / 1024; }

private:
    static qint64 allocated() { return qint64(__sanitizer_get_current_allocated_bytes()); }

    qint64 m_before = allocated();
};
#endif

} // namespace testsupport
