/*
 * Rebuilds an object tree from XML in one pass: readObject recurses through the elements, makes
 * each child with the factory of its className, reuses an earlier object for a repeated objectId,
 * and sets plain values from attributes and value elements. Children are gathered per tag and
 * written to the matching properties only after the element ends, through writeProperty, which
 * also records which object took which child. A depth counter and per-id heights bound nesting,
 * aliases included, and an over-long text drops only the object holding it. When the read ends,
 * deserialize deletes every object made during it that has no parent and no chain of holders to
 * the root.
 */
#include "modeldeserializer.h"

#include <algorithm>
#include <functional>

#include <QDebug>
#include <QHash>
#include <QMetaEnum>
#include <QMetaObject>
#include <QMetaProperty>
#include <QScopeGuard>
#include <QStringList>
#include <QVariant>
#include <QXmlStreamReader>

#include "serialization/classfactory.h"

namespace utilities {

using serialization::PropertyKind;

namespace {

// Prefix of the warnings raised anywhere in the recursive read.
const char kWhere[] = "utilities::ModelDeserializer::deserializeObjectInternal";
const QString kKeyValueAttribute = QStringLiteral("keyValue");
const QString kObjectIdAttribute = QStringLiteral("objectId");
const QString kClassNameAttribute = QStringLiteral("className");
const char kObjectNameProperty[] = "objectName";

// The value of an enumeration's text: a key name (key names joined with "|"
// for flags) or a number that names a key (whose bits all belong to keys,
// for flags). False for any other text.
bool enumValue(const QMetaEnum& enumerator, const QString& trimmed, int* value)
{
    // A number is checked against the keys, a word is looked up by name. For a flag enumeration
    // with keys A = 1 and B = 2: "A|B" gives 3, "3" passes since 3 & ~3 is 0, and "4" fails since
    // bit 4 belongs to no key.
    bool isNumber = false;
    const int number = trimmed.toInt(&isNumber);
    if (!isNumber) {
        bool known = false;
        const QByteArray key = trimmed.toLatin1();
        *value = enumerator.isFlag() ? enumerator.keysToValue(key.constData(), &known)
                                     : enumerator.keyToValue(key.constData(), &known);
        return known;
    }
    *value = number;
    // A plain enumeration takes only a number that is exactly one key's value.
    if (!enumerator.isFlag()) {
        return enumerator.valueToKey(number) != nullptr;
    }
    // The union of all key bits, which a flag number may not exceed.
    int keyBits = 0;
    for (int i = 0; i < enumerator.keyCount(); ++i) {
        keyBits |= enumerator.value(i);
    }
    return (number & ~keyBits) == 0;
}

} // namespace

ModelDeserializer::ModelDeserializer(QXmlStreamReader& reader)
    : m_reader(reader)
{
    // Runs on every construction; the read below wraps QObjectList and QObjectMap values in
    // QVariant.
    serialization::registerObjectContainerTypes();
}

bool ModelDeserializer::deserialize(QObject* root, const QString& elementName)
{
    // False both at the end of the input and on a parse error; only the latter is logged.
    if (!m_reader.readNextStartElement()) {
        if (m_reader.hasError()) {
            qWarning() << "utilities::ModelDeserializer::deserialize"
                       << ": serialization error: " << m_reader.errorString()
                       << " at line: " << m_reader.lineNumber()
                       << ", column: " << m_reader.columnNumber();
        }
        return false;
    }
    if (!elementName.isEmpty() && m_reader.name() != elementName) {
        qWarning() << "utilities::ModelDeserializer::deserialize"
                   << ": expected element " << elementName
                   << ", found: " << m_reader.name().toString();
        return false;
    }
    // Runs whether or not the read succeeded, so the objects of a failed read are deleted as well.
    const bool result = deserializeObjectInternal(root);
    deleteUnattachedObjects(root);
    return result;
}

bool ModelDeserializer::deserializeObjectInternal(QObject* object)
{
    // The height is only needed inside the recursion.
    int height = 0;
    const Outcome outcome = readObject(object, &height);
    // A dropped root element makes the whole read fail, unlike a dropped child.
    if (outcome == Outcome::Dropped) {
        qWarning() << kWhere << ": a text longer than" << kMaxTextLength << "characters";
    }
    return outcome == Outcome::Read;
}

ModelDeserializer::Outcome ModelDeserializer::readObject(QObject* object, int* height)
{
    if (!object) {
        return Outcome::Failed;
    }
    // Checked before this level is counted: an object read at depth 64 fails, and every level
    // above it fails too.
    if (m_depth >= kMaxDepth) {
        qWarning() << kWhere << ": objects nested deeper than" << kMaxDepth << "levels";
        m_tooDeep = true;
        return Outcome::Failed;
    }
    // Attributes are scanned before any child is read, so an over-long attribute drops the element
    // without making its children.
    const QXmlStreamAttributes attributes = m_reader.attributes();
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (attribute.value().size() > kMaxTextLength) {
            m_reader.skipCurrentElement();
            return Outcome::Dropped;
        }
    }
    ++m_depth;
    // Undoes the increment on every return path, including the failures below.
    const auto leaveLevel = qScopeGuard([this] { --m_depth; });

    QMap<QString, QObjectList> lists;
    QMap<QString, QObjectMap> maps;
    QSet<QString> valueElements;
    int childHeight = 0;

    while (m_reader.readNextStartElement()) {
        const QString tag = m_reader.name().toString();
        const QXmlStreamAttributes childAttributes = m_reader.attributes();
        const QString className = childAttributes.value(kClassNameAttribute).toString();
        const QString objectId = childAttributes.value(kObjectIdAttribute).toString();

        // An element with neither attribute carries one property's value as its text.
        if (className.isEmpty() && objectId.isEmpty()) {
            const bool base64 = childAttributes.value(serialization::kEncodingAttribute) ==
                                serialization::kBase64Encoding;
            if (!applyValueElement(object, tag, base64)) {
                // The rest of this object's element, up to its end.
                m_reader.skipCurrentElement();
                // Only this object is dropped; the caller skips past it and goes on.
                return Outcome::Dropped;
            }
            valueElements.insert(tag);
            continue;
        }

        const QString keyValue = childAttributes.value(kKeyValueAttribute).toString();
        QObject* child = nullptr;
        // An alias to a dropped object is skipped, since the object it names was never made.
        if (m_droppedIds.contains(objectId)) {
            m_reader.skipCurrentElement();
            continue;
        }
        // A known id makes the element an alias: the object read earlier is attached here as well.
        if (!objectId.isEmpty() && m_objectsById.contains(objectId)) {
            child = m_objectsById.value(objectId);
            // The id map holds guarded pointers, so an object deleted since it was read shows up
            // as null.
            if (!child) {
                qWarning() << kWhere << ": Repeating object was deleted";
                return Outcome::Failed;
            }
            // At an empty alias element this reads its end tag and returns false, so the loop goes
            // on with the next sibling.
            if (m_reader.readNextStartElement()) {
                qWarning()
                    << kWhere
                    << ": Document structure is wrong: child element found in the alias node";
                return Outcome::Failed;
            }
            // The object is attached here too, with all it holds: a chain of
            // aliases must not build a tree deeper than nesting may.
            const int aliasHeight = m_heightById.value(objectId, 1);
            if (m_depth + aliasHeight > kMaxDepth) {
                qWarning() << kWhere << ": objects nested deeper than" << kMaxDepth << "levels";
                m_tooDeep = true;
                return Outcome::Failed;
            }
            childHeight = std::max(childHeight, aliasHeight);
        } else {
            // An unknown className gives no factory, and the null child then makes readObject
            // fail.
            FactoryInterface* factory = classFactories().value(className);
            child = factory ? factory->create() : nullptr;
            if (child) {
                // Told its parent before its own element is read, so it can use the parent while
                // reading.
                if (auto* advice = dynamic_cast<IParentAdvice*>(child)) {
                    advice->adviseParent(object);
                }
            }
            int height = 0;
            const Outcome outcome = readObject(child, &height);
            // Appended after its own read, so it follows every object it holds; this is the order
            // deleteUnattachedObjects relies on.
            if (child) {
                m_created.append(child);
            }
            if (outcome == Outcome::Dropped) {
                // Never attached: deleted with the other strays at the end.
                qWarning() << kWhere << ": dropped object with name: " << tag
                           << ", className: " << className << ": a text longer than"
                           << kMaxTextLength << "characters";
                if (!objectId.isEmpty()) {
                    m_droppedIds.insert(objectId);
                }
                continue;
            }
            if (outcome == Outcome::Failed) {
                // Past the depth limit, only the deepest level logs a warning.
                if (!m_tooDeep) {
                    qWarning() << kWhere << ": cannot serialize object with name: " << tag
                               << ", className: " << className;
                }
                return Outcome::Failed;
            }
            // Only a fully read object can be named by a later alias, together with its height.
            if (!objectId.isEmpty()) {
                m_objectsById.insert(objectId, child);
                m_heightById.insert(objectId, height);
            }
            childHeight = std::max(childHeight, height);
        }

        // A child with a keyValue goes into a map under its tag, any other child into a list. A
        // repeated key in one tag keeps the later child.
        if (!keyValue.isEmpty()) {
            maps[tag].insert(keyValue, child);
        } else {
            lists[tag].append(child);
        }
    }

    // The loop also ends on a parse error, which is told apart from a proper end tag here.
    if (m_reader.hasError()) {
        qWarning() << kWhere << ": serialization error: " << m_reader.errorString()
                   << " at line: " << m_reader.lineNumber()
                   << ", column: " << m_reader.columnNumber();
        return Outcome::Failed;
    }

    // Properties are written only now, after every child element has been read.
    const QMetaObject* metaObject = object->metaObject();
    for (int i = 0; i < metaObject->propertyCount(); ++i) {
        const QMetaProperty property = metaObject->property(i);
        const QString name = QString::fromLatin1(property.name());
        // objectName is never read back from the element.
        if (name == QLatin1String(kObjectNameProperty)) {
            continue;
        }
        switch (serialization::propertyKind(property)) {
        case PropertyKind::ObjectMap:
            // An object property absent from the element keeps its current value.
            if (maps.contains(name)) {
                writeProperty(object, property, QVariant::fromValue(maps.value(name)));
            }
            continue;
        case PropertyKind::ObjectList:
            if (lists.contains(name)) {
                writeProperty(object, property, QVariant::fromValue(lists.value(name)));
            }
            continue;
        // A single-object property takes the first child read under its tag.
        case PropertyKind::Object:
            if (lists.contains(name)) {
                writeProperty(object, property,
                              QVariant::fromValue<QObject*>(lists.value(name).constFirst()));
            }
            continue;
        case PropertyKind::Bytes:
            // A value element of the same name was already applied and takes precedence over the
            // attribute.
            if (attributes.hasAttribute(name) && !valueElements.contains(name)) {
                property.write(object, attributes.value(name).toString().toLatin1());
            }
            continue;
        case PropertyKind::Attribute:
            break;
        }
        // Already set by applyValueElement while the children were read.
        if (valueElements.contains(name)) {
            continue;
        }
        // The list's items are joined with "|" in a single attribute.
        if (property.userType() == QMetaType::QStringList) {
            // A missing attribute reads as an empty text, as an empty list was written.
            property.write(object, attributes.value(name).toString().split(QLatin1Char('|')));
        } else if (attributes.hasAttribute(name)) {
            setPropertyFromText(object, property, attributes.value(name).toString());
        } else {
            // The property keeps its value.
            qWarning() << kWhere << ": missing attribute with name: " << name;
        }
    }
    *height = childHeight + 1;
    // Leaves count 1, and an object holding only leaves counts 2.
    return Outcome::Read;
}

bool ModelDeserializer::applyValueElement(QObject* object, const QString& tag, bool base64)
{
    // Reads up to and consumes the element's end tag.
    const QString text = m_reader.readElementText();
    if (m_reader.hasError()) {
        // The error is left in the reader, and readObject reports it once its loop stops.
        return true;
    }
    const QByteArray name = tag.toLatin1();
    const int index = object->metaObject()->indexOfProperty(name.constData());
    const QMetaProperty property =
        index < 0 ? QMetaProperty() : object->metaObject()->property(index);
    // A property that does not exist gets a dynamic property holding the text as a string.
    const bool bytes = index >= 0 && property.userType() == QMetaType::QByteArray;
    // Bytes travel as Latin-1 text, one character per byte, or in Base64;
    // a text in Base64 is UTF-8, and its limit counts its characters.
    const QByteArray decoded = base64 ? QByteArray::fromBase64(text.toLatin1()) : QByteArray();
    // A text of at most kMaxTextLength characters takes at most three UTF-8 bytes each, so a
    // longer decoding is refused before any string is built from it.
    if (base64 && decoded.size() > kMaxTextLength * 3) {
        return false;
    }
    const QString value =
        base64 && !bytes ? QString::fromUtf8(decoded.constData(), decoded.size()) : text;
    // A decoded byte array is limited by its bytes, any other value by its characters.
    if ((base64 && bytes ? decoded.size() : value.size()) > kMaxTextLength) {
        return false;
    }
    if (index < 0) {
        object->setProperty(name.constData(), value);
        return true;
    }
    if (bytes) {
        property.write(object, base64 ? decoded : text.toLatin1());
    } else if (base64) {
        // Only Base64 text goes through the list splitting and enumeration handling; plain text is
        // handed to setProperty as a string.
        if (property.userType() == QMetaType::QStringList) {
            property.write(object, value.split(QLatin1Char('|')));
        } else {
            setPropertyFromText(object, property, value);
        }
    } else {
        object->setProperty(name.constData(), text);
    }
    return true;
}

void ModelDeserializer::setPropertyFromText(QObject* object, const QMetaProperty& property,
                                            const QString& text)
{
    // An empty or blank text leaves an enumeration property unchanged.
    if (property.isEnumType()) {
        const QString trimmed = text.trimmed();
        int value = 0;
        if (trimmed.isEmpty()) {
            return;
        }
        if (enumValue(property.enumerator(), trimmed, &value)) {
            property.write(object, value);
        } else {
            qWarning() << kWhere << ": no key of the enumeration of property with name: "
                       << QString::fromLatin1(property.name()) << " has the value: " << text;
        }
        return;
    }
    // A QVariant property takes the text as a string, unconverted.
    if (property.userType() == QMetaType::QVariant) {
        property.write(object, text);
        return;
    }
    QVariant value(text);
    // A failed conversion of an empty text is silent and leaves the property unchanged.
    if (value.convert(property.userType())) {
        property.write(object, value);
    } else if (!text.isEmpty()) {
        qWarning() << kWhere << ": could not convert property with name: "
                   << QString::fromLatin1(property.name()) << " and value: " << text
                   << " to type: " << property.type();
    }
}

bool ModelDeserializer::writeProperty(QObject* object, const QMetaProperty& property,
                                      const QVariant& value)
{
    // A rejected write records no holders, so its children may later be deleted as unattached.
    if (!property.write(object, value)) {
        return false;
    }
    QObjectList held;
    // A map is tested before a list, since the values it holds are the children to record.
    if (value.canConvert<QObjectMap>()) {
        held = value.value<QObjectMap>().values();
    } else if (value.canConvert<QObjectList>()) {
        held = value.value<QObjectList>();
    } else {
        held.append(value.value<QObject*>());
    }
    for (QObject* child : qAsConst(held)) {
        // Records each object that took the child; deleteUnattachedObjects walks these links
        // upward to the root.
        m_holders[child].insert(object);
    }
    return true;
}

void ModelDeserializer::deleteUnattachedObjects(QObject* root)
{
    // An object stays when a chain of property writes links it to the root;
    // the rest were read but never reached the tree (or the read failed).
    QSet<QObject*> kept;
    QSet<QObject*> visiting;
    // True when a chain of holders leads from the object to the root; visiting ends the walk on a
    // cycle of holders.
    std::function<bool(QObject*)> reachesRoot = [&](QObject* object) {
        if (object == root || kept.contains(object)) {
            return true;
        }
        if (visiting.contains(object)) {
            return false;
        }
        visiting.insert(object);
        for (QObject* holder : m_holders.value(object)) {
            if (reachesRoot(holder)) {
                kept.insert(object);
                return true;
            }
        }
        return false;
    };
    // Latest first: an object that holds others (and may own them, as a
    // list's items own their children) goes before what it holds, which is
    // then either gone with it or deleted on its own.
    for (auto it = m_created.crbegin(); it != m_created.crend(); ++it) {
        QObject* object = it->data();
        // An object with a parent is left to that parent, and a null guarded pointer means a
        // holder already deleted it.
        if (object && !object->parent() && !reachesRoot(object)) {
            delete object;
        }
    }
    // Emptied so the next read starts without these links.
    m_created.clear();
    m_holders.clear();
}

bool deserializeModel(QXmlStreamReader& reader, QObject* root, const QString& elementName)
{
    // One read with a reader and its id map used only for this call.
    return ModelDeserializer(reader).deserialize(root, elementName);
}

} // namespace utilities
