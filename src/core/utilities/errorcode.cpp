/*
 * Fills a table that maps each code to its description and restart delay, once, on the first call
 * to instance(). text and restartDelay answer by looking the code up in that table, each with its
 * own fallback for a missing code. The file-scope registration runs at static initialization, so
 * that queued connections can carry the enum.
 */
#include "errorcode.h"

namespace utilities {

ErrorCode::ErrorCode()
{
    m_entries.insert(SCRIPT_ERROR, {QStringLiteral("Script error"), 0});
    // Only this code, HANGED and DOWNLOADER_NETWORK_ERROR have a delay, 10 seconds each.
    m_entries.insert(STRATEGY_NETWORK_ERROR, {QStringLiteral("Strategy network error"), 10});
    m_entries.insert(HTML_LOADING_ERROR, {QStringLiteral("HTML Loading error"), 0});
    m_entries.insert(MANUALLY_CLOSED, {QStringLiteral("Manually closed"), 0});
    m_entries.insert(HANGED, {QStringLiteral("Hanged, waiting too much... enough!"), 10});
    m_entries.insert(CANT_OPEN_FILE, {QStringLiteral("Can't open file for writing"), 0});
    m_entries.insert(DOWNLOADER_NETWORK_ERROR, {QStringLiteral("Downloader network error"), 10});
    m_entries.insert(HTTP_STATUS_ERROR, {QStringLiteral("HTTP status > 400"), 0});
    m_entries.insert(INVALID_CONTENT, {QStringLiteral("Invalid content"), 0});
    m_entries.insert(ENDLESS_REDIRECT_LOOP, {QStringLiteral("Endless redirect loop"), 0});
    m_entries.insert(UNKNOWN_FILE_ERROR, {QStringLiteral("Unknown file error"), 0});
}

const ErrorCode& ErrorCode::instance()
{
    // Built on the first call; C++ makes this initialization happen once, even with concurrent
    // callers.
    static const ErrorCode table;
    return table;
}

QString ErrorCode::text(int code)
{
    const auto& entries = instance().m_entries;
    const auto it = entries.constFind(code);
    // For an unlisted code such as 42, the text is "errorcode42".
    return it != entries.constEnd() ? it->text : QStringLiteral("errorcode%1").arg(code);
}

int ErrorCode::restartDelay(int code)
{
    const auto& entries = instance().m_entries;
    const auto it = entries.constFind(code);
    return it != entries.constEnd() ? it->restartDelay : 0;
}

namespace {

// Queued connections and scripts name the type as written in signal
// signatures, with and without the namespace.
const int registerErrorCodeMetaType = [] {
    qRegisterMetaType<ErrorCode::ERROR_CODES>("ErrorCode::ERROR_CODES");
    return qRegisterMetaType<ErrorCode::ERROR_CODES>("utilities::ErrorCode::ERROR_CODES");
}();

} // namespace

} // namespace utilities
