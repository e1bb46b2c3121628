#pragma once

#include "elidedbutton.h"

// A step of the listing's breadcrumb: it asks the layout for room for its
// whole text (as every ElidedButton does), so that steps are cut short only
// when the row is too narrow for all of them, and may shrink to its least
// width.
class BreadcrumbLink : public ElidedButton
{
    Q_OBJECT

public:
    using ElidedButton::ElidedButton;

    QSize minimumSizeHint() const override;
};
