/*
 * Writes a QObject tree as XML by walking each object's Qt properties. serializeObject sorts every
 * property with propertyKind: plain ones become attributes, or Base64 value elements when XML
 * cannot hold their text, and object, list and map properties recurse as child elements. A set of
 * objects already written turns a repeat into an id-only alias. The current depth and the height
 * of each finished subtree keep every element within ModelDeserializer's depth limit.
 * serializeModel makes a fresh serializer per call, so this state covers one tree only.
 */
#include "modelserializer.h"

#include <algorithm>

#include <QDebug>
#include <QMetaEnum>
#include <QMetaObject>
#include <QMetaProperty>
#include <QStringList>
#include <QVariant>
#include <QXmlStreamWriter>

#include "serialization/modeldeserializer.h"

namespace utilities {

using serialization::PropertyKind;

namespace {

const QString kKeyValueAttribute = QStringLiteral("keyValue");
const QString kObjectIdAttribute = QStringLiteral("objectId");
const QString kClassNameAttribute = QStringLiteral("className");
const char kObjectNameProperty[] = "objectName";

// The id is the object's address in base 36 with lower-case letters, so it is unique only among
// objects alive at the same time; an address of 4096 gives "35s" (3·1296 + 5·36 + 28).
QString objectId(const QObject* object)
{
    return QString::number(reinterpret_cast<quintptr>(object), 36);
}

// A string list is joined with '|'. An enum value is written by its key name, and a flag value by
// its keys joined through valueToKeys. When no key matches, the value's own text is used.
QString attributeText(const QMetaProperty& property, const QVariant& value)
{
    if (value.canConvert<QStringList>()) {
        return value.toStringList().join(QLatin1Char('|'));
    }
    if (property.isEnumType()) {
        const QMetaEnum enumerator = property.enumerator();
        const QByteArray key = enumerator.isFlag()
                                   ? enumerator.valueToKeys(value.toInt())
                                   : QByteArray(enumerator.valueToKey(value.toInt()));
        if (!key.isEmpty()) {
            return QString::fromLatin1(key);
        }
    }
    return value.toString();
}

} // namespace

ModelSerializer::ModelSerializer(QXmlStreamWriter& writer)
    : m_writer(writer)
{
    // The container types must be known to the meta-type system before properties are read and
    // converted below.
    serialization::registerObjectContainerTypes();
}

void ModelSerializer::serializeObject(QObject* object, const QString& elementName,
                                      const QString* keyValue)
{
    if (!object) {
        return;
    }
    const bool alias = m_written.contains(object);
    // An alias attaches the object with all it holds: the reader counts it
    // that deep. One to an object still being written (an ancestor) is read
    // as an unknown id and counts one level.
    const int height = alias ? m_heights.value(object, 1) : 1;
    // Depth counts the elements open now. A new object checks only its own level, since its
    // children are checked when the recursion reaches them. With a limit of 3 and two elements
    // open, a new object fits (2+1), but an alias to a finished subtree of height 2 does not
    // (2+2).
    if (m_depth + height > ModelDeserializer::kMaxDepth) {
        qWarning() << "utilities::ModelSerializer::serializeObject: left out" << elementName
                   << "of class" << object->metaObject()->className()
                   << ": it would reach deeper than" << ModelDeserializer::kMaxDepth << "levels";
        return;
    }
    m_writer.writeStartElement(elementName);
    if (keyValue) {
        m_writer.writeAttribute(kKeyValueAttribute, *keyValue);
    }
    m_writer.writeAttribute(kObjectIdAttribute, objectId(object));
    // An alias gets no class name and no properties; it only raises the enclosing object's height
    // by the height recorded for the aliased subtree.
    if (alias) {
        m_writer.writeEndElement();
        m_height = std::max(m_height, height);
        return;
    }
    // Marked before its properties are walked, so a reference back to this object from inside its
    // own subtree becomes an alias of height 1 instead of recursing without end.
    m_written.insert(object);
    // The caller's running height is saved here and merged back after this element closes.
    const int parentHeight = m_height;
    m_height = 0;
    ++m_depth;

    const QMetaObject* metaObject = object->metaObject();
    m_writer.writeAttribute(kClassNameAttribute, QString::fromLatin1(metaObject->className()));

    // Values that XML cannot carry in an attribute go into value elements
    // after the attributes, so that the file always stays readable.
    QList<QPair<QString, QString>> encodedValues;
    for (int i = 0; i < metaObject->propertyCount(); ++i) {
        const QMetaProperty property = metaObject->property(i);
        if (serialization::propertyKind(property) != PropertyKind::Attribute ||
            qstrcmp(property.name(), kObjectNameProperty) == 0) {
            continue;
        }
        const QString name = QString::fromLatin1(property.name());
        const QString text = attributeText(property, property.read(object));
        // An over-long value is dropped whole, never cut short.
        if (!fitsTextLimit(object, name, text.size())) {
            continue;
        }
        if (serialization::fitsXmlAttribute(text)) {
            m_writer.writeAttribute(name, text);
        } else {
            encodedValues.append(qMakePair(name, text));
        }
    }
    for (const auto& value : qAsConst(encodedValues)) {
        writeEncodedElement(value.first, value.second.toUtf8());
    }

    // Second pass, after every attribute: each map entry becomes its own element carrying the map
    // key as keyValue, list items become one element each, then single objects and byte arrays.
    for (int i = 0; i < metaObject->propertyCount(); ++i) {
        const QMetaProperty property = metaObject->property(i);
        if (serialization::propertyKind(property) == PropertyKind::Attribute) {
            continue;
        }
        const QString name = QString::fromLatin1(property.name());
        const QVariant value = property.read(object);
        if (value.canConvert<QObjectMap>()) {
            const QObjectMap map = value.value<QObjectMap>();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                serializeObject(it.value(), name, &it.key());
            }
        } else if (value.canConvert<QObjectList>()) {
            const QObjectList list = value.value<QObjectList>();
            for (QObject* item : list) {
                serializeObject(item, name);
            }
        } else if (value.canConvert<QObject*>()) {
            serializeObject(value.value<QObject*>(), name);
        } else if (value.canConvert<QByteArray>()) {
            const QByteArray bytes = value.toByteArray();
            if (!fitsTextLimit(object, name, bytes.size())) {
                continue;
            }
            // The sized form: a byte array may hold NUL bytes.
            const QString text = QString::fromLatin1(bytes.constData(), bytes.size());
            // CDATA keeps the bytes literally only when every character is legal XML and none is a
            // carriage return; any other byte array is written in Base64.
            if (serialization::fitsXmlContent(text)) {
                m_writer.writeStartElement(name);
                m_writer.writeCDATA(text);
                m_writer.writeEndElement();
            } else {
                writeEncodedElement(name, bytes);
            }
        }
    }
    m_writer.writeEndElement();
    --m_depth;
    // The height is the tallest child plus one. An object whose children are all leaves (height 1)
    // gets 2, and the parent's running height becomes at least that.
    m_heights.insert(object, m_height + 1);
    m_height = std::max(parentHeight, m_height + 1);
}

// For attributes the length is counted in UTF-16 code units, for byte arrays in bytes; a length
// equal to the limit still fits.
bool ModelSerializer::fitsTextLimit(const QObject* object, const QString& name, int length) const
{
    if (length <= ModelDeserializer::kMaxTextLength) {
        return true;
    }
    qWarning() << "utilities::ModelSerializer::serializeObject: left out" << name << "of class"
               << object->metaObject()->className() << ": a text of" << length
               << "characters, longer than" << ModelDeserializer::kMaxTextLength;
    return false;
}

// The encoding attribute marks the element for the reader. Base64 output is plain ASCII, so the
// Latin-1 conversion is exact.
void ModelSerializer::writeEncodedElement(const QString& name, const QByteArray& bytes)
{
    m_writer.writeStartElement(name);
    m_writer.writeAttribute(serialization::kEncodingAttribute, serialization::kBase64Encoding);
    m_writer.writeCharacters(QString::fromLatin1(bytes.toBase64()));
    m_writer.writeEndElement();
}

void serializeModel(QXmlStreamWriter& writer, QObject* root, const QString& elementName)
{
    // A fresh serializer per call, so aliases and heights never carry over from one model to the
    // next.
    ModelSerializer(writer).serializeObject(root, elementName);
}

} // namespace utilities
