#pragma once

#include <QByteArray>
#include <QString>
#include <QTranslator>

namespace utilities {
namespace Tr {

// A translator over its own copy of a compiled translation file: a file
// rewritten or cut short later changes nothing until it is loaded again.
// Dependencies a file names are not followed (the program's files have
// none), so a file that names itself or a partner never loops. Only these
// loads are to be used; QTranslator's own map the file.
class InMemoryTranslator : public QTranslator
{
public:
    explicit InMemoryTranslator(QObject* parent = nullptr);
    ~InMemoryTranslator() override;

    // The file at path; false, with a line in the log, when it is not a
    // plain file, is too large, cannot be read or is no translation.
    bool loadFile(const QString& path);
    // The file that QTranslator::load(baseName, directory) would pick: the
    // name with ".qm", then as it is, then shortened at its last '_' or '.'.
    // False when none is there or it does not load.
    bool loadNamed(const QString& baseName, const QString& directory);

private:
    QByteArray m_content;
};

} // namespace Tr
} // namespace utilities
