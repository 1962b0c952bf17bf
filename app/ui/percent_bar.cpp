/*
 * Draws a sunken-framed bar whose filled part grows from the left in proportion to the position
 * within the range; every setter repaints, and paintEvent takes the filled width from filledWidth.
 */
#include "app/ui/percent_bar.h"

#include <QPainter>

#include <algorithm>

namespace torv::ui {

PercentBar::PercentBar(QWidget* parent) : QFrame(parent)
{
    setObjectName("progressBar");
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
}

void PercentBar::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    update();
}

int PercentBar::setPosition(int position)
{
    const int previous = position_;
    position_ = position;
    update();
    return previous;
}

int PercentBar::filledWidth(int width) const
{
    // An empty or reversed range and a position outside it would give a
    // width outside the bar: nothing, or the whole bar.
    if (maximum_ <= minimum_) {
        return 0;
    }
    // Example: range 0..100, position 37 and width 200 give a share of 0.37 and 74 pixels;
    // position 150 clamps to the full 200.
    const double share = static_cast<double>(position_ - minimum_) / static_cast<double>(maximum_ - minimum_);
    const double filled = std::clamp(share, 0.0, 1.0) * width;
    return static_cast<int>(filled);
}

void PercentBar::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect client = contentsRect();
    // The frame is painted first, then only the contents rect is filled, so the fill never covers
    // the sunken edge.
    painter.fillRect(client, palette().color(QPalette::Button));
    QRect filled = client;
    filled.setWidth(filledWidth(client.width()));
    if (filled.width() > 0) {
        painter.fillRect(filled, palette().color(QPalette::Highlight));
    }
}

} // namespace torv::ui
