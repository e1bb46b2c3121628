/*
 * Makes a throwaway EC certificate and key by running the openssl command-line tool in a folder,
 * then loads both into Qt objects. A current certificate comes from one self-signed req call. An
 * expired one needs a request plus a minimal authority setup (index, serial and config files
 * written here) so that fixed past dates can be set. create must succeed before the path,
 * certificate, key or trustInThisProcess give usable values.
 */
#include "testcertificate.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>

namespace testsupport {

namespace {

// Runs openssl in folder and waits up to 60 seconds. A timeout, a crash, a non-zero exit or a
// failed start all count as failure, and the merged output is logged then.
bool runOpenssl(const QString& folder, const QStringList& arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    // What it says is shown only when it fails.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // waitForFinished also returns false when the program could not be started, so a missing
    // openssl ends up here too.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        qWarning().noquote() << "TestCertificate: openssl failed:"
                             << QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

// False unless every byte was written; an empty text yields an empty file.
bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

bool TestCertificate::create(const QString& folder, Validity validity)
{
    const QString certificatePath = QDir(folder).filePath(QStringLiteral("certificate.pem"));
    const QString keyPath = QDir(folder).filePath(QStringLiteral("key.pem"));
    // An elliptic-curve key is made at once, unlike an RSA one.
    const QStringList keyAndName = {QStringLiteral("-newkey"),
                                    QStringLiteral("ec"),
                                    QStringLiteral("-pkeyopt"),
                                    QStringLiteral("ec_paramgen_curve:prime256v1"),
                                    QStringLiteral("-nodes"),
                                    QStringLiteral("-subj"),
                                    QStringLiteral("/CN=127.0.0.1"),
                                    QStringLiteral("-addext"),
                                    QStringLiteral("subjectAltName=IP:127.0.0.1"),
                                    QStringLiteral("-keyout"),
                                    keyPath};
    // A current certificate is valid from now for two days.
    if (validity == Validity::Current) {
        if (!runOpenssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} +
                                    keyAndName +
                                    QStringList{QStringLiteral("-days"), QStringLiteral("2"),
                                                QStringLiteral("-out"), certificatePath})) {
            return false;
        }
    } else {
        // Only the authority tool sets dates in the past: a minimal one signs
        // the request with its own key.
        const QDir dir(folder);
        const QString request = dir.filePath(QStringLiteral("request.pem"));
        const QString config = dir.filePath(QStringLiteral("authority.cnf"));
        // Writes the files the ca command reads from its working directory, then makes a request
        // and signs it; the chain stops at the first step that fails.
        if (!writeText(dir.filePath(QStringLiteral("index.txt")), QByteArray()) ||
            !writeText(dir.filePath(QStringLiteral("serial")), "01\n") ||
            !writeText(config, "[ca]\ndefault_ca = own\n[own]\ndatabase = index.txt\n"
                               "new_certs_dir = .\nserial = serial\ndefault_md = sha256\n"
                               "policy = any\ncopy_extensions = copy\n[any]\n"
                               "commonName = supplied\n") ||
            !runOpenssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-new")} +
                                    keyAndName + QStringList{QStringLiteral("-out"), request}) ||
            !runOpenssl(folder,
                        {QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-notext"),
                         QStringLiteral("-config"), config, QStringLiteral("-selfsign"),
                         QStringLiteral("-keyfile"), keyPath, QStringLiteral("-in"), request,
                         QStringLiteral("-out"), certificatePath, QStringLiteral("-startdate"),
                         QStringLiteral("20000101000000Z"), QStringLiteral("-enddate"),
                         QStringLiteral("20010101000000Z")})) {
            return false;
        }
    }
    // Both files are read back as PEM, and the key as EC to match the curve asked for. If either
    // fails to load, create returns false, although m_certificatePath is already set.
    QFile certificate(certificatePath);
    QFile key(keyPath);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        return false;
    }
    m_certificate = QSslCertificate(&certificate, QSsl::Pem);
    m_key = QSslKey(&key, QSsl::Ec, QSsl::Pem);
    m_certificatePath = certificatePath;
    return !m_certificate.isNull() && !m_key.isNull();
}

// Edits the process-wide default SSL configuration, adding this certificate to the authorities it
// already holds.
void TestCertificate::trustInThisProcess() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(m_certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace testsupport
