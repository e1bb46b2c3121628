#include "serversettings.h"

#include <QDebug>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "settings/definitions.h"
#include "settings/storagemanager.h"

namespace settings {

RegistryProperty<QString> UpdateURL(makeKey("UpdateURL"), QString(), true);
RegistryProperty<QString> CACertificates(makeKey("CACertificates"), QString(), true);

} // namespace settings

namespace server_communications {

namespace {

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
    const QList<QSslCertificate> added = QSslCertificate::fromPath(path, QSsl::Pem);
    if (added.isEmpty()) {
        qWarning().noquote()
            << QStringLiteral("trustHandSetCertificates: no certificate in %1").arg(path);
        return;
    }
    // A configuration with its own authorities stops looking up the system's
    // on demand, so they are named along.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + added);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace server_communications
