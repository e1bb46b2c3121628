#include <QMetaType>
#include <QtTest>

#include "serialization/classfactory.h"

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
};

QTEST_GUILESS_MAIN(RegistrationTest)
#include "tst_registration.moc"
