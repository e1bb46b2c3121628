/*
 * Turns the statuses of the selected download items into the Pause, Resume and Cancel commands
 * offered, and into whether cancelling asks first.
 */
#include "listcommands.h"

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
    // Each flag starts true only for a non-empty list, and each status can only clear it: Paused
    // then Complete leaves all three false.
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
