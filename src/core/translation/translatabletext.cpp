/*
 * Looks up a catalogue record in the installed translators through QCoreApplication.
 */
#include "translatabletext.h"

#include <QCoreApplication>

QString TranslatableText::translate(const TranslatableText& record)
{
    return QCoreApplication::translate(record.context, record.sourceText, record.comment, record.n);
}
