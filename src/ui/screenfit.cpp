#include "screenfit.h"

#include <QtGlobal>

namespace {

// The start of a span of `length` that wanted to start at `start`, moved
// into the room from `first`; at `first` when it is the longer.
int fitSpan(int start, int length, int first, int room)
{
    if (length >= room) {
        return first;
    }
    return qBound(first, start, first + room - length);
}

} // namespace

QRect fitIntoArea(const QRect& outer, const QSize& minimum, const QRect& area)
{
    const QSize size = outer.size().boundedTo(area.size()).expandedTo(minimum);
    return QRect(QPoint(fitSpan(outer.x(), size.width(), area.x(), area.width()),
                        fitSpan(outer.y(), size.height(), area.y(), area.height())),
                 size);
}
