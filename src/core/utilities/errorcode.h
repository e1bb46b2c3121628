#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>

namespace utilities {

// The failure codes of a download task, their fixed English descriptions and
// the delay after which the scheduler restarts the item by itself.
class ErrorCode
{
public:
    enum ERROR_CODES {
        SCRIPT_ERROR = 1,
        STRATEGY_NETWORK_ERROR,
        HTML_LOADING_ERROR,
        MANUALLY_CLOSED,
        HANGED,
        CANT_OPEN_FILE,
        DOWNLOADER_NETWORK_ERROR,
        HTTP_STATUS_ERROR,
        INVALID_CONTENT,
        ENDLESS_REDIRECT_LOOP,
        UNKNOWN_FILE_ERROR
    };

    struct Entry
    {
        QString text;
        int restartDelay = 0; // seconds; 0 means never restarted by itself
    };

    static const ErrorCode& instance();

    // "errorcode%1" for a code that is not in the table.
    static QString text(int code);
    // 0 for a code that is not in the table.
    static int restartDelay(int code);

    const QMap<int, Entry>& entries() const { return m_entries; }

private:
    ErrorCode();

    QMap<int, Entry> m_entries;
};

} // namespace utilities

Q_DECLARE_METATYPE(utilities::ErrorCode::ERROR_CODES)
