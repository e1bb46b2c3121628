#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

#include "serialization/propertykind.h"

class QMetaProperty;
class QVariant;
class QXmlStreamReader;

namespace utilities {

// Reads an element written by ModelSerializer back into objects, creating
// each child object through the factory registered for its class name.
class ModelDeserializer
{
public:
    // Objects nested deeper make the whole read fail: no saved tree comes
    // near it, and the reading recursion must not meet an unbounded one. An
    // alias counts as deep as the object it names reaches, since that object
    // is attached there. ModelSerializer writes nothing deeper.
    static constexpr int kMaxDepth = 64;
    // An object holding a longer text (an attribute or a value element, in
    // characters; bytes for a byte array) is dropped with a warning; the read
    // goes on with the next element. ModelSerializer writes no longer text.
    static constexpr int kMaxTextLength = 4 * 1024 * 1024;

    explicit ModelDeserializer(QXmlStreamReader& reader);

    // Moves to the next start element and reads it into root (which is given,
    // not created). With a non-empty elementName, an element of another name
    // is not read and gives false.
    bool deserialize(QObject* root, const QString& elementName);

    // Reads the element whose start the reader has just read into object, up
    // to and including its end. Properties are only set once the whole
    // element has been read, so a failure leaves the object without them.
    bool deserializeObjectInternal(QObject* object);

private:
    enum class Outcome { Read, Failed, Dropped };

    // height: the levels the element reaches, its own included.
    Outcome readObject(QObject* object, int* height);
    // False, with nothing applied, when the text is longer than the limit.
    bool applyValueElement(QObject* object, const QString& tag, bool base64);
    void setPropertyFromText(QObject* object, const QMetaProperty& property, const QString& text);
    bool writeProperty(QObject* object, const QMetaProperty& property, const QVariant& value);
    void deleteUnattachedObjects(QObject* root);

    QXmlStreamReader& m_reader;
    QMap<QString, QPointer<QObject>> m_objectsById;
    // The levels each object read for an id reaches: what an alias adds.
    QHash<QString, int> m_heightById;
    // Ids of dropped objects: an alias to one is dropped as well.
    QSet<QString> m_droppedIds;
    int m_depth = 0;
    // Past the depth limit: the levels above fail without a warning each.
    bool m_tooDeep = false;
    // Objects made during this read, in the order their elements ended (so
    // an object comes after every object it holds), and for each object
    // handed to a property the objects that took it: what is not linked to
    // the root that way is deleted when the read ends.
    QList<QPointer<QObject>> m_created;
    QHash<QObject*, QSet<QObject*>> m_holders;
};

// Reads the next element of reader into root; see ModelDeserializer::deserialize.
bool deserializeModel(QXmlStreamReader& reader, QObject* root, const QString& elementName);

} // namespace utilities
