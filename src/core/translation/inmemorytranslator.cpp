#include "inmemorytranslator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include "utilities/utilities.h"

namespace utilities {
namespace Tr {

namespace {

// Far beyond any translation: Fennow's own are tens of KiB, Qt's largest a
// few hundred.
constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

// A compiled translation is a 16-byte header and then sections, each a tag
// byte, a big-endian 32-bit length and its bytes; the reader stops at a zero
// tag or length.
constexpr int kHeaderBytes = 16;
constexpr int kSectionHeadBytes = 5;
constexpr char kDependenciesTag = char(0x96);

// The file's bytes without its list of dependencies, so that loading them
// loads nothing else. A file whose sections do not fit is left as it is, for
// the translator to refuse.
QByteArray withoutDependencies(const QByteArray& content, bool* dropped)
{
    *dropped = false;
    if (content.size() < kHeaderBytes) {
        return content;
    }
    QByteArray kept = content.left(kHeaderBytes);
    int at = kHeaderBytes;
    while (at < content.size() - kSectionHeadBytes) {
        const char tag = content.at(at);
        const quint32 length = qFromBigEndian<quint32>(content.constData() + at + 1);
        if (tag == 0 || length == 0) {
            break;
        }
        const qint64 end = qint64(at) + kSectionHeadBytes + length;
        if (end > content.size()) {
            return content;
        }
        if (tag == kDependenciesTag) {
            *dropped = true;
        } else {
            kept.append(content.constData() + at, int(end - at));
        }
        at = int(end);
    }
    return *dropped ? kept : content;
}

} // namespace

InMemoryTranslator::InMemoryTranslator(QObject* parent)
    : QTranslator(parent)
{}

InMemoryTranslator::~InMemoryTranslator()
{
    // Out of use before the bytes it reads from go (the application object,
    // when it is its parent, has gone already).
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::removeTranslator(this);
    }
}

bool InMemoryTranslator::loadFile(const QString& path)
{
    QByteArray content;
    QString problem;
    if (!readPlainFile(path, kMaxFileBytes, &content, &problem)) {
        qWarning().noquote() << "utilities::Tr::InMemoryTranslator::loadFile: translation" << path
                             << "not read:" << problem;
        return false;
    }
    bool dropped = false;
    content = withoutDependencies(content, &dropped);
    if (dropped) {
        qDebug().noquote() << "utilities::Tr::InMemoryTranslator::loadFile: the dependencies of"
                           << path << "are not loaded";
    }
    // The translator reads the bytes in place; the member keeps them (the
    // same buffer) for as long as it does.
    if (!load(reinterpret_cast<const uchar*>(content.constData()), content.size())) {
        m_content.clear();
        qWarning().noquote() << "utilities::Tr::InMemoryTranslator::loadFile:" << path
                             << "is no translation file";
        return false;
    }
    m_content = content;
    return true;
}

bool InMemoryTranslator::loadNamed(const QString& baseName, const QString& directory)
{
    const QString prefix = QFileInfo(baseName).isRelative() && !directory.isEmpty()
                               ? QDir(directory).path() + QLatin1Char('/')
                               : QString();
    QString name = baseName;
    for (;;) {
        for (const QString& candidate : {prefix + name + QStringLiteral(".qm"), prefix + name}) {
            const QFileInfo file(candidate);
            if (file.isReadable() && file.isFile()) {
                return loadFile(candidate);
            }
        }
        const int cut =
            qMax(name.lastIndexOf(QLatin1Char('_')), name.lastIndexOf(QLatin1Char('.')));
        if (cut <= 0) {
            return false;
        }
        name.truncate(cut);
    }
}

} // namespace Tr
} // namespace utilities
