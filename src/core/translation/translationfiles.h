#pragma once

#include <QString>
#include <QStringList>

#include "translation/translatabletext.h"

class QTranslator;

namespace utilities {
namespace Tr {

// The folder "Translations" beside the executable.
QString translationsDirectory();
// Absolute paths of the translation files there with the current prefix,
// sorted by name without regard to case.
QStringList availableTranslations();
// The lower-case two-letter code at the end of a translation file name
// ("fennow_de.qm" gives "de"); empty when the name does not fit.
QString languageCodeOfFile(const QString& fileName);
// How the language chooser names a file's language: the file's own
// translation of record, else "<native name> (<English name>)" of code.
QString languageDisplayName(const TranslatableText& record, const QString& code,
                            const QTranslator& translator);

} // namespace Tr
} // namespace utilities
