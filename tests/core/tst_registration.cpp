#include <QMetaType>
#include <QtTest>

// Registrations made by static initialisers must run even when the program
// never calls into the file that makes them. This test references no symbol
// of the libraries it links, so it only passes if they are loaded whole.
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
    }

    void staticRegistrationsRun()
    {
        QFETCH(QByteArray, typeName);
        QVERIFY2(QMetaType::type(typeName.constData()) != QMetaType::UnknownType,
                 typeName.constData());
    }
};

QTEST_GUILESS_MAIN(RegistrationTest)
#include "tst_registration.moc"
