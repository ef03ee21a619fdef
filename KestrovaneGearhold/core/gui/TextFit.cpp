#include "TextFit.h"

#include <QWidget>

void SizeFromText(QWidget* widget, int width, int height)
{
    widget->setMinimumSize(width, height);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Fixed: a layout gives the larger of the design's size and the hint, no
    // more. A direction without a design size keeps the widget's own policy.
    QSizePolicy policy = widget->sizePolicy();
    if (width > 0) {
        policy.setHorizontalPolicy(QSizePolicy::Fixed);
    }
    if (height > 0) {
        policy.setVerticalPolicy(QSizePolicy::Fixed);
    }
    widget->setSizePolicy(policy);
}

void SizeUpToDesign(QWidget* widget, int width, int height)
{
    constexpr int kShortScreenRows = 150;
    widget->setFixedWidth(width);
    widget->setMinimumHeight(height - kShortScreenRows);
    widget->setMaximumHeight(height);
}
