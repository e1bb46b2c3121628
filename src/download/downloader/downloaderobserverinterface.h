#pragma once

#include <QString>

#include "utilities/credentials.h"
#include "utilities/errorcode.h"

namespace download {

// What a downloader reports to its user. Observers are never deleted through
// this interface.
class DownloaderObserverInterface
{
public:
    virtual void onFinished() = 0;
    // The partial file is already gone when this is called, unless the
    // downloader keeps the bytes of a network failure for a later resume.
    virtual void onError(utilities::ErrorCode::ERROR_CODES code, const QString& text) = 0;
    virtual void onProgress(qint64 received) = 0;
    virtual void onSpeed(qint64 bytesPerSecond) = 0;
    virtual void onFileName(const QString& path) = 0;
    // Answer through the retriever before returning; it is gone afterwards.
    virtual void needLogin(utilities::ICredentialsRetriever* retriever) = 0;
    // A reply handed over for a resume was aborted and will be deleted.
    virtual void releaseReply() = 0;
    // The file is about to be deleted: readers of it must let go.
    virtual void onFileToBeReleased(const QString& path) = 0;

protected:
    ~DownloaderObserverInterface() = default;
};

} // namespace download
