/*
 * Finds translation files beside the executable, reads the language code out of their names and
 * builds the name the language chooser shows. availableTranslations depends on the prefix
 * Translatable holds, so it lists the right files only after start-up has set that prefix.
 */
#include "translationfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include "translation/translatable.h"

namespace utilities {
namespace Tr {

QString translationsDirectory()
{
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("Translations"));
}

QStringList availableTranslations()
{
    const QDir directory(translationsDirectory());
    const QStringList names = directory.entryList(
        QStringList{Translatable::translationPrefix() + QStringLiteral("*.qm")});
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names) {
        paths.append(directory.absoluteFilePath(name));
    }
    return paths;
}

QString languageCodeOfFile(const QString& fileName)
{
    // The match ignores case, so "fennow_DE.QM" gives "de". The two characters before ".qm" may be
    // any non-space characters, so "x_12.qm" yields "12".
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("^.+_(\\S{2})\\.qm$")),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(fileName);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

QString languageDisplayName(const TranslatableText& record, const QString& code,
                            const QTranslator& translator)
{
    // An empty result means this file does not translate record, and the name then falls back to
    // the locale's own names.
    const QString name = translator.translate(record.context, record.sourceText, record.comment);
    if (!name.isEmpty()) {
        return name;
    }
    const QLocale locale(code);
    return QStringLiteral("%1 (%2)").arg(locale.nativeLanguageName(),
                                         QLocale::languageToString(locale.language()));
}

} // namespace Tr
} // namespace utilities
