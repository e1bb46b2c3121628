/*
 * Builds the config.xml document while traverse walks the save tree. A stack holds the open
 * elements with Config at its bottom: each group pushes a new element and, when it closes,
 * attaches it to the element below. finish pops Config and makes it the document's root, so it
 * comes once, after the walk.
 */
#include "xmlwriter.h"

namespace settings {

XMLWriter::XMLWriter()
{
    m_elements.push(m_document.createElement(QStringLiteral("Config")));
}

void XMLWriter::beginGroup(const QString& component)
{
    m_elements.push(m_document.createElement(component));
}

void XMLWriter::endGroup()
{
    const QDomElement group = m_elements.pop();
    // A group is attached only when it closes, even when it holds no child.
    m_elements.top().appendChild(group);
}

void XMLWriter::value(const QString& component, QVariant* value)
{
    if (value == nullptr || !value->isValid()) {
        return;
    }
    // A map under "Hosts" holding {"a": "1"} becomes a Hosts element with one property named "a"
    // whose value is 1; a map inside the map nests the same way.
    if (value->type() == QVariant::Map) {
        QVariantMap map = value->toMap();
        if (map.isEmpty()) {
            return;
        }
        beginGroup(component);
        for (auto it = map.begin(); it != map.end(); ++it) {
            this->value(it.key(), &it.value());
        }
        endGroup();
        return;
    }
    QDomElement valueElement = m_document.createElement(QStringLiteral("value"));
    // Every value is stored as text; on load it comes back as a string, which Property::value
    // converts to its type.
    valueElement.appendChild(m_document.createTextNode(value->toString()));
    QDomElement property = m_document.createElement(QStringLiteral("property"));
    property.setAttribute(QStringLiteral("name"), component);
    property.appendChild(valueElement);
    m_elements.top().appendChild(property);
}

void XMLWriter::finish()
{
    m_document.appendChild(m_elements.pop());
}

} // namespace settings
