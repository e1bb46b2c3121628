#pragma once

#include <QPointer>
#include <QString>
#include <QTranslator>

namespace utilities {

// Base of the application object: holds the translator of the current
// language. A caller that has the application only as a QCoreApplication
// reaches setLanguage through dynamic_cast<utilities::Translatable*>.
class Translatable
{
public:
    // Translation files are named <base>_<code>.qm; start-up sets the base
    // once, before the first setLanguage.
    static void setTranslationPrefix(const QString& base);
    static QString translationPrefix();

    // Loads the translation file of a two-letter code from the folder
    // "Translations" beside the executable and applies every bound text
    // again. Without a file the English source texts show.
    void setLanguage(const QString& code);

private:
    // A child of the application object, so it goes with it.
    QPointer<QTranslator> m_translator;
};

} // namespace utilities
