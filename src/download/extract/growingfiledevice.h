#pragma once

#include <functional>

#include <QFile>
#include <QIODevice>

// A read-only device over a file that may still be downloading. Its size is
// the length the file will have; a read waits in 100 ms steps until the
// bytes it asks for are on disk, and once stopped returns what is there.
class GrowingFileDevice : public QIODevice
{
    Q_OBJECT

public:
    using StopQuery = std::function<bool()>;

    GrowingFileDevice(const QString& path, qint64 expectedSize, StopQuery stopped,
                      QObject* parent = nullptr);
    ~GrowingFileDevice() override;

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    // The expected length, or the length on disk when that is larger.
    qint64 size() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QFile m_file;
    qint64 m_expectedSize;
    StopQuery m_stopped;
};
