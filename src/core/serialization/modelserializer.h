#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include "serialization/propertykind.h"

class QObject;
class QXmlStreamWriter;

namespace utilities {

// Writes a tree of QObjects as one XML element through their Qt properties:
// plain properties become attributes; objects, object lists, object maps and
// byte arrays become child elements. An object met a second time is written
// as an alias holding only its id.
class ModelSerializer
{
public:
    explicit ModelSerializer(QXmlStreamWriter& writer);

    // Writes nothing for a null object.
    void serializeObject(QObject* object, const QString& elementName,
                         const QString* keyValue = nullptr);

private:
    // A value element holding bytes (a string as UTF-8) in Base64.
    void writeEncodedElement(const QString& name, const QByteArray& bytes);

    QXmlStreamWriter& m_writer;
    QSet<const QObject*> m_written;
};

// Writes root as one element named elementName where the writer stands; the
// document framing is the caller's.
void serializeModel(QXmlStreamWriter& writer, QObject* root, const QString& elementName);

} // namespace utilities
