// The progress bar: a range and a position; the filled part, from the left,
// in the highlight colour over the button face, with a sunken edge.
#pragma once

#include <QFrame>

namespace torv::ui {

class PercentBar : public QFrame {
    Q_OBJECT
public:
    explicit PercentBar(QWidget* parent = nullptr);
    void setRange(int minimum, int maximum);
    // Returns the previous position.
    int setPosition(int position);
    [[nodiscard]] int position() const { return position_; }
    [[nodiscard]] int minimum() const { return minimum_; }
    [[nodiscard]] int maximum() const { return maximum_; }
    // The filled width for a client area `width` pixels wide: (position -
    // minimum) / (maximum - minimum) x width, truncated, within 0..width.
    [[nodiscard]] int filledWidth(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
};

} // namespace torv::ui
