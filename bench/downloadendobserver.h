#pragma once

#include <functional>
#include <utility>

#include "downloader/downloaderobserverinterface.h"

// Tells a benchmark how a download ended: ok, or the error's code and text.
class DownloadEndObserver : public download::DownloaderObserverInterface
{
public:
    using Ended = std::function<void(bool ok, const QString& error)>;

    explicit DownloadEndObserver(Ended ended)
        : m_ended(std::move(ended))
    {}
    void onFinished() override { m_ended(true, QString()); }
    void onError(utilities::ErrorCode::ERROR_CODES code, const QString& text) override
    {
        m_ended(false, QStringLiteral("error %1 %2").arg(int(code)).arg(text));
    }
    void onProgress(qint64) override {}
    void onSpeed(qint64) override {}
    void onFileName(const QString&) override {}
    void needLogin(utilities::ICredentialsRetriever*) override {}
    void releaseReply() override {}
    void onFileToBeReleased(const QString&) override {}

private:
    Ended m_ended;
};
