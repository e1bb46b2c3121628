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
    // "Translations" beside the executable (with it Qt's own translation of
    // the code, where Qt's translations are installed) and applies every
    // bound text again. Without a file the English source texts show.
    void setLanguage(const QString& code);

private:
    // Children of the application object, so they go with it.
    QPointer<QTranslator> m_translator;
    // Qt's texts (standard buttons, key names); held only while installed.
    QPointer<QTranslator> m_qtTranslator;

    void installQtTranslation(QObject* application, const QString& code);
};

} // namespace utilities
