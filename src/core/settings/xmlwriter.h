#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QStack>

#include "settings/keytree.h"

namespace settings {

// Builds the config.xml document from a key tree: groups become elements,
// values "property" elements holding a "value" element, non-empty maps
// elements with one entry each. Invalid values and empty maps are left out.
class XMLWriter : public TraversalInterface
{
public:
    XMLWriter();

    void beginGroup(const QString& component) override;
    void endGroup() override;
    void value(const QString& component, QVariant* value) override;
    void finish() override;

    const QDomDocument& document() const { return m_document; }

private:
    QDomDocument m_document;
    QStack<QDomElement> m_elements;
};

} // namespace settings
