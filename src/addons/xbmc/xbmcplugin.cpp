/*
 * Describes one XBMC add-on folder and runs its Python script to fill the add-on's listing.
 * setPath reads the icon and addon.xml when the plugin is built. activate reads the English string
 * table and settings.xml, then runs the script for the root listing. The script thread calls back
 * into addItem, setResolvedUrl, setting, setSetting and localizedString while the GUI thread
 * blocks in runScript. m_settings owns its records, and m_setByScript keeps script-made values
 * across rereads of settings.xml.
 */
#include "xbmc/xbmcplugin.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QImageReader>

#include "python/pythonhost.h"
#include "python/xbmcthread.h"
#include "utilities/utilities.h"
#include "xbmc/xbmcchannel.h"

namespace {

// Far beyond what add-ons ship; the descriptor of every add-on is read at
// each start, before the window shows.
constexpr qint64 kMaxDescriptorBytes = 1024 * 1024;
// Cap on the bytes of strings.xml and settings.xml, which readDocument refuses to parse beyond.
constexpr qint64 kMaxTableBytes = 4 * 1024 * 1024;
// Nesting limit passed to utilities::readXmlFile for every document read here.
constexpr int kMaxElementDepth = 64;
// Icons are drawn at 16 to 64 pixels; a picture far beyond that (a few
// bytes of PNG can claim a picture of GiB) is not decoded.
constexpr qint64 kMaxIconBytes = 4 * 1024 * 1024;
constexpr int kMaxIconSide = 1024;

// Only a picture within the limits becomes the add-on's icon; the icon
// itself is read when it is first drawn.
bool iconWithinLimits(const QString& file)
{
    // Checks run cheapest first: that it is a file, then its byte size, and only then the picture
    // header.
    const QFileInfo info(file);
    QString refusal;
    if (!info.isFile()) {
        refusal = QStringLiteral("not a file");
    } else if (info.size() > kMaxIconBytes) {
        refusal = QStringLiteral("larger than %1 bytes").arg(kMaxIconBytes);
    } else {
        // QImageReader::size() reads only the header, so the claimed dimensions are tested without
        // decoding the pixels.
        QImageReader reader(file);
        const QSize size = reader.size();
        if (!size.isValid()) {
            refusal = QStringLiteral("not a picture: ") + reader.errorString();
        } else if (size.width() > kMaxIconSide || size.height() > kMaxIconSide) {
            refusal = QStringLiteral("%1 x %2 pixels, more than %3 a side")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(kMaxIconSide);
        }
    }
    if (!refusal.isEmpty()) {
        qWarning().noquote() << QStringLiteral("XbmcPlugin::setPath: icon %1 left out (%2)")
                                    .arg(QDir::toNativeSeparators(file), refusal);
        return false;
    }
    return true;
}

// A file of the add-on's folder, when it is there and can be read within
// the limits; one that is there but cannot be read is logged.
bool readDocument(const QString& fileName, qint64 maxBytes, QDomDocument* document)
{
    if (!QFileInfo::exists(fileName)) {
        return false;
    }
    QString problem;
    if (!utilities::readXmlFile(fileName, maxBytes, kMaxElementDepth, document, &problem)) {
        qWarning().noquote() << "XbmcPlugin::readDocument: skipped" << fileName
                             << "(" + problem + ")";
        return false;
    }
    return true;
}

// Base-10 integer of an attribute; "", "abc" or "12x" all give 0, which callers treat as no id.
int decimal(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

// Position in names plus one matches the enum order, e.g. "labelenum" is at index 2 and gives 3,
// kLabelEnum; kAddedByScript is never produced here.
int XbmcSettingRecord::typeCode(const QString& typeText)
{
    static const char* const names[] = {"enum", "folder", "labelenum", "text", "bool", "select"};
    for (int i = 0; i < 6; ++i) {
        if (typeText == QLatin1String(names[i])) {
            return i + 1;
        }
    }
    return kNone;
}

QString XbmcSettingRecord::effectiveValue(const XbmcPlugin* plugin) const
{
    // With values "32001|32002" and no value, this answers the string with id 32001; a non-numeric
    // first choice gives id 0, which readStrings never stores, so the answer is empty.
    if (value.isEmpty() && type == kSelect && !values.isEmpty() && plugin != nullptr) {
        return plugin->localizedString(decimal(values.first()));
    }
    return value;
}

XbmcPlugin::XbmcPlugin(const QString& path, const QString& name, const QString& id)
    : BaseNavigationPlugin(QStringLiteral("XBMC"), id, name,
                           QIcon(QStringLiteral(":/plugins_button.png")), 0)
{
    // With an empty path nothing is read, and name, id and the default button icon stay as given.
    if (!path.isEmpty()) {
        setPath(path);
    }
}

XbmcPlugin::~XbmcPlugin()
{
    // m_settings holds owning raw pointers, so each record is deleted along with the thread.
    delete m_thread;
    qDeleteAll(m_settings);
}

void XbmcPlugin::setPath(const QString& path)
{
    BasePlugin::setPath(path);
    const QString icon = path + QStringLiteral("/icon.png");
    // A missing or refused icon keeps the icon given in the constructor.
    if (QFileInfo::exists(icon) && iconWithinLimits(icon)) {
        setIcon(QIcon(icon));
    }
    readAddonXml();
}

void XbmcPlugin::readAddonXml()
{
    // One that cannot be opened counts as missing; one that cannot be read
    // whole within the limits leaves the add-on invalid.
    const QFileInfo descriptor(path() + QStringLiteral("/addon.xml"));
    if (descriptor.isFile() && descriptor.isReadable()) {
        QDomDocument document;
        if (!readDocument(descriptor.filePath(), kMaxDescriptorBytes, &document)) {
            return;
        }
        const QDomElement root = document.documentElement();
        if (root.tagName() != QLatin1String("addon")) {
            return;
        }
        // Each attribute falls back to the current value, so an addon.xml without it keeps the
        // name, version or id already set.
        setName(root.attribute(QStringLiteral("name"), name()));
        setVersion(root.attribute(QStringLiteral("version"), version()));
        setId(root.attribute(QStringLiteral("id"), id()));
        // Every pluginsource extension with a library overwrites m_scriptFile, so the last one
        // wins; with none, "default.py" stays.
        for (QDomElement extension = root.firstChildElement(QStringLiteral("extension"));
             !extension.isNull();
             extension = extension.nextSiblingElement(QStringLiteral("extension"))) {
            const QString library = extension.attribute(QStringLiteral("library"));
            if (extension.attribute(QStringLiteral("point")) ==
                    QLatin1String("xbmc.python.pluginsource") &&
                !library.isEmpty()) {
                m_scriptFile = library;
            }
        }
        // Reached only for a readable file whose root is "addon"; the early returns above also
        // skip setHasScript below.
        setValid(true);
    }
    // A script named outside the folder (absolute, "..", a link leading
    // out) does not count: the add-on then has none.
    const QString script = containedScriptPath(path(), m_scriptFile);
    setHasScript(!script.isEmpty() && QFileInfo(script).isFile());
}

void XbmcPlugin::readStrings()
{
    QDomDocument document;
    if (!readDocument(path() + QStringLiteral("/resources/language/English/strings.xml"),
                      kMaxTableBytes, &document)) {
        return;
    }
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("strings")) {
        return;
    }
    // Any child tag is taken, and a repeated id replaces the earlier text. m_strings is never
    // cleared, so a reread after a failed activation merges into the old table.
    for (QDomElement entry = root.firstChildElement(); !entry.isNull();
         entry = entry.nextSiblingElement()) {
        const int id = decimal(entry.attribute(QStringLiteral("id")));
        if (id != 0) {
            m_strings.insert(id, entry.text());
        }
    }
}

void XbmcPlugin::readSettings()
{
    // Each failed activation reads the file again: the new reading replaces
    // the earlier one, and only the values a script set outlive it.
    QList<XbmcSettingRecord> setByScript;
    QSet<QString> kept;
    for (const XbmcSettingRecord* record : qAsConst(m_settings)) {
        if (m_setByScript.contains(record->id) && !kept.contains(record->id)) {
            kept.insert(record->id);
            setByScript.append(*record);
        }
    }
    qDeleteAll(m_settings);
    m_settings.clear();
    readSettingsFile();
    for (const XbmcSettingRecord& record : qAsConst(setByScript)) {
        // setSetting overwrites the value of the freshly read record of that id, or adds the
        // record if the file no longer has it.
        setSetting(record);
    }
}

void XbmcPlugin::readSettingsFile()
{
    QDomDocument document;
    if (!readDocument(path() + QStringLiteral("/resources/settings.xml"), kMaxTableBytes,
                      &document)) {
        return;
    }
    for (QDomElement element = document.documentElement().firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        // An element that is not a setting itself, such as a category, has its children tried
        // instead; deeper nesting is not searched.
        if (parseSetting(element)) {
            continue;
        }
        // Settings grouped one level deep, in categories for instance.
        for (QDomElement inner = element.firstChildElement(); !inner.isNull();
             inner = inner.nextSiblingElement()) {
            parseSetting(inner);
        }
    }
}

bool XbmcPlugin::parseSetting(const QDomElement& element)
{
    // lvalues takes precedence; either text is split on '|', so "a|b|c" gives three choices.
    QString valuesText = element.attribute(QStringLiteral("lvalues"));
    if (valuesText.isEmpty()) {
        valuesText = element.attribute(QStringLiteral("values"));
    }
    auto* record = new XbmcSettingRecord;
    record->value = element.attribute(QStringLiteral("default"));
    record->type = XbmcSettingRecord::typeCode(element.attribute(QStringLiteral("type")));
    record->label = decimal(element.attribute(QStringLiteral("label")));
    record->id = element.attribute(QStringLiteral("id"));
    if (!valuesText.isEmpty()) {
        record->values = valuesText.split(QLatin1Char('|'));
    }
    // A record without id or with an unknown type is dropped, and false tells readSettingsFile to
    // look inside the element. A duplicate id is appended again, and setting() finds the first.
    if (record->id.isEmpty() || record->type == XbmcSettingRecord::kNone) {
        delete record;
        return false;
    }
    m_settings.append(record);
    return true;
}

bool XbmcPlugin::activate()
{
    // m_activated turns true only after a run without error, so each failed activation reads
    // strings and settings again and reruns the script.
    if (!m_activated) {
        readStrings();
        readSettings();
        m_activated = runScript(QString());
    }
    return m_activated;
}

bool XbmcPlugin::deactivate()
{
    return !isScriptRunning();
}

namespace {
// Shared by all add-ons and changed only by runScript, around its wait on the GUI thread.
int runningScripts = 0;
} // namespace

int XbmcPlugin::runsInProgress()
{
    return runningScripts;
}

QUrl XbmcPlugin::itemUrl(int index, bool resolve)
{
    if (resolve) {
        // Remembered so that setResolvedUrl can still find the item when no channel is current.
        m_resolveIndex = index;
    }
    return BaseNavigationPlugin::itemUrl(index, resolve);
}

QStringList XbmcPlugin::scriptArguments(const QString& folder, const QString& url)
{
    QString base = QStringLiteral("plugin://") + QDir(folder).dirName() + QLatin1Char('/');
    QString query;
    if (url.contains(QLatin1Char('?'))) {
        // The query is cut at the length of the base; the URL's beginning is
        // not compared with it.
        query = url.mid(base.size());
    } else if (!url.isEmpty()) {
        // A URL without a query becomes the first argument whole, and the query stays empty. An
        // empty URL, as activate passes, runs the root listing.
        base = url;
    }
    // The second argument is the handle; addItem ignores the handle it gets back.
    return {base, QStringLiteral("0"), query};
}

bool XbmcPlugin::runScript(const QString& url)
{
    // Refuses a nested run, for instance from a sink on the script thread, which would otherwise
    // delete the thread that is running.
    if (isScriptRunning()) {
        qWarning() << "XbmcPlugin::runScript: a run of" << name() << "is still going";
        setLastError(QStringLiteral("A script of this add-on is already running"));
        return false;
    }
    // The previous run's thread is deleted only here, so errorText stays readable until the next
    // run.
    delete m_thread;
    m_thread = new XbmcThread(path(), m_scriptFile, scriptArguments(path(), url));
    // m_running and the counter bracket the whole blocking wait, which is what deactivate and
    // runsInProgress report.
    m_running = true;
    ++runningScripts;
    const bool ended = m_thread->runAndWait();
    --runningScripts;
    m_running = false;
    if (!ended) {
        // Still running at exit: left alone, the process ends under it.
        setLastError(QString::fromLatin1(XbmcThread::kInterruptedText));
        m_thread = nullptr;
        return false;
    }
    // Success means the thread reported no error text; an empty text gives true.
    setLastError(m_thread->errorText());
    return lastError().isEmpty();
}

QString XbmcPlugin::profilePath()
{
    return utilities::dataDirectory(QStringLiteral("XbmcPlugin"));
}

bool XbmcPlugin::addItem(int, const XbmcItemRecord* item, int)
{
    if (item == nullptr) {
        return false;
    }
    // At the root every item becomes a top-level channel. Deeper, it goes to the open channel, and
    // false when no XbmcChannel is open or it refuses the child.
    if (depth() == 0) {
        addChannel(new XbmcChannel(item, this, 0));
        return true;
    }
    auto* channel = dynamic_cast<XbmcChannel*>(currentChannel());
    return channel != nullptr && channel->addChild(item);
}

void XbmcPlugin::setResolvedUrl(const QString& url)
{
    // The open channel takes the URL first; only without one does the item last asked for with
    // resolve set get it.
    if (auto* channel = dynamic_cast<XbmcChannel*>(currentChannel())) {
        channel->setUrl(url);
    } else if (auto* target = dynamic_cast<XbmcChannel*>(channelAt(m_resolveIndex))) {
        target->setUrl(url);
    }
}

const XbmcSettingRecord& XbmcPlugin::setting(const QString& id) const
{
    // An unknown id gets a shared record with empty id and value and type kNone. A returned record
    // lives only until readSettings deletes the records.
    static const XbmcSettingRecord empty;
    for (const XbmcSettingRecord* record : m_settings) {
        if (record->id == id) {
            return *record;
        }
    }
    return empty;
}

void XbmcPlugin::setSetting(const XbmcSettingRecord& record)
{
    // Records that parseSetting would reject are ignored and not marked as set by the script.
    if (record.id.isEmpty() || record.type == XbmcSettingRecord::kNone) {
        return;
    }
    m_setByScript.insert(record.id);
    for (XbmcSettingRecord* existing : m_settings) {
        if (existing->id == record.id) {
            // Only the value changes; type, label and choices stay as read from settings.xml.
            existing->value = record.value;
            return;
        }
    }
    m_settings.append(new XbmcSettingRecord(record));
}

QString XbmcPlugin::localizedString(int id) const
{
    // An unknown id gives an empty string.
    return m_strings.value(id);
}
