/*
 * Lets the layout shrink a breadcrumb step down to its set minimum size.
 */
#include "listing/breadcrumblink.h"

QSize BreadcrumbLink::minimumSizeHint() const
{
    return minimumSize();
}
