#include "extractthread.h"

#include <cstring>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <unistd.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include "extract/archivehandle.h"
#include "extract/growingfiledevice.h"
#include "extract/outputpath.h"

namespace {

const unsigned long kPollMs = 100;
const qint64 kZipBuffer = 102400;
// How long stop() waits for the thread before it returns.
const unsigned long kStopWaitMs = 500;

} // namespace

ExtractThread::ExtractThread(const QString& downloadFolder)
    : m_downloadFolder(downloadFolder)
{}

ExtractThread::~ExtractThread()
{
    qDebug() << "ExtractThread::~ExtractThread";
    // Owners stop the thread first and keep it until it has ended; destroying
    // a running QThread would abort, so a thread still running is waited for.
    if (isRunning()) {
        stop();
        wait();
    }
}

void ExtractThread::setDownloadFolder(const QString& folder)
{
    if (isRunning()) {
        qWarning() << "ExtractThread::setDownloadFolder while an extraction runs";
        return;
    }
    m_downloadFolder = folder;
}

void ExtractThread::startExtraction(const QString& path, qint64 expectedSize)
{
    if (isRunning()) {
        qWarning() << "ExtractThread::startExtraction already running";
        return;
    }
    QMutexLocker lock(&m_mutex);
    m_archivePath = path;
    m_expectedSize = expectedSize;
    m_stop = false;
    m_pause = false;
    m_password.clear();
    lock.unlock();
    start(QThread::InheritPriority);
}

void ExtractThread::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_waitCondition.wakeAll();
    }
    // Every read, volume wait, question and written piece looks at the flag,
    // so the thread ends soon. It is never terminated: killed inside the
    // archive library or while it holds a lock (the log's, the allocator's),
    // it would leave them locked for the whole program.
    if (!wait(kStopWaitMs)) {
        qWarning() << "ExtractThread::stop: the extraction has not ended yet; it ends at its "
                      "next read";
    }
}

void ExtractThread::pause()
{
    QMutexLocker lock(&m_mutex);
    m_pause = true;
    qDebug() << "Extraction paused";
}

void ExtractThread::resume()
{
    QMutexLocker lock(&m_mutex);
    m_pause = false;
    m_waitCondition.wakeAll();
    qDebug() << "Extraction resumed";
}

void ExtractThread::setCredentials(const utilities::Credentials& credentials)
{
    QMutexLocker lock(&m_mutex);
    m_password = credentials.password;
    m_pause = false;
    m_waitCondition.wakeAll();
}

QString ExtractThread::currentVolume() const
{
    QMutexLocker lock(&m_mutex);
    return m_currentVolume;
}

void ExtractThread::setCurrentVolume(const QString& volume)
{
    QMutexLocker lock(&m_mutex);
    m_currentVolume = volume;
}

bool ExtractThread::IsStopped()
{
    // Every wait of the RAR layer asks this: a paused extraction holds there.
    return checkPauseOrStop();
}

bool ExtractThread::checkPauseOrStop()
{
    QMutexLocker lock(&m_mutex);
    while (m_pause && !m_stop) {
        qDebug() << "ExtractThread is paused - waiting";
        m_waitCondition.wait(&m_mutex);
    }
    return m_stop;
}

void ExtractThread::askPassword()
{
    {
        QMutexLocker lock(&m_mutex);
        m_pause = true;
    }
    // Emitted without the lock: the answer may come back on any connection.
    emit needPassword(this);
    QMutexLocker lock(&m_mutex);
    while (m_pause && !m_stop) {
        m_waitCondition.wait(&m_mutex);
    }
    m_pause = false;
}

QString ExtractThread::outputPath(const QString& archivedName) const
{
    const QStringList components = extract::containedComponents(archivedName);
    return components.isEmpty() ? QString() : extract::joinPath(m_downloadFolder, components);
}

void ExtractThread::run()
{
    setCurrentVolume(m_archivePath);
    if (m_archivePath.endsWith(QLatin1String(".zip"))) {
        extractZip();
    } else if (m_archivePath.endsWith(QLatin1String(".rar"))) {
        extractRar();
    }
    setCurrentVolume(QString());
}

qint64 ExtractThread::GetStreamSize(const char* volume)
{
    const QString name = QFile::decodeName(volume);
    qDebug().noquote() << QStringLiteral("GetStreamSize ") + name;
    if (name != QDir::toNativeSeparators(m_archivePath)) {
        bool logged = false;
        while (!QFileInfo::exists(name)) {
            if (!logged) {
                qDebug().noquote() << QStringLiteral("Waiting for ") + name;
                logged = true;
            }
            if (checkPauseOrStop()) {
                return -1;
            }
            // A stop or resume wakes this wait at once.
            QMutexLocker lock(&m_mutex);
            if (!m_stop && !m_pause) {
                m_waitCondition.wait(&m_mutex, kPollMs);
            }
        }
    }
    return m_expectedSize;
}

int ExtractThread::unrarCallback(unsigned int message, intptr_t userData, intptr_t p1, intptr_t p2)
{
    auto* self = reinterpret_cast<ExtractThread*>(userData);
    switch (message) {
    case RAR_CHANGE_VOLUME: {
        const QString volume = QFile::decodeName(reinterpret_cast<const char*>(p1));
        qDebug().noquote() << QStringLiteral("Next volume: ") + volume;
        if (self->IsStopped()) {
            return -1;
        }
        self->setCurrentVolume(volume);
        return 0;
    }
    case RAR_PROCESS_DATA:
        self->m_entryDone += p2;
        emit self->extractProgress(self->m_entryDone, self->m_entrySize);
        return self->checkPauseOrStop() ? -1 : 0;
    case RAR_NEED_PASSWORD: {
        if (self->IsStopped()) {
            return -1;
        }
        QMutexLocker lock(&self->m_mutex);
        const bool ask = self->m_password.isEmpty();
        lock.unlock();
        if (ask) {
            self->askPassword();
            if (self->IsStopped()) {
                return -1;
            }
        }
        lock.relock();
        const QByteArray password = self->m_password.toLatin1();
        lock.unlock();
        if (!password.isEmpty() && p2 > 0) {
            const size_t length =
                qMin<size_t>(static_cast<size_t>(password.size()), static_cast<size_t>(p2) - 1);
            char* buffer = reinterpret_cast<char*>(p1);
            std::memcpy(buffer, password.constData(), length);
            buffer[length] = '\0';
        }
        return 0;
    }
    default:
        return 0;
    }
}

void ExtractThread::extractRar()
{
    QByteArray archiveName = QFile::encodeName(QDir::toNativeSeparators(m_archivePath));
    // The extended form also tells whether the archive is a volume set.
    ArchiveOpenDataEx openData = {};
    openData.ArcName = archiveName.data();
    openData.OpenMode = RAR_OM_EXTRACT;
    ArchiveHandle handle = OpenArchiveHandleEx(&openData, this);
    if (!handle) {
        emit extractError(QStringLiteral("open"));
        qWarning() << "Failed to open archive: " << openData.OpenResult;
        return;
    }
    const extract::ArchiveVolumes volumes(m_archivePath, openData.Flags & RAR_OF_VOLUME);
    SetArchiveCallback(handle, &ExtractThread::unrarCallback, reinterpret_cast<intptr_t>(this));

    QByteArray destination = QFile::encodeName(QDir::toNativeSeparators(m_downloadFolder));
    ArchiveHeaderData header = {};
    for (int count = 0;; ++count) {
        const int result = ReadArchiveHeader(handle, &header);
        if (result == RAR_END_ARCHIVE) {
            break;
        }
        if (result != RAR_SUCCESS) {
            qWarning() << "Rar header error " << result;
            emit extractError(QStringLiteral("header"));
            CloseArchiveHandle(handle);
            return;
        }
        if (count == 0 && (header.Flags & RAR_HF_SPLIT_BEFORE)) {
            emit extractError(QStringLiteral("not first"));
            CloseArchiveHandle(handle);
            return;
        }
        const QString entry = QFile::decodeName(header.FileName);
        if ((header.Flags & RAR_HF_DIRECTORY) == RAR_HF_DIRECTORY) {
            qDebug().noquote() << QStringLiteral("Directory entry ") + entry;
        } else {
            qDebug().noquote() << QStringLiteral("Processing file ") + entry;
            // A name that would leave the folder or replace a volume is
            // refused by the layer and never reported as a file of this
            // download: it might be removed with the download's files.
            const QString output = outputPath(entry);
            if (!output.isEmpty() && !volumes.contains(output)) {
                emit extractFilename(output);
            }
            m_entrySize = static_cast<qint64>((static_cast<quint64>(header.UnpSizeHigh) << 32) |
                                              header.UnpSize);
            m_entryDone = 0;
            const int processed =
                ProcessArchiveFile(handle, RAR_EXTRACT, destination.data(), header.FileName);
            if (processed != RAR_SUCCESS) {
                qWarning() << "Processing file error: " << processed;
                emit extractError(entry);
            }
        }
        if (checkPauseOrStop()) {
            break;
        }
    }
    CloseArchiveHandle(handle);
    qDebug() << "RAR archive closed";
}

void ExtractThread::extractZip()
{
    GrowingFileDevice device(m_archivePath, m_expectedSize, [this] { return IsStopped(); });
    QuaZip zip(&device);
    if (!device.open(QIODevice::ReadOnly) || !zip.open(QuaZip::mdUnzip) || !zip.goToFirstFile()) {
        emit extractError(QStringLiteral("open for read"));
        qWarning().noquote() << QStringLiteral("ExtractThread::extractZip cannot read ") +
                                    m_archivePath;
        return;
    }
    QuaZipFileInfo64 info;
    zip.getCurrentFileInfo(&info);
    const QString output = outputPath(info.name);
    const QString target =
        output.isEmpty()
            ? QString()
            : extract::prepareOutputPath(m_downloadFolder, extract::containedComponents(info.name));
    if (target.isEmpty() || extract::ArchiveVolumes(m_archivePath, false).contains(target)) {
        qWarning().noquote() << QStringLiteral("ExtractThread::extractZip refused ") + info.name;
        emit extractError(QStringLiteral("open for write"));
        return;
    }
    emit extractFilename(output);

    // Bit 0 of the general purpose flags marks an encrypted entry.
    const bool encrypted = info.flags & 0x0001;
    if (encrypted) {
        QMutexLocker lock(&m_mutex);
        const bool ask = m_password.isEmpty();
        lock.unlock();
        if (ask) {
            askPassword();
        }
        if (IsStopped()) {
            return;
        }
    }
    QMutexLocker lock(&m_mutex);
    const QByteArray password = m_password.toLatin1();
    lock.unlock();
    if (encrypted && password.isEmpty()) {
        qWarning().noquote() << QStringLiteral("ExtractThread::extractZip no password for ") +
                                    info.name;
        emit extractError(info.name);
        return;
    }

    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly, encrypted ? password.constData() : nullptr)) {
        emit extractError(QStringLiteral("open for read"));
        return;
    }
    const int fd = extract::createOutputFile(target);
    QFile out;
    if (fd < 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            ::close(fd);
        }
        emit extractError(QStringLiteral("open for write"));
        return;
    }

    QByteArray buffer(static_cast<int>(kZipBuffer), Qt::Uninitialized);
    qint64 done = 0;
    QString fault;
    for (;;) {
        const qint64 got = entry.read(buffer.data(), kZipBuffer);
        if (got < 0) {
            fault = extract::readFault(done, QStringLiteral("error %1").arg(entry.getZipError()));
        }
        if (got <= 0) {
            break;
        }
        if (out.write(buffer.constData(), got) != got) {
            fault = extract::writeFault(out.errorString());
            break;
        }
        done += got;
        emit extractProgress(done, m_expectedSize);
        if (checkPauseOrStop()) {
            break;
        }
    }
    out.close();
    entry.close();
    // A wrong password or broken data shows as a read or checksum error, or
    // as an entry that ends short: the layer checks the checksum only after
    // the stored size, and a wrong password turns the data into garbage that
    // now and then inflates to a few bytes and ends without an error.
    const qint64 size = static_cast<qint64>(info.uncompressedSize);
    if (fault.isEmpty() && entry.getZipError() == UNZ_CRCERROR) {
        fault = extract::checksumFault();
    } else if (fault.isEmpty() && entry.getZipError() != UNZ_OK) {
        fault = extract::readFault(done, QStringLiteral("error %1").arg(entry.getZipError()));
    } else if (fault.isEmpty() && done != size) {
        fault = extract::lengthFault(done, size);
    }
    // A stopped extraction keeps what it wrote, as the RAR layer does.
    if (!fault.isEmpty() && !IsStopped()) {
        extract::removeBrokenEntry(target, info.name, fault);
        emit extractError(info.name);
    }
    zip.close();
}
