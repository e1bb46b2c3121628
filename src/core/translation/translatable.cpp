#include "translatable.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#include "translation/inmemorytranslator.h"
#include "translation/tr.h"
#include "translation/translationfiles.h"

namespace utilities {

namespace {

QString& prefix()
{
    static QString value = QStringLiteral("translation_");
    return value;
}

// The file name to hand to the translator's search. File names on Windows ignore
// case, so a file shipped as "fennow_DE.QM" is listed with the code de and
// must load with it here too; otherwise Qt's own search (exact name, then
// shorter names) applies.
QString fileNameToLoad(const QDir& directory, const QString& baseName)
{
    const QString wanted = baseName + QStringLiteral(".qm");
    if (QFileInfo(directory.filePath(wanted)).isFile()) {
        return baseName;
    }
    const QStringList files = directory.entryList(QDir::Files);
    for (const QString& file : files) {
        if (file.compare(wanted, Qt::CaseInsensitive) == 0) {
            return file;
        }
    }
    return baseName;
}

} // namespace

// The standard buttons of button boxes and the names of keys are Qt's own
// texts. They follow only a language the program itself is translated to,
// so that an English interface never has foreign buttons.
void Translatable::installQtTranslation(QObject* application, const QString& code)
{
    auto* qt = new Tr::InMemoryTranslator(application);
    if (qt->loadNamed(QStringLiteral("qtbase_") + code,
                      QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
        m_qtTranslator = qt;
    } else {
        delete qt;
    }
}

void Translatable::setTranslationPrefix(const QString& base)
{
    prefix() = base + QLatin1Char('_');
}

QString Translatable::translationPrefix()
{
    return prefix();
}

void Translatable::setLanguage(const QString& code)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        qWarning() << "utilities::Translatable::setLanguage: no application object";
        return;
    }
    for (QTranslator* old : {m_translator.data(), m_qtTranslator.data()}) {
        if (old != nullptr) {
            QCoreApplication::removeTranslator(old);
            old->deleteLater();
        }
    }
    m_qtTranslator.clear();
    auto* translator = new Tr::InMemoryTranslator(application);
    m_translator = translator;

    const QDir directory(Tr::translationsDirectory());
    const QString fileName = fileNameToLoad(directory, prefix() + code);
    if (translator->loadNamed(fileName, directory.path())) {
        QCoreApplication::installTranslator(m_translator);
        installQtTranslation(application, code);
    } else {
        qDebug().noquote() << "utilities::Translatable::setLanguage: no translation for" << code
                           << "in" << directory.path();
    }
    Tr::retranslateRecursive(application);
}

} // namespace utilities
