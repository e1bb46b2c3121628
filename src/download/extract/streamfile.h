#pragma once

#include <functional>

#include <QByteArray>

class IStreamInfoManager;

namespace rar {

// One archive file or volume as the RAR layer reads it. With a manager the
// file may still be growing on disk: its length is the one the manager gave,
// and reads and seeks wait in 100 ms steps for the bytes they need until the
// manager says stop.
class StreamFile
{
public:
    enum SeekMethod { FromStart = 0, FromCurrent = 1, FromEnd = 2 };

    StreamFile() = default;
    ~StreamFile();
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    // Asks the manager (when there is one) for the length, then opens the
    // existing file for reading, or reading and writing with update.
    bool Open(const QByteArray& name, bool update, IStreamInfoManager* manager);
    bool Close();
    bool IsOpen() const { return m_fd >= 0; }
    bool IsStream() const { return m_streamLength != -1; }

    // The stream length of a growing file, else the size on disk.
    qint64 FileLength() const;
    // Returns once all count bytes are read, the manager says stop (-1) or
    // reading fails (-1). An ordinary file reads once, as the system does.
    qint64 DirectRead(void* buffer, qint64 count);
    // On a growing file waits until the target position exists.
    bool RawSeek(qint64 offset, int method);
    qint64 Tell() const;

    // Bytes on disk now.
    qint64 PresentLength() const;
    // Test seam: called with the file's name each time the bytes on disk are
    // measured, so that a test can make a file grow at that very moment.
    // Set it only while no archive is open.
    using MeasureHook = std::function<void(const QByteArray& name)>;
    static void SetMeasureHook(MeasureHook hook);
    // Reads at offset what is on disk now, without waiting or moving.
    qint64 ReadAt(qint64 offset, void* buffer, qint64 count) const;
    // Sleeps one polling step; false when the manager says stop.
    bool WaitStep() const;
    static bool WaitStep(IStreamInfoManager* manager);

    const QByteArray& Name() const { return m_name; }
    qint64 StreamLength() const { return m_streamLength; }
    IStreamInfoManager* StreamManager() const { return m_manager; }

private:
    bool stopped() const;

    static MeasureHook s_measureHook;

    int m_fd = -1;
    QByteArray m_name;
    qint64 m_streamLength = -1;
    IStreamInfoManager* m_manager = nullptr;
};

} // namespace rar
