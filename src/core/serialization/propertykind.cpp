/*
 * Classifies Qt properties for the model serializer and tests whether a text can pass through XML
 * 1.0 unchanged. propertyKind compares a property's user type with the ids of QObjectMap and
 * QObjectList, so those types must be registered first. Registration runs once, guarded by a
 * function-local static, and is also triggered during static initialisation.
 */
#include "propertykind.h"

#include <QByteArray>
#include <QMetaProperty>
#include <QMetaType>

namespace utilities {
namespace serialization {

const QString kEncodingAttribute = QStringLiteral("encoding");
const QString kBase64Encoding = QStringLiteral("base64");

void registerObjectContainerTypes()
{
    // The lambda runs only on the first call; later calls just read the static.
    static const bool registered = [] {
        qRegisterMetaType<QObjectList>("QObjectList");
        qRegisterMetaType<QObjectMap>("QObjectMap");
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

// Registered before main, so that queued connections and property type
// look-ups by name find them too.
const bool registeredAtStart = (registerObjectContainerTypes(), true);

// The XML 1.0 character ranges. For example 0x1, 0xFFFE and lone surrogate code points are
// refused.
bool isXmlCharacter(uint code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

bool fitsXml(const QString& text, bool allowCarriageReturn)
{
    const QChar* const begin = text.constData();
    const int length = text.size();
    for (int i = 0; i < length; ++i) {
        const QChar c = begin[i];
        uint code = c.unicode();
        // A valid surrogate pair is joined into one code point and both units are consumed. A lone
        // high or low surrogate makes the whole text unfit.
        if (c.isHighSurrogate() && i + 1 < length && begin[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, begin[i + 1]);
            ++i;
        } else if (c.isSurrogate()) {
            return false;
        }
        if (!isXmlCharacter(code) || (code == 0xD && !allowCarriageReturn)) {
            return false;
        }
    }
    return true;
}

} // namespace

PropertyKind propertyKind(const QMetaProperty& property)
{
    registerObjectContainerTypes();
    // An unregistered type reads as UnknownType and is kept away from typeFlags below.
    const int type = property.userType();
    if (type == qMetaTypeId<QObjectMap>()) {
        return PropertyKind::ObjectMap;
    }
    if (type == qMetaTypeId<QObjectList>()) {
        return PropertyKind::ObjectList;
    }
    // A pointer to a QObject subclass is an object property like QObject* itself.
    if (type == QMetaType::QObjectStar ||
        (type != QMetaType::UnknownType &&
         (QMetaType::typeFlags(type) & QMetaType::PointerToQObject))) {
        return PropertyKind::Object;
    }
    if (type == QMetaType::QByteArray) {
        return PropertyKind::Bytes;
    }
    // Every type not matched above, including unregistered ones, is written as an attribute.
    return PropertyKind::Attribute;
}

bool fitsXmlAttribute(const QString& text)
{
    return fitsXml(text, true);
}

bool fitsXmlContent(const QString& text)
{
    return fitsXml(text, false);
}

} // namespace serialization
} // namespace utilities
