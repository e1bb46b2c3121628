#pragma once

#include <QByteArray>
#include <QHash>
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
//
// Nothing is written that ModelDeserializer would refuse: an object (or an
// alias) that would reach deeper than its depth limit and a text longer than
// its text limit are left out, each with a warning.
class ModelSerializer
{
public:
    explicit ModelSerializer(QXmlStreamWriter& writer);

    // Writes nothing for a null object.
    void serializeObject(QObject* object, const QString& elementName,
                         const QString* keyValue = nullptr);

private:
    // False, with a warning, when a text of that length must be left out.
    bool fitsTextLimit(const QObject* object, const QString& name, int length) const;
    // A value element holding bytes (a string as UTF-8) in Base64.
    void writeEncodedElement(const QString& name, const QByteArray& bytes);

    QXmlStreamWriter& m_writer;
    QSet<const QObject*> m_written;
    // The levels each object written in full reaches, its own included.
    QHash<const QObject*, int> m_heights;
    // Levels of the elements open now; the height of the one being written.
    int m_depth = 0;
    int m_height = 0;
};

// Writes root as one element named elementName where the writer stands; the
// document framing is the caller's.
void serializeModel(QXmlStreamWriter& writer, QObject* root, const QString& elementName);

} // namespace utilities
