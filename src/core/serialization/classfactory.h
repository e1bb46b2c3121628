#pragma once

#include <QMap>
#include <QString>

class QObject;

// Creates objects by class name for the object-tree reader.
class FactoryInterface
{
public:
    virtual ~FactoryInterface() = default;
    // A new object without parent; the caller owns it.
    virtual QObject* create() = 0;
};

// Builds a T with its default arguments; specialise create() for a class
// that needs more.
template <class T> class ClassFactory : public FactoryInterface
{
public:
    QObject* create() override { return new T(); }
};

// Optional interface of an object made by a factory: told which object's
// element holds its own, before its element is read.
class IParentAdvice
{
public:
    virtual ~IParentAdvice() = default;
    virtual void adviseParent(QObject* parent) = 0;
};

// The process-wide map from class name to factory. It is created on first use,
// so static initialisers in any library may register with it, and it deletes
// its factories at exit.
QMap<QString, FactoryInterface*>& classFactories();

// Stores factory under className, replacing (and deleting) an earlier one.
void registerClassFactory(const QString& className, FactoryInterface* factory);

// Returns true so that it can initialise a static:
//     static const bool registered = registerClassFactory<TreeItem>("TreeItem");
template <class T> bool registerClassFactory(const QString& className)
{
    registerClassFactory(className, new ClassFactory<T>());
    return true;
}
