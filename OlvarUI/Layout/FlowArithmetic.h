#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The measure-and-place steps of the wrapping chip layout, on plain sizes: left to right, a new
// line when the next item would pass the trailing edge (an item ending exactly on it stays),
// items hang from the top of their line, nothing is shrunk or reordered.
namespace FlowArithmetic {

// The size the layout claims for a proposed width; with no width the items make one line whose
// width counts one spacing after every item, the last included.
QSizeF measure(const QList<QSizeF> &sizes, std::optional<qreal> width, qreal spacing);
// Each item's frame inside the bounds, in order.
QList<QRectF> place(const QList<QSizeF> &sizes, const QRectF &bounds, qreal spacing);

} // namespace FlowArithmetic
