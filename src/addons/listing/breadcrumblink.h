#pragma once

#include "elidedbutton.h"

// A step of the listing's breadcrumb. It asks the layout for room for its
// whole text, so that steps are cut short only when the row is too narrow
// for all of them (ElidedButton alone asks for the text it shows, which
// once cut stays cut).
class BreadcrumbLink : public ElidedButton
{
    Q_OBJECT

public:
    using ElidedButton::ElidedButton;

    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QString m_fullText;
};
