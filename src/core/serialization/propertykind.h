#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QMetaProperty;

// A map of named objects as one property; QObjectList is Qt's own.
using QObjectMap = QMap<QString, QObject*>;

namespace utilities {
namespace serialization {

// How a property is stored in an object element: plain values become
// attributes, the rest child elements.
enum class PropertyKind { Attribute, ObjectMap, ObjectList, Object, Bytes };

// Makes the names "QObjectList" and "QObjectMap" known to the meta-type
// system; cheap after the first call.
void registerObjectContainerTypes();

PropertyKind propertyKind(const QMetaProperty& property);

// Whether XML 1.0 can carry every character of text as an attribute value
// (the writer escapes tab, line feed and carriage return there).
bool fitsXmlAttribute(const QString& text);
// Whether text survives as element content unchanged: as above, and no
// carriage return, which a parser turns into a line feed.
bool fitsXmlContent(const QString& text);

// encoding="base64" marks a value element whose text is the Base64 of the
// value's bytes (a string's UTF-8): the form for what XML cannot carry.
extern const QString kEncodingAttribute;
extern const QString kBase64Encoding;

} // namespace serialization
} // namespace utilities
