#include <QMetaObject>
#include <QtTest>

#include "serialization/classfactory.h"

// The saved download list names its items "TreeItem"; the factory for them
// is registered by a static initialiser of the download library. This test
// calls into nothing of that library before it looks, so it only passes when
// the library is loaded whole and its registrations run before main.
class RegistrationTest : public QObject
{
    Q_OBJECT

private slots:
    void classFactoriesRegisteredBeforeMain_data()
    {
        QTest::addColumn<QString>("className");
        QTest::newRow("list item") << QStringLiteral("TreeItem");
    }

    void classFactoriesRegisteredBeforeMain()
    {
        QFETCH(QString, className);
        FactoryInterface* factory = classFactories().value(className);
        QVERIFY2(factory, qPrintable(className));
        QScopedPointer<QObject> object(factory->create());
        QVERIFY(object);
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
        QVERIFY(!object->parent());
    }
};

QTEST_GUILESS_MAIN(RegistrationTest)
#include "tst_registration.moc"
