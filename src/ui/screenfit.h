#pragma once

#include <QRect>
#include <QSize>

// Where a window goes on a screen: `outer` (the window with its frame, where
// it would go) shrunk to `area` (the screen less its panels), never below
// `minimum`, then moved into the area. Where even the minimum is wider or
// higher than the area, that side starts at the area's, so the title bar
// stays on the screen.
QRect fitIntoArea(const QRect& outer, const QSize& minimum, const QRect& area);
