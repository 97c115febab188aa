#pragma once

#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include <QRectF>
#include <QWidget>

#include <optional>

class OAnimatedValue;
class QPainter;

// A fraction from 0 to 1 as a ring: a hairline track, an ink arc from the top and an optional
// label in the middle. The ring fits the smaller side of whatever space it is given.
class ProgressRing : public QWidget, public PaintedAccessibility
{
    Q_OBJECT

public:
    // The progress is clamped to 0...1 here (not-a-number counts as 1).
    ProgressRing(double progress, double lineWidth, std::optional<QString> label = std::nullopt,
                 QWidget *parent = nullptr);

    double progress() const { return m_progress; }
    // Stored unchanged, and shown with a spring.
    void setProgress(double progress);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double lineWidth);
    std::optional<QString> label() const { return m_label; }
    void setLabel(std::optional<QString> label);

    static double clamped(double progress);
    // The ring as this widget draws it, for components that paint one inside themselves.
    static void paint(QPainter &painter, const QRectF &bounds, double shown, double lineWidth,
                      const std::optional<QString> &label);

    QSize sizeHint() const override { return {60, 60}; }

    // A progress bar with no name of its own; the percentage is its description.
    AccessibleElement accessibleSelf() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_progress;
    double m_lineWidth;
    std::optional<QString> m_label;
    OAnimatedValue *m_shown;
};
