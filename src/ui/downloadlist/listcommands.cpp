#include "listcommands.h"

#include <QDir>
#include <QFileInfo>

#include "model/itemdc.h"

namespace {

bool isFinished(int status)
{
    return status == Complete || status == Paused || status == Failed;
}

} // namespace

PauseCancelState pauseCancelStateFor(const QList<int>& statuses)
{
    const bool any = !statuses.isEmpty();
    PauseCancelState state{any, any, any};
    for (int status : statuses) {
        state.pause = state.pause && !isFinished(status);
        state.resume = state.resume && (status == Paused || status == Failed);
        state.cancel = state.cancel && status != Complete;
    }
    return state;
}

bool cancelNeedsConfirmation(const QList<int>& statuses)
{
    for (int status : statuses) {
        if (status != Complete && status != Failed) {
            return true;
        }
    }
    return false;
}

bool isInsideFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty()) {
        return false;
    }
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (file.isEmpty() || root.isEmpty()) {
        return false;
    }
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return file.startsWith(prefix);
}
