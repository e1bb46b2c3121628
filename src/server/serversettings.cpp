#include "serversettings.h"

#include <algorithm>

#include <QSslCertificate>
#include <QSslConfiguration>

#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "utilities/utilities.h"

namespace settings {

RegistryProperty<QString> UpdateURL(makeKey("UpdateURL"), QString(), true);
RegistryProperty<QString> CACertificates(makeKey("CACertificates"), QString(), true);

} // namespace settings

namespace server_communications {

namespace {

// A bundle of every public authority takes a few hundred KiB.
const qint64 kMaxCertificateFileBytes = 16 * 1024 * 1024;

const bool callbacksRegistered = [] {
    settings::StorageManager::instance()->registerPostLoadCallback(&applyLoginAddressOverride);
    settings::StorageManager::instance()->registerPostLoadCallback(&trustHandSetCertificates);
    return true;
}();

} // namespace

void applyLoginAddressOverride()
{
    const QString url = settings::UpdateURL.value();
    if (!url.isEmpty()) {
        settings::LocalSettings_UpdateURL.setValue(url);
    }
}

void trustHandSetCertificates()
{
    const QString path = settings::CACertificates.value();
    if (path.isEmpty()) {
        return;
    }
    // The one file named, read as a plain file: no name pattern, no search
    // through a folder, nothing opened that could wait for a writer.
    QByteArray content;
    QString problem;
    QList<QSslCertificate> added;
    if (utilities::readPlainFile(path, kMaxCertificateFileBytes, &content, &problem)) {
        added = QSslCertificate::fromData(content, QSsl::Pem);
        added.erase(
            std::remove_if(added.begin(), added.end(),
                           [](const QSslCertificate& certificate) { return certificate.isNull(); }),
            added.end());
        problem = QStringLiteral("no certificate in it");
    }
    if (added.isEmpty()) {
        // The settings load before the log is on: the line waits for it.
        settings::StorageManager::instance()->noteLoadProblem(
            QStringLiteral("trustHandSetCertificates: CACertificates \"%1\" is not used: %2")
                .arg(path, problem));
        return;
    }
    // A configuration with its own authorities stops looking up the system's
    // on demand, so they are named along.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + added);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace server_communications
