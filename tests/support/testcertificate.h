#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace testsupport {

// A self-signed certificate for 127.0.0.1, made with the openssl tool when a
// test runs, so that no key is ever kept with the sources. Only a program
// that is told to trust it (a test process, or the program under test through
// its settings) accepts the test server's https.
class TestCertificate
{
public:
    enum class Validity { Current, Expired };

    // Writes certificate.pem and key.pem into folder; false when openssl
    // fails. An expired one was valid throughout the year 2000 only.
    bool create(const QString& folder, Validity validity = Validity::Current);

    QString certificatePath() const { return m_certificatePath; }
    QSslCertificate certificate() const { return m_certificate; }
    QSslKey key() const { return m_key; }

    // This process trusts the certificate from now on (besides no other).
    void trustInThisProcess() const;

private:
    QString m_certificatePath;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

} // namespace testsupport
