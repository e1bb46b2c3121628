/*
 * Sends a line to the given log, or to qDebug without quotes.
 */
#include "linelog.h"

#include <QDebug>

namespace download {

void writeLine(const LineLog& log, const QString& line)
{
    if (log) {
        log(line);
    } else {
        qDebug().noquote() << line;
    }
}

} // namespace download
