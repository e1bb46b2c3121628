#pragma once

#include <QProxyStyle>

// The application style: Fusion, with flat progress bars (white groove, green
// gradient, small black label) and no focus rectangles. Dialog buttons carry
// no icons whatever the desktop's theme says: the sheet gives them their look.
class FennowStyle : public QProxyStyle
{
    Q_OBJECT

public:
    FennowStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

// Sets the style sheet ":/style.css" (when it can be read) and a new
// FennowStyle on the running application, as start-up does.
void installApplicationStyle();
