#include <QMetaType>
#include <QtTest>

#include "serialization/classfactory.h"
#include "settings/memorystorage.h"
#include "settings/registrystorage.h"
#include "settings/xmlstorage.h"

// Registrations made by static initialisers must run even when the program
// never calls into the file that makes them. This test calls into no file
// that makes them, so it only passes if the libraries are loaded whole.
class RegistrationTest : public QObject
{
    Q_OBJECT

private slots:
    void staticRegistrationsRun_data()
    {
        QTest::addColumn<QByteArray>("typeName");
        QTest::newRow("error code") << QByteArray("utilities::ErrorCode::ERROR_CODES");
        QTest::newRow("credentials") << QByteArray("utilities::Credentials");
        QTest::newRow("credentials retriever") << QByteArray("utilities::ICredentialsRetriever*");
        QTest::newRow("object list") << QByteArray("QObjectList");
        QTest::newRow("object map") << QByteArray("QObjectMap");
    }

    void staticRegistrationsRun()
    {
        QFETCH(QByteArray, typeName);
        QVERIFY2(QMetaType::type(typeName.constData()) != QMetaType::UnknownType,
                 typeName.constData());
    }

    void staticClassFactoriesRegistered_data()
    {
        QTest::addColumn<QString>("className");
        QTest::newRow("from another library") << QStringLiteral("RegistrationProbe");
    }

    void staticClassFactoriesRegistered()
    {
        QFETCH(QString, className);
        FactoryInterface* factory = classFactories().value(className);
        QVERIFY2(factory, qPrintable(className));
        QScopedPointer<QObject> object(factory->create());
        QVERIFY(object);
    }

    // The settings are objects whose constructors register them with their
    // storages; nothing here touches the file that defines them.
    void staticSettingsRegistered_data()
    {
        QTest::addColumn<QString>("storage");
        QTest::addColumn<QString>("key");
        QTest::newRow("config.xml") << "xml"
                                    << "LocalSettings/VideoFolder";
        QTest::newRow("memory") << "memory"
                                << "LocalSettings/UpdateURL";
        QTest::newRow("main registry key") << "registry"
                                           << "clid";
        QTest::newRow("load-only registry value") << "registry"
                                                  << "DebugLog";
        QTest::newRow("player registry key") << "player"
                                             << "player_path";
    }

    void staticSettingsRegistered()
    {
        QFETCH(QString, storage);
        QFETCH(QString, key);
        settings::StorageInterface* storages[] = {
            &settings::xmlStorage(), &settings::memoryStorage(),
            &settings::projectRegistryStorage(), &settings::playerRegistryStorage()};
        const QStringList names = {"xml", "memory", "registry", "player"};
        QVERIFY2(storages[names.indexOf(storage)]->findPath(key), qPrintable(key));
    }

    void settingsSetApplicationIdentityBeforeMain()
    {
        // The first setting made its storage, which made the storage manager.
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Fennow"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Fennow"));
    }
};

QTEST_GUILESS_MAIN(RegistrationTest)
#include "tst_registration.moc"
