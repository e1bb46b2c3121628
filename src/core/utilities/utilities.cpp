/*
 * Gathers helpers shared across the program: application identity and data folders, file and
 * folder operations, recognising and displaying links, file names taken from Content-Disposition
 * headers, bounded and redacted header logging, %-placeholder substitution, and reading plain and
 * XML files within size and nesting limits. Some functions build on others, for example
 * fileNameFromContentDisposition through headerParameters, extendedValue and safeFileName, and
 * readXmlFile through readPlainFile and nestsDeeperThan. Beyond the identity set by
 * ensureApplicationIdentity and the compiled patterns held in function-local statics, nothing is
 * kept between calls.
 */
#include "utilities.h"

#include <cctype>
#include <map>
#include <utility>

#include <sys/utsname.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextCodec>
#include <QThread>
#include <QXmlStreamReader>

QString version()
{
    return QStringLiteral("4.0.0.3175");
}

namespace utilities {

const char* const kVideoHostSchemePrefix = "vidtube://v";

namespace {

// The struct starts zeroed, so when uname fails the caller sees empty strings instead of
// uninitialised bytes.
struct utsname systemName()
{
    struct utsname name = {};
    if (uname(&name) != 0) {
        qWarning() << "utilities: uname failed";
    }
    return name;
}

} // namespace

// Decides only by whether the machine field contains "64": "x86_64" gives win64, while an empty
// field after a failed uname gives win32.
QString platformName()
{
    const QString machine = QString::fromLatin1(systemName().machine);
    return machine.contains(QLatin1String("64")) ? QStringLiteral("win64")
                                                 : QStringLiteral("win32");
}

// Keeps the first two numbers of the kernel release, each passed through toInt: "6.01.3-abc" gives
// "6.1", and a release that does not start with digits, a dot and digits gives "0.0".
QString osVersion()
{
    const QString release = QString::fromLatin1(systemName().release);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)")).match(release);
    if (!match.hasMatch()) {
        return QStringLiteral("0.0");
    }
    return QStringLiteral("%1.%2").arg(match.captured(1).toInt()).arg(match.captured(2).toInt());
}

QString productWord()
{
    return QStringLiteral("Fennow");
}

// Sets the names QStandardPaths builds AppDataLocation from, so the paths from dataDirectory
// depend on this having run first.
void setApplicationIdentity()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    QCoreApplication::setApplicationName(productWord());
    QCoreApplication::setOrganizationName(productWord());
    QCoreApplication::setOrganizationDomain(QStringLiteral("fennow.invalid"));
}

// A function-local static is initialised only once, even with concurrent callers, so the identity
// is set on the first call alone.
void ensureApplicationIdentity()
{
    static const bool done = [] {
        setApplicationIdentity();
        return true;
    }();
    Q_UNUSED(done);
}

// Creates the folder and its parents when needed and returns it with native separators and a
// trailing separator, so callers can append a file name directly; an empty sub gives the data
// folder itself.
QString dataDirectory(const QString& sub)
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!sub.isEmpty()) {
        path += QLatin1Char('/') + sub;
    }
    QDir().mkpath(path);
    return QDir::toNativeSeparators(path) + QDir::separator();
}

// A path that ends in a separator has no file name part, so "a/b/" is returned whole.
QString fileNameOfPath(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// Compares without regard to case and accepts either slash. Only path may carry one extra trailing
// slash: "C:\Data\" matches "c:/data", but "c:/data" does not match "C:\Data\".
bool isSamePath(const QString& path, const QString& reference)
{
    auto normalised = [](const QString& p) {
        QString result = p.toLower();
        result.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return result;
    };
    const QString first = normalised(path);
    const QString second = normalised(reference);
    return first == second || first == second + QLatin1Char('/');
}

// A file that is already gone counts as deleted. A failed removal is retried once after yielding
// the thread, so false means both attempts failed.
bool DeleteFileWithWaiting(const QString& path)
{
    qDebug().noquote() << QStringLiteral("utilities::DeleteFileWithWaiting deleting file: ") + path;
    if (!QFile::exists(path) || QFile::remove(path)) {
        return true;
    }
    QThread::yieldCurrentThread();
    if (QFile::remove(path)) {
        return true;
    }
    qDebug().noquote() << QStringLiteral("utilities::DeleteFileWithWaiting failed with ") + path;
    return false;
}

// Returns false only when the source folder is missing; a file or subfolder that fails to copy is
// skipped and does not change the result. Without the Hidden filter, hidden files and folders are
// not listed and so are not copied.
bool copyDirectory(const QString& from, const QString& to)
{
    QDir source(from);
    if (!source.exists()) {
        return false;
    }
    QDir().mkpath(to);
    QDir target(to);
    const QStringList files = source.entryList(QDir::Files, QDir::Unsorted);
    for (const QString& file : files) {
        // An existing target file is never overwritten: QFile::copy refuses.
        QFile::copy(source.filePath(file), target.filePath(file));
    }
    const QStringList folders = source.entryList(QDir::AllDirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        copyDirectory(source.filePath(folder), target.filePath(folder));
    }
    return true;
}

// Removes depth first and stops at the first entry that cannot be removed, leaving the rest in
// place; a folder that does not exist counts as removed.
bool removeDirectory(const QString& path)
{
    // A link is removed itself; what it points to is never touched.
    if (QFileInfo(path).isSymLink()) {
        return QFile::remove(path);
    }
    QDir folder(path);
    if (!folder.exists()) {
        return true;
    }
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::AllDirs | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot,
                                                       QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        // A link to a folder is removed as a file, so the folder it points to is never entered.
        const bool removed = entry.isDir() && !entry.isSymLink()
                                 ? removeDirectory(entry.absoluteFilePath())
                                 : QFile::remove(entry.absoluteFilePath());
        if (!removed) {
            return false;
        }
    }
    return QDir().rmdir(folder.absolutePath());
}

// Both paths are made canonical, which follows links and gives an empty string for anything that
// does not exist, so a missing path is never inside.
bool isInsideFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty()) {
        return false;
    }
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (file.isEmpty() || root.isEmpty()) {
        return false;
    }
    // The added slash keeps "/data/ab" from counting as inside "/data/a", and it means a folder is
    // not inside itself.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return file.startsWith(prefix);
}

bool isUrl(const QString& text)
{
    static const QRegularExpression web(QStringLiteral("^https?://"));
    const QString link = text.toLower().trimmed();
    return web.match(link).hasMatch() || link.startsWith(QLatin1String("qrc:/"));
}

bool hasWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString shownAddress(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QString shownLink(const QString& link)
{
    const QUrl url(link);
    // A one-character scheme, as in "C:/x", is treated like no scheme, and the text is returned
    // unchanged.
    return url.scheme().size() > 1 ? shownAddress(url) : link;
}

QString withoutUserParts(const QString& text)
{
    // Up to the last "@" of the authority, which is where a tolerant reader
    // of the address ends the user part; an address never holds "<", ">"
    // or a quote unencoded, so one in a markup text ends there too.
    static const QRegularExpression userPart(
        QStringLiteral("([a-z][a-z0-9+.-]*://)[^/?#\\s<>\"]*@"),
        QRegularExpression::CaseInsensitiveOption);
    QString shown = text;
    return shown.replace(userPart, QStringLiteral("\\1"));
}

namespace {

// The host part of "http://<host>..." exactly as written: QUrl would turn a
// number-only host such as "1234" into an address.
QString writtenHost(const QString& link)
{
    const int start = link.indexOf(QLatin1String("://")) + 3;
    int end = start;
    while (end < link.size() && link.at(end) != QLatin1Char('/') &&
           link.at(end) != QLatin1Char('?') && link.at(end) != QLatin1Char('#')) {
        ++end;
    }
    QString authority = link.mid(start, end - start);
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    const int colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        authority.truncate(colon);
    }
    return authority;
}

// Accepts a dotted IPv4 address whose parts are each 0 to 255, or a name of at least two
// dot-separated labels that begin with a letter and end with a letter or digit; "localhost" and
// "1234" both fail.
bool isLinkHost(const QString& host)
{
    static const QRegularExpression ipv4(
        QStringLiteral("^(([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])\\.){3}"
                       "([0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])$"));
    static const QRegularExpression hostName(
        QStringLiteral("^(([a-zA-Z]|[a-zA-Z][a-zA-Z0-9\\-]*[a-zA-Z0-9])\\.)+"
                       "([A-Za-z]|[A-Za-z][A-Za-z0-9\\-]*[A-Za-z0-9])$"));
    return ipv4.match(host).hasMatch() || hostName.match(host).hasMatch();
}

// What separates pasted links: ASCII white space and double quotes.
bool separatesLinks(QChar c)
{
    switch (c.unicode()) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case '"':
        return true;
    default:
        return false;
    }
}

struct SchemePrefix
{
    QString prefix;
    int compared; // characters compared from the "//" on
};

} // namespace

QList<QUrl> extractLinks(const QString& text)
{
    const QList<SchemePrefix> prefixes = {
        {QStringLiteral("http://"), 2},
        {QStringLiteral("https://"), 2},
        {QString::fromLatin1(kVideoHostSchemePrefix), 3},
        {QStringLiteral("ftp://"), 2},
    };

    QList<QUrl> links;
    // Split by hand, and the pieces looked at in place: a second start may
    // hand over a hundred thousand links.
    const int size = text.size();
    int start = 0;
    while (start < size) {
        while (start < size && separatesLinks(text.at(start))) {
            ++start;
        }
        int end = start;
        while (end < size && !separatesLinks(text.at(end))) {
            ++end;
        }
        const QStringRef piece = text.midRef(start, end - start).trimmed();
        start = end;
        if (piece.isEmpty()) {
            continue;
        }
        const int p = piece.indexOf(QLatin1String("//"));
        if (p <= 0) {
            QString link = QStringLiteral("http://");
            if (p == 0) {
                link += piece.mid(2);
            } else if (piece.startsWith(QLatin1Char('/'))) {
                link += piece.mid(1);
            } else {
                link += piece;
            }
            const QUrl url(link, QUrl::TolerantMode);
            if (!isLinkHost(writtenHost(link)) || url.path().isEmpty()) {
                continue;
            }
            if (url.isValid()) {
                links.append(url);
            }
            continue;
        }
        for (const SchemePrefix& scheme : prefixes) {
            const int length = p + scheme.compared;
            if (length > scheme.prefix.size() || length > piece.size()) {
                continue;
            }
            if (piece.left(length).compare(scheme.prefix.rightRef(length), Qt::CaseInsensitive) !=
                0) {
                continue;
            }
            QString link = scheme.prefix;
            link += piece.mid(length);
            const QUrl url(link, QUrl::TolerantMode);
            if (url.isValid()) {
                links.append(url);
            }
            break;
        }
    }
    return links;
}

QString safeFileName(const QString& name)
{
    QString result = name;
    const int separator =
        std::max(result.lastIndexOf(QLatin1Char('/')), result.lastIndexOf(QLatin1Char('\\')));
    result = result.mid(separator + 1);
    // Control characters, and the marks that turn the direction of text,
    // which make "invoice\u202Etxt.exe" show as "invoiceexe.txt".
    static const QRegularExpression hidden(
        QStringLiteral("[\\x{0}-\\x{1f}\\x{7f}-\\x{9f}\\x{61c}\\x{200e}\\x{200f}"
                       "\\x{202a}-\\x{202e}\\x{2066}-\\x{2069}]"));
    result.remove(hidden);
    // No hidden file, no name of dots alone, no blanks that hide where the
    // name begins or ends.
    int start = 0;
    while (start < result.size() &&
           (result.at(start) == QLatin1Char('.') || result.at(start).isSpace())) {
        ++start;
    }
    int end = result.size();
    while (end > start && result.at(end - 1).isSpace()) {
        --end;
    }
    return result.mid(start, end - start);
}

namespace {

bool isHeaderBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The parameters of a header value such as "attachment; filename=a.txt", by
// their names in lower case; in a quoted value a backslash takes the next
// character as it is: "f\oo" is "foo", and a Windows path keeps its
// separators written as "\\".
// A ";" inside quotes belongs to the value. The first of a name counts.
QMap<QByteArray, QByteArray> headerParameters(const QByteArray& header)
{
    QMap<QByteArray, QByteArray> parameters;
    const int size = header.size();
    int at = 0;
    // For 'attachment; filename="a;b.txt"; FileName=x' the first piece has no "=" and is skipped,
    // filename gets a;b.txt, and the later FileName is dropped because, once lowercased, it
    // repeats a name already stored.
    while (at < size) {
        const int nameStart = at;
        while (at < size && header[at] != '=' && header[at] != ';') {
            ++at;
        }
        if (at >= size || header[at] == ';') {
            ++at; // the disposition type, or a piece without a value
            continue;
        }
        const QByteArray name = header.mid(nameStart, at - nameStart).trimmed().toLower();
        ++at;
        while (at < size && isHeaderBlank(header[at])) {
            ++at;
        }
        QByteArray value;
        if (at < size && header[at] == '"') {
            // Browsers take a quoted string that is never closed up to the end.
            for (++at; at < size && header[at] != '"'; ++at) {
                // A backslash in last place has no next byte to take, so it is kept as it is.
                if (header[at] == '\\' && at + 1 < size) {
                    ++at;
                }
                value += header[at];
            }
            // Anything between the closing quote and the next ";" is skipped.
            while (at < size && header[at] != ';') {
                ++at;
            }
        } else {
            const int valueStart = at;
            while (at < size && header[at] != ';') {
                ++at;
            }
            value = header.mid(valueStart, at - valueStart).trimmed();
        }
        ++at;
        if (!name.isEmpty() && !parameters.contains(name)) {
            parameters.insert(name, value);
        }
    }
    return parameters;
}

// Bytes as UTF-8 text, or a null string when they are not valid UTF-8.
QString strictUtf8(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    // A sequence cut off at the end is counted in remainingChars rather than invalidChars, so both
    // counts must be zero.
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        return QString();
    }
    return text;
}

// An extended value: charset, an optional language and percent-encoded
// bytes ("UTF-8''%E2%82%AC.txt"); a null string when it cannot be decoded.
QString extendedValue(const QByteArray& value)
{
    // Needs two single quotes, and the bytes after the second are percent-decoded, so "%41"
    // becomes the byte 0x41. A "%" without two hex digits after it, or a charset other than UTF-8
    // or ISO-8859-1, gives a null string. The language between the quotes is ignored.
    const int charsetEnd = value.indexOf('\'');
    const int languageEnd = charsetEnd < 0 ? -1 : value.indexOf('\'', charsetEnd + 1);
    if (languageEnd < 0) {
        return QString();
    }
    QByteArray bytes;
    for (int at = languageEnd + 1; at < value.size(); ++at) {
        if (value[at] != '%') {
            bytes += value[at];
            continue;
        }
        if (at + 2 >= value.size() || !std::isxdigit(static_cast<unsigned char>(value[at + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(value[at + 2]))) {
            return QString();
        }
        bytes += static_cast<char>(value.mid(at + 1, 2).toInt(nullptr, 16));
        at += 2;
    }
    const QByteArray charset = value.left(charsetEnd).trimmed().toLower();
    if (charset == "utf-8") {
        return strictUtf8(bytes);
    }
    if (charset == "iso-8859-1") {
        return QString::fromLatin1(bytes);
    }
    return QString();
}

} // namespace

// With no reply or no header the name is empty. An extended name that is null or empty falls back
// to the plain one, and every name then goes through safeFileName, which may still leave it empty.
QString fileNameFromContentDisposition(QNetworkReply* reply)
{
    if (reply == nullptr) {
        return QString();
    }
    const QMap<QByteArray, QByteArray> parameters =
        headerParameters(reply->rawHeader("Content-Disposition"));
    // The extended form names the file in a known charset; the plain one is
    // read as UTF-8 where its bytes are UTF-8, as browsers do.
    QString name = extendedValue(parameters.value("filename*"));
    if (name.isEmpty()) {
        const QByteArray plain = parameters.value("filename");
        name = strictUtf8(plain);
        if (name.isNull()) {
            name = QString::fromLatin1(plain);
        }
    }
    return safeFileName(name);
}

bool isSecretHeader(const QByteArray& name)
{
    static const QList<QByteArray> secret = {"set-cookie", "cookie", "authorization",
                                             "proxy-authorization"};
    // The name is lowercased first, so "Set-Cookie" and "SET-COOKIE" both count.
    return secret.contains(name.toLower());
}

namespace {

// A header as an answer carries it: "name: value" and the line end.
qint64 lineBytes(const QNetworkReply::RawHeaderPair& header)
{
    // Four bytes cover ": " and a two-byte line end: name "a" with value "bc" counts 7.
    return header.first.size() + header.second.size() + 4;
}

} // namespace

qint64 headerBytes(const QNetworkReply& reply)
{
    qint64 bytes = 0;
    for (const QNetworkReply::RawHeaderPair& header : reply.rawHeaderPairs()) {
        bytes += lineBytes(header);
    }
    return bytes;
}

// Empty while the total is at or under kMaxHeaderBytes; otherwise the message states the limit and
// the actual size.
QString oversizedHeaders(const QNetworkReply& reply)
{
    const qint64 bytes = headerBytes(reply);
    if (bytes <= kMaxHeaderBytes) {
        return QString();
    }
    return QStringLiteral("headers larger than the %1 bytes an answer may have (%2 bytes)")
        .arg(kMaxHeaderBytes)
        .arg(bytes);
}

// Logs at most kMaxLoggedHeaders headers and stops at the first one whose line would push the
// logged total past kMaxLoggedHeaderBytes; whatever was left is summed in a closing line. Secret
// headers show a redacted value and skip the first budget check, which uses the raw size; the
// second check uses the line as it would be written.
void dumpHeaders(QNetworkReply* reply)
{
    if (reply == nullptr) {
        return;
    }
    static const QList<QByteArray> address = {"location", "content-location"};
    qDebug().noquote() << "v========Headers========v";
    const QList<QNetworkReply::RawHeaderPair> headers = reply->rawHeaderPairs();
    qint64 logged = 0;
    int shown = 0;
    for (; shown < headers.size() && shown < kMaxLoggedHeaders; ++shown) {
        const QNetworkReply::RawHeaderPair& header = headers.at(shown);
        const QByteArray name = header.first.toLower();
        QString value;
        if (isSecretHeader(name)) {
            value = QStringLiteral("<redacted>");
        } else if (logged + lineBytes(header) > kMaxLoggedHeaderBytes) {
            break;
        } else if (address.contains(name)) {
            // Location values lose user info, query and fragment through shownAddress.
            value = shownAddress(QUrl(QString::fromLatin1(header.second)));
        } else {
            // Addresses inside other headers (Refresh, Link).
            value = withoutUserParts(QString::fromLatin1(header.second));
        }
        const QString line = QString::fromLatin1(header.first) + QStringLiteral(": ") + value;
        if (logged + line.size() > kMaxLoggedHeaderBytes) {
            break;
        }
        logged += line.size();
        qDebug().noquote() << line;
    }
    // shown stops at the first header that was not logged, so the count covers that header and
    // every one after it.
    if (shown < headers.size()) {
        qint64 left = 0;
        for (int i = shown; i < headers.size(); ++i) {
            left += lineBytes(headers.at(i));
        }
        qDebug().noquote() << QStringLiteral("... %1 more headers of %2 bytes not logged (the log "
                                             "shows %3 headers, %4 bytes of them)")
                                  .arg(headers.size() - shown)
                                  .arg(left)
                                  .arg(kMaxLoggedHeaders)
                                  .arg(kMaxLoggedHeaderBytes);
    }
    qDebug().noquote() << "^=======================^";
}

// "ab\0cd" gives "ab"; without a NUL every byte is taken.
QString latin1UpToNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}

bool isInternetConnected()
{
    return true;
}

QFont uiFont(int size)
{
    QFont font(QStringLiteral("Segoe UI"));
    // The pixel size is size times 1.3333334, truncated: 9 gives 12.
    font.setPixelSize(static_cast<int>(size * 1.3333334));
    return font;
}

// Fills placeholders the way QString::arg does with several arguments: the distinct placeholder
// numbers, lowest first, take args in order, so "%2 %1 %2" with A and B gives "B A B".
// Placeholders numbered above the last one that got an argument stay as written: "%1 %3 %7" with
// two arguments gives "A B %7". "%L1" is replaced whole, just like "%1". args must hold count
// strings.
QString multiArg(const QString& text, int count, const QString* args)
{
    struct Placeholder
    {
        int start;
        int length;
        int number;
    };

    // Collect placeholders: "%", an optional "L", digits forming a number up to 999.
    QList<Placeholder> placeholders;
    // Stops one short of the end because a "%" in last place cannot begin a placeholder. Only
    // ASCII digits count, and the cap at 100000 keeps number from overflowing before the 999 check
    // rejects it.
    for (int i = 0; i < text.size() - 1; ++i) {
        if (text.at(i) != QLatin1Char('%')) {
            continue;
        }
        int j = i + 1;
        if (text.at(j) == QLatin1Char('L')) {
            ++j;
        }
        int number = 0;
        int digits = 0;
        while (j < text.size() && text.at(j).isDigit() && text.at(j).unicode() < 128) {
            number = std::min(number * 10 + text.at(j).digitValue(), 100000);
            ++digits;
            ++j;
        }
        if (digits == 0 || number > 999) {
            continue;
        }
        placeholders.append({i, j - i, number});
        // Moves i past the placeholder so its digits are not scanned again.
        i = j - 1;
    }

    std::map<int, int> argumentOf; // placeholder number -> argument index
    for (const Placeholder& placeholder : placeholders) {
        argumentOf.emplace(placeholder.number, 0);
    }
    int used = 0;
    for (auto& entry : argumentOf) {
        if (used == count) {
            break;
        }
        entry.second = used++;
    }
    // Here there are more arguments than distinct placeholders; the extra arguments go unused.
    if (used < count) {
        qWarning("QString::arg: %d argument(s) missing in %s", count - used,
                 text.toLocal8Bit().constData());
    }
    int highest = -1;
    int index = 0;
    for (const auto& entry : argumentOf) {
        if (index++ == used) {
            break;
        }
        highest = entry.first;
    }

    QString result;
    int copied = 0;
    for (const Placeholder& placeholder : placeholders) {
        if (placeholder.number > highest) {
            continue;
        }
        result += text.midRef(copied, placeholder.start - copied);
        result += args[argumentOf.at(placeholder.number)];
        copied = placeholder.start + placeholder.length;
    }
    result += text.midRef(copied);
    return result;
}

// Reads reader to the end, or up to the first element deeper than maxDepth, where it stops so that
// lineNumber points at that element. A parse error also ends the loop and is left in reader for
// the caller to check.
bool nestsDeeperThan(QXmlStreamReader& reader, int maxDepth)
{
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > maxDepth) {
            return true;
        }
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return false;
}

// On success content receives the bytes and problem is left alone; on failure content is left as
// it was and problem says why.
bool readPlainFile(const QString& path, qint64 maxBytes, QByteArray* content, QString* problem)
{
    // Looked at before it is opened: opening a FIFO for reading waits for a
    // writer, and a device may do anything.
    const QFileInfo info(path);
    // A dangling link does not exist but is a link, so it passes here and the next check reports
    // it as not a plain file.
    if (!info.exists() && !info.isSymLink()) {
        *problem = QStringLiteral("no such file");
        return false;
    }
    if (!info.isFile()) {
        *problem = QStringLiteral("not a plain file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return false;
    }
    // One byte more than allowed tells a file that is too large.
    QByteArray read = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *problem = file.errorString();
        return false;
    }
    // With maxBytes 10, a read of 11 bytes shows the file is larger than allowed.
    if (read.size() > maxBytes) {
        *problem = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return false;
    }
    *content = std::move(read);
    return true;
}

// document is assigned only after the size-limited read, the streamed depth and well-formedness
// pass, and the DOM build all succeed.
bool readXmlFile(const QString& path, qint64 maxBytes, int maxDepth, QDomDocument* document,
                 QString* problem)
{
    QByteArray content;
    if (!readPlainFile(path, maxBytes, &content, problem)) {
        return false;
    }
    // Checked streamed first: the document builder recurses once per level.
    QXmlStreamReader reader(content);
    if (nestsDeeperThan(reader, maxDepth)) {
        *problem = QStringLiteral("elements nested deeper than %1 levels at line %2")
                       .arg(maxDepth)
                       .arg(reader.lineNumber());
        return false;
    }
    if (reader.hasError()) {
        *problem = QStringLiteral("%1 at line %2, column %3")
                       .arg(reader.errorString())
                       .arg(reader.lineNumber())
                       .arg(reader.columnNumber());
        return false;
    }
    QDomDocument read;
    QString error;
    // setContent parses the bytes a second time, and its error text is returned as it stands.
    if (!read.setContent(content, &error)) {
        *problem = error;
        return false;
    }
    *document = read;
    return true;
}

} // namespace utilities
