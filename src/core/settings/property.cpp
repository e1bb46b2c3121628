#include "property.h"

#include <QDir>
#include <QRegularExpression>

namespace settings {

QVariant normalizeFolderPath(const QString& text)
{
    if (text.isEmpty()) {
        return QVariant(QString(""));
    }
    static const QRegularExpression separators(QStringLiteral("[/\\\\]+"));
    const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    const QString separator = QDir::separator();
    QString result = text.startsWith(separator) ? separator : QString("");
    if (!parts.isEmpty()) {
        result += parts.join(separator) + separator;
    } else if (result.isEmpty()) {
        result = separator;
    }
    return QVariant(result);
}

} // namespace settings
