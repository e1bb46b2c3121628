#pragma once

#include <QList>
#include <QString>

// The decisions of the download list's commands that need no widget.

// Which of Pause, Resume and Cancel a selection offers.
struct PauseCancelState
{
    bool pause = false;
    bool resume = false;
    bool cancel = false;
};

// For the statuses (ItemStatus) of the selected items: Pause only when none
// is finished, paused or failed; Resume only when each is paused or failed;
// Cancel only when none is complete. All false for an empty selection.
PauseCancelState pauseCancelStateFor(const QList<int>& statuses);

// Whether a cancel asks first: only when some item is neither complete nor
// failed (finished and failed items go without asking).
bool cancelNeedsConfirmation(const QList<int>& statuses);

