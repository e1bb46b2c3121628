/*
 * Keeps the process-wide cookie jar. An answer's cookies are taken in one pass that also bounds
 * each host's cookie count, and a single page cookie is set only after its text and the jar's size
 * are checked. The jar is written to a local setting, and read back from it, as packed,
 * Base64-encoded text with one cookie's full raw form a line. cookieFault is the shared test of a
 * cookie's text: setPageCookie uses it, save uses it for each cookie written, and restore uses it
 * for each line read back. setPageCookie goes through setCookiesFromUrl, so the per-host bound
 * holds for it too. DLManager restores the jar when it is made and saves it in prepareToExit.
 */
#include "sharedcookiejar.h"

#include <algorithm>

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QNetworkAccessManager>
#include <QUrl>

#include "settings/definitions.h"
#include "utilities/packedtext.h"
#include "utilities/utilities.h"

namespace {

// Base64 of the compressed text is about 4/3 of the text at worst.
constexpr int kMaxStoredChars = 2 * SharedCookieJar::kMaxSavedTextBytes;

// RFC 6265's rule for a cookie's text, as browsers take it: no control
// character but tab, and no ';', which would end the field. Held to it, a
// cookie's raw form is one line whose attributes are the cookie's own.
bool isCleanField(const QByteArray& text)
{
    // Each byte is tested as unsigned, so bytes 0x80 and up pass, such as UTF-8 in a domain or
    // path. An empty text passes too, since none_of over nothing is true.
    return std::none_of(text.cbegin(), text.cend(), [](char c) {
        const auto byte = static_cast<uchar>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f || byte == ';';
    });
}

// Why cookie cannot be kept as it is; empty when it can.
QString cookieFault(const QNetworkCookie& cookie)
{
    // Tested first, because every later check would pass an empty name.
    if (cookie.name().isEmpty()) {
        return QStringLiteral("a cookie without a name");
    }
    // '=' is refused in the name only. In the raw form the first '=' splits name from value, so a
    // value may hold '=' and still read back the same.
    if (!isCleanField(cookie.name()) || cookie.name().contains('=')) {
        return QStringLiteral("a control character, ';' or '=' in a cookie's name");
    }
    if (!isCleanField(cookie.value())) {
        return QStringLiteral("a control character or ';' in a cookie's value");
    }
    // Domain and path are QStrings, so they are checked as UTF-8 bytes.
    if (!isCleanField(cookie.domain().toUtf8()) || !isCleanField(cookie.path().toUtf8())) {
        return QStringLiteral("a control character or ';' in a cookie's domain or path");
    }
    // An empty string means no fault, and callers test it with isEmpty.
    return QString();
}

// Blanks around a name or value are no part of it (RFC 6265 5.2); anything
// else stays, so that a line end is refused rather than cut off.
QByteArray withoutBlanks(const QByteArray& text)
{
    // Only space and tab count as blanks. A line end or any other control character stays in place
    // for cookieFault to refuse.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    int begin = 0;
    int end = text.size();
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    // Example: "  a b\t" gives begin 2 and end 5, so the result is "a b". An all-blank text ends
    // with begin equal to end and gives an empty array.
    while (end > begin && isBlank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

bool isExpired(const QNetworkCookie& cookie, const QDateTime& now)
{
    // A session cookie never counts as expired here. A persistent one is expired only when its
    // date is strictly before now.
    return !cookie.isSessionCookie() && cookie.expirationDate() < now;
}

// What tells two cookies of a jar apart (QNetworkCookie::hasSameIdentifier).
struct Identifier
{
    // Copies the three fields that hasSameIdentifier compares, so that an identifier can key a
    // QHash.
    explicit Identifier(const QNetworkCookie& cookie)
        : name(cookie.name())
        , domain(cookie.domain())
        , path(cookie.path())
    {}
    bool operator==(const Identifier& other) const
    {
        return name == other.name && domain == other.domain && path == other.path;
    }

    QByteArray name;
    QString domain;
    QString path;
};

uint qHash(const Identifier& identifier, uint seed = 0)
{
    // Chains the three field hashes, each one seeding the next, so equal identifiers always hash
    // alike. QHash finds this overload by argument-dependent lookup in this namespace.
    return ::qHash(identifier.path, ::qHash(identifier.domain, ::qHash(identifier.name, seed)));
}

// The host a cookie counts for: its domain, without the dot of one that the
// hosts below it get as well.
QString hostOf(const QNetworkCookie& cookie)
{
    const QString domain = cookie.domain();
    // Example: ".a.test" and "a.test" both give "a.test", so a domain cookie and a host-only
    // cookie of the same host share one bound.
    return domain.startsWith(QLatin1Char('.')) ? domain.mid(1) : domain;
}

} // namespace

// The single jar, a global with static storage. installSharedCookieJar lends it to managers
// without making them its owner.
SharedCookieJar sharedCookieJar;

bool SharedCookieJar::setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url)
{
    // The answer's cookies as the jar takes them one by one: a later one
    // replaces an earlier one alike.
    QList<QNetworkCookie> taken;
    // latest maps each identifier to the index of its last accepted cookie in taken. Of two alike
    // cookies in one answer, only the later one is kept.
    QHash<Identifier, int> latest;
    for (QNetworkCookie cookie : cookieList) {
        // normalize fills in a missing domain and path from url before the check and before the
        // identifier is taken. Identifiers then match the stored form of cookies already held.
        cookie.normalize(url);
        // validateCookie is QNetworkCookieJar's own test of whether url may set this cookie. A
        // refused cookie neither adds nor deletes anything.
        if (validateCookie(cookie, url)) {
            latest.insert(Identifier(cookie), taken.size());
            taken.append(cookie);
        }
    }
    // Nothing was accepted, so the jar is left untouched and the call returns false.
    if (taken.isEmpty()) {
        return false;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<QNetworkCookie> held = allCookies();
    QList<QNetworkCookie> cookies;
    cookies.reserve(held.size() + taken.size());
    for (const QNetworkCookie& cookie : held) {
        // A held cookie is left out whenever an accepted cookie shares its identifier, whether the
        // new one is live or expired. That is how an expired cookie deletes.
        if (!latest.contains(Identifier(cookie))) {
            cookies.append(cookie);
        }
    }
    // Newest last, as the jar keeps them; an expired one only deletes.
    bool added = false;
    QHash<QString, int> live;
    for (int i = 0; i < taken.size(); ++i) {
        const QNetworkCookie& cookie = taken.at(i);
        // Only the last cookie of each identifier is appended, in answer order, and only if it is
        // live. Example: an answer of A=1, B=2, A=3 appends B=2 and then A=3, and a held A is gone
        // either way.
        if (latest.value(Identifier(cookie)) == i && !isExpired(cookie, now)) {
            cookies.append(cookie);
            // Each host that gains a cookie starts at zero here. The next loop counts that host's
            // live cookies, old and new.
            live.insert(hostOf(cookie), 0);
            added = true;
        }
    }
    // Only hosts that gained a cookie from this answer are counted and trimmed. Other hosts are
    // left as they are.
    for (const QNetworkCookie& cookie : qAsConst(cookies)) {
        const auto host = live.find(hostOf(cookie));
        if (host != live.end() && !isExpired(cookie, now)) {
            ++*host;
        }
    }
    // A host over its bound loses its expired and then its oldest cookies.
    QHash<QString, int> excess;
    for (auto host = live.cbegin(); host != live.cend(); ++host) {
        // Example: a host with 182 live cookies after this answer gets an excess of 2.
        if (host.value() > kMaxCookiesPerHost) {
            excess.insert(host.key(), host.value() - kMaxCookiesPerHost);
        }
    }
    int dropped = 0;
    if (!excess.isEmpty()) {
        QList<QNetworkCookie> kept;
        kept.reserve(cookies.size());
        // One pass in jar order, oldest first. Every expired cookie of an over-bound host goes
        // without being counted; then its oldest live cookies go until the excess is used up. New
        // cookies sit at the end, so they go last.
        for (const QNetworkCookie& cookie : qAsConst(cookies)) {
            const auto over = excess.find(hostOf(cookie));
            if (over != excess.end() && isExpired(cookie, now)) {
                continue;
            }
            if (over != excess.end() && *over > 0) {
                --*over;
                ++dropped;
                continue;
            }
            kept.append(cookie);
        }
        cookies.swap(kept);
    }
    // The order built here, newest last, is the order save walks backwards.
    setAllCookies(cookies);
    if (dropped > 0) {
        qDebug().noquote() << QStringLiteral("SharedCookieJar: %1 cookies dropped for an answer "
                                             "of %2, the jar keeps %3 a host")
                                  .arg(dropped)
                                  .arg(utilities::shownAddress(url))
                                  .arg(kMaxCookiesPerHost);
    }
    // True only when at least one live cookie was added. An answer whose accepted cookies were all
    // expired returns false, even though it deleted cookies.
    return added;
}

bool SharedCookieJar::setPageCookie(const QUrl& url, const QString& name, const QString& value,
                                    QString* whyNot)
{
    // Blanks are trimmed after the Latin-1 conversion. toLatin1 turns any character outside
    // Latin-1 into '?'.
    const QNetworkCookie cookie(withoutBlanks(name.toLatin1()), withoutBlanks(value.toLatin1()));
    // The jar is given the bare cookie, which it makes host-only; held is how
    // it will keep it (the jar would read a domain already set as ".host").
    QNetworkCookie held = cookie;
    // held gets the host and default path that url gives it. The checks and the identifier match
    // below therefore test the form the jar will keep.
    held.normalize(url);
    QString fault = cookieFault(held);
    // The bound counts trimmed name and value bytes only. A total of 4096 is taken; 4097 is
    // refused.
    if (fault.isEmpty() && cookie.name().size() + cookie.value().size() > kMaxCookieBytes) {
        fault = QStringLiteral("a cookie longer than %1 bytes").arg(kMaxCookieBytes);
    }
    if (fault.isEmpty()) {
        const QList<QNetworkCookie> cookies = allCookies();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // A cookie that replaces one with the same identifier adds no cookie, so it is taken even
        // when the jar is full.
        const bool replaces = std::any_of(cookies.cbegin(), cookies.cend(),
                                          [&](const auto& c) { return c.hasSameIdentifier(held); });
        // Only live cookies count toward kMaxCookies; expired ones still held take no room.
        // Example: with 3000 live cookies a new name is refused, while an already held name is
        // replaced.
        const auto live = std::count_if(cookies.cbegin(), cookies.cend(),
                                        [&](const auto& c) { return !isExpired(c, now); });
        if (!replaces && live >= kMaxCookies) {
            fault = QStringLiteral("the jar holds %1 cookies already").arg(live);
        }
    }
    // The bare cookie goes in, not held, so the jar normalizes it itself. A session cookie is
    // never expired, so false here means validateCookie refused it.
    if (fault.isEmpty() && !setCookiesFromUrl({cookie}, url)) {
        fault = QStringLiteral("a cookie the address may not set");
    }
    // whyNot may be null. It is written only on failure, so on success it keeps whatever the
    // caller had in it.
    if (!fault.isEmpty() && whyNot != nullptr) {
        *whyNot = fault;
    }
    return fault.isEmpty();
}

void SharedCookieJar::save()
{
    const QList<QNetworkCookie> cookies = allCookies();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Newest first, as the jar puts a cookie it is given last.
    QList<QByteArray> lines;
    int size = 0;
    int refused = 0;
    int beyondBounds = 0;
    // Walked from the newest backwards, so the cookies left out at the count or byte bound are the
    // oldest.
    for (auto cookie = cookies.crbegin(); cookie != cookies.crend(); ++cookie) {
        if (isExpired(*cookie, now)) {
            continue;
        }
        // A held cookie whose text fails cookieFault is skipped, since its raw form might not read
        // back as one line with its own attributes.
        if (!cookieFault(*cookie).isEmpty()) {
            ++refused;
            continue;
        }
        // The full raw form carries domain, path, expiry and flags, so a restored cookie keeps
        // them. The '\n' that ends each line is what restore splits on.
        const QByteArray line = cookie->toRawForm(QNetworkCookie::Full) + '\n';
        // The byte test subtracts rather than adds, so no sum can overflow. A line that does not
        // fit is skipped, but a later, shorter one may still be taken; once kMaxCookies lines are
        // held, every further one is skipped.
        if (lines.size() == kMaxCookies || line.size() > kMaxSavedTextBytes - size) {
            ++beyondBounds;
            continue;
        }
        size += line.size();
        lines.append(line);
    }
    if (refused > 0) {
        qDebug().noquote() << QStringLiteral("SharedCookieJar::save: %1 cookies with text cookies "
                                             "do not allow are not saved")
                                  .arg(refused);
    }
    if (beyondBounds > 0) {
        qDebug().noquote() << QStringLiteral("SharedCookieJar::save: %1 older cookies are not "
                                             "saved, the jar keeps %2 cookies and %3 bytes")
                                  .arg(beyondBounds)
                                  .arg(kMaxCookies)
                                  .arg(kMaxSavedTextBytes);
    }
    QByteArray text;
    text.reserve(size);
    // lines were gathered newest first, so joining them backwards writes the text oldest first.
    // That is the order the jar keeps and restore reads.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        text += *line;
    }
    // Packing and then Base64 make the setting a Latin-1 string. restore undoes the two steps in
    // reverse order.
    const QByteArray packed = utilities::packText(text);
    settings::LocalSettings_ZippedCookies.setValue(QString::fromLatin1(packed.toBase64()));
}

void SharedCookieJar::restore()
{
    const QString stored = settings::LocalSettings_ZippedCookies.value();
    if (stored.isEmpty()) {
        return;
    }
    QByteArray text;
    QString whyNot;
    // The length check comes before any decoding, so an oversized setting costs no work.
    // unpackText is also held to kMaxSavedTextBytes of output.
    if (stored.size() > kMaxStoredChars) {
        whyNot = QStringLiteral("%1 characters, more than a saved jar holds").arg(stored.size());
    } else {
        whyNot = utilities::unpackText(QByteArray::fromBase64(stored.toLatin1()),
                                       kMaxSavedTextBytes, &text);
    }
    if (!whyNot.isEmpty()) {
        qDebug().noquote() << "SharedCookieJar::restore: the saved cookies are not read, " + whyNot;
        return;
    }
    // An empty unpacked text leaves the jar as it is rather than clearing it.
    if (text.isEmpty()) {
        return;
    }
    QList<QNetworkCookie> cookies;
    int dropped = 0;
    QString firstFault;
    int lineNumber = 0;
    // Splits on '\n', and a last line without one runs to the end of the text. Empty lines, such
    // as the one after the final '\n', are skipped but still counted in lineNumber.
    for (int start = 0; start < text.size();) {
        int end = text.indexOf('\n', start);
        if (end < 0) {
            end = text.size();
        }
        const QByteArray line = text.mid(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line.isEmpty()) {
            continue;
        }
        // parseCookies must give exactly one cookie. A line it reads as several cookies, or as
        // none, is dropped whole.
        const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(line);
        const QString fault =
            parsed.size() == 1 ? cookieFault(parsed.first()) : QStringLiteral("no one cookie");
        if (fault.isEmpty()) {
            cookies.append(parsed.first());
        } else if (dropped++ == 0) {
            firstFault = QStringLiteral("line %1: %2").arg(lineNumber).arg(fault);
        }
    }
    if (dropped > 0) {
        qDebug().noquote() << QStringLiteral("SharedCookieJar::restore: %1 saved lines are no "
                                             "well-formed cookie and are dropped, first %2")
                                  .arg(dropped)
                                  .arg(firstFault);
    }
    // Lines are oldest first, so keeping the last kMaxCookies keeps the newest. Example: 3005 good
    // lines lose the first 5.
    if (cookies.size() > kMaxCookies) {
        qDebug().noquote() << QStringLiteral("SharedCookieJar::restore: the %1 oldest saved "
                                             "cookies are dropped, the jar keeps %2")
                                  .arg(cookies.size() - kMaxCookies)
                                  .arg(kMaxCookies);
        cookies = cookies.mid(cookies.size() - kMaxCookies);
    }
    // Replaces the jar's cookies outright, so cookies set before restore are gone.
    setAllCookies(cookies);
}

void installSharedCookieJar(QNetworkAccessManager* manager)
{
    // A null manager is ignored.
    if (!manager) {
        return;
    }
    // setCookieJar is what sets the parent, so setParent(nullptr) must come after it.
    manager->setCookieJar(&sharedCookieJar);
    sharedCookieJar.setParent(nullptr);
}
