#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTranslator>

namespace testsupport {

// A translator that needs no file: it translates the entries added to it and,
// when a prefix is given, every other text as the prefix plus the source text.
class FakeTranslator : public QTranslator
{
public:
    explicit FakeTranslator(const QString& prefix = QString(), QObject* parent = nullptr);

    // comment may be null, like the comment of a catalogue record.
    void add(const char* context, const char* sourceText, const char* comment,
             const QString& translation);

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    // Qt sends its language-change event only for a translator that is not empty.
    bool isEmpty() const override { return false; }

private:
    QString m_prefix;
    QHash<QString, QString> m_entries;
};

// A compiled translation (content) that names other files as its
// dependencies, in a section of its own as Qt's tools write it.
QByteArray withTranslationDependencies(const QByteArray& content, const QStringList& names);

} // namespace testsupport
