#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QUrl>

class QDomDocument;
class QNetworkReply;
class QXmlStreamReader;

// The fixed program version, as sent to the server and shown in About.
QString version();

namespace utilities {

// "win64" on a 64-bit system, else "win32": the server expects these words.
QString platformName();
// "<major>.<minor>" of the running kernel.
QString osVersion();

// "Fennow": the application and organisation name, and the word that
// product-specific names and keys are built from.
QString productWord();

// Application and organisation names on which the data folder depends;
// the first call sets them, later calls do nothing.
void setApplicationIdentity();
void ensureApplicationIdentity();

// The per-user data folder (plus sub when given), created when missing,
// always ending with a separator.
QString dataDirectory(const QString& sub = QString());
QString fileNameOfPath(const QString& path);
bool isSamePath(const QString& path, const QString& reference);
bool DeleteFileWithWaiting(const QString& path);
bool copyDirectory(const QString& from, const QString& to);
bool removeDirectory(const QString& path);
// Whether path names an existing file inside folder (at any depth) once both
// are resolved, so that no symbolic link leads out of the folder.
bool isInsideFolder(const QString& path, const QString& folder);

// Whether a link goes to the scripted browser (http, https or qrc:/).
bool isUrl(const QString& text);
// Whether an address is http or https: the only schemes that addresses coming
// from pages, servers or redirects may name.
bool hasWebScheme(const QUrl& url);
// An address as a log line shows it: no user, password, query or fragment,
// which may carry secrets.
QString shownAddress(const QUrl& url);
// A link as a log line or an error text shows it: an address as
// shownAddress does, a path (a resource, a file) as it is.
QString shownLink(const QString& link);
// A text as a log line shows it: every address in it ("scheme://...") without
// its user part (user:password@).
QString withoutUserParts(const QString& text);
QList<QUrl> extractLinks(const QString& text);
// The file name a server offers in Content-Disposition (filename*, else
// filename), reduced to a bare file name that is safe to put into a folder;
// empty when there is none.
QString fileNameFromContentDisposition(QNetworkReply* reply);
// The last path component of a name that came from outside, without control
// characters or marks that turn the direction of text, without leading dots
// and blanks and without trailing blanks; empty when nothing is left.
QString safeFileName(const QString& name);
// Whether a header's value is a secret the log never shows (cookies,
// credentials).
bool isSecretHeader(const QByteArray& name);
// What browsers take of an answer's headers in all: an answer whose headers
// are larger fails as a network error before the program takes them.
constexpr qint64 kMaxHeaderBytes = 256 * 1024;
// How many headers of an answer the log shows, and how many bytes of them.
constexpr int kMaxLoggedHeaders = 100;
constexpr int kMaxLoggedHeaderBytes = 16 * 1024;
// The size of the reply's headers as an answer carries them: each name and
// value with its separator and line end.
qint64 headerBytes(const QNetworkReply& reply);
// Why the reply's headers are too large to be taken, for a log line
// ("headers larger than ..."); empty while they are not.
QString oversizedHeaders(const QNetworkReply& reply);
// The reply's headers, a line each, as the log may show them: the first
// kMaxLoggedHeaders of them within kMaxLoggedHeaderBytes, and a line that
// says what was left out.
void dumpHeaders(QNetworkReply* reply);
bool isInternetConnected();
// Bytes as Latin-1 text up to the first NUL, as the web engine takes a
// script or page text.
QString latin1UpToNul(const QByteArray& bytes);

QFont uiFont(int size);
// Fills the numbered placeholders of text in one pass, lowest number first.
QString multiArg(const QString& text, int count, const QString* args);
// Reads an XML text to its end, or until its elements nest deeper than
// maxDepth: true then. Streamed, so that no recursion meets the nesting
// before the limit does; the reader's error tells whether it is well-formed.
bool nestsDeeperThan(QXmlStreamReader& reader, int maxDepth);
// Reads a file that came from outside into content: only a plain file (a
// link to one too) of at most maxBytes; a folder, a FIFO or a device is
// refused without being opened. False with the reason otherwise.
bool readPlainFile(const QString& path, qint64 maxBytes, QByteArray* content, QString* problem);
// Reads an XML file that came from outside into document: only a plain file
// of at most maxBytes, well-formed and nested no deeper than maxDepth. False
// with the reason otherwise, and then the document is left as it was.
bool readXmlFile(const QString& path, qint64 maxBytes, int maxDepth, QDomDocument* document,
                 QString* problem);

// The scheme prefix by which an outside video host hands its links over.
extern const char* const kVideoHostSchemePrefix;

} // namespace utilities
