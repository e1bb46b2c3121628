#pragma once

#include <QtGlobal>

// What the RAR layer asks about archive files that may still be downloading.
// The layer does not own the manager; it must outlive the archive handle.
class IStreamInfoManager
{
public:
    // The length to assume for the archive file or volume of that local
    // 8-bit name, asked once before each open; -1 makes it an ordinary file.
    // May block until the file exists.
    virtual qint64 GetStreamSize(const char* fileName) = 0;
    // True once extraction must stop; asked after every read or seek attempt
    // on a growing file, so that no wait outlives a stop.
    virtual bool IsStopped() = 0;

protected:
    ~IStreamInfoManager() = default;
};
