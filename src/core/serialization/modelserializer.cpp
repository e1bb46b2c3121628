#include "modelserializer.h"

#include <QMetaEnum>
#include <QMetaObject>
#include <QMetaProperty>
#include <QStringList>
#include <QVariant>
#include <QXmlStreamWriter>

namespace utilities {

using serialization::PropertyKind;

namespace {

const QString kKeyValueAttribute = QStringLiteral("keyValue");
const QString kObjectIdAttribute = QStringLiteral("objectId");
const QString kClassNameAttribute = QStringLiteral("className");
const char kObjectNameProperty[] = "objectName";

QString objectId(const QObject* object)
{
    return QString::number(reinterpret_cast<quintptr>(object), 36);
}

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
    serialization::registerObjectContainerTypes();
}

void ModelSerializer::serializeObject(QObject* object, const QString& elementName,
                                      const QString* keyValue)
{
    if (!object) {
        return;
    }
    m_writer.writeStartElement(elementName);
    if (keyValue) {
        m_writer.writeAttribute(kKeyValueAttribute, *keyValue);
    }
    m_writer.writeAttribute(kObjectIdAttribute, objectId(object));
    if (m_written.contains(object)) {
        m_writer.writeEndElement();
        return;
    }
    m_written.insert(object);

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
        if (serialization::fitsXmlAttribute(text)) {
            m_writer.writeAttribute(name, text);
        } else {
            encodedValues.append(qMakePair(name, text));
        }
    }
    for (const auto& value : qAsConst(encodedValues)) {
        writeEncodedElement(value.first, value.second.toUtf8());
    }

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
            // The sized form: a byte array may hold NUL bytes.
            const QString text = QString::fromLatin1(bytes.constData(), bytes.size());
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
}

void ModelSerializer::writeEncodedElement(const QString& name, const QByteArray& bytes)
{
    m_writer.writeStartElement(name);
    m_writer.writeAttribute(serialization::kEncodingAttribute, serialization::kBase64Encoding);
    m_writer.writeCharacters(QString::fromLatin1(bytes.toBase64()));
    m_writer.writeEndElement();
}

void serializeModel(QXmlStreamWriter& writer, QObject* root, const QString& elementName)
{
    ModelSerializer(writer).serializeObject(root, elementName);
}

} // namespace utilities
