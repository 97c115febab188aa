#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>

#include <optional>

class QPainter;

// The pixels a painter paints on, when they are an image in memory (a widget's backing store, an
// image being drawn) and the painter only scales by the device pixel ratio and moves: for work
// that QPainter would do in several passes over the same pixels, done in one.
struct RasterTarget
{
    QImage *image = nullptr;
    QPoint origin; // the device pixel of the painter's logical (0, 0)
    qreal ratio = 1;
    QRegion clip; // the device pixels the painter may change

    // None when the painter draws elsewhere (a printer, a picture, an OpenGL surface), turns,
    // flips or moves by fractions of a pixel, or clips off fractions of one.
    static std::optional<RasterTarget> of(QPainter &painter);
};
