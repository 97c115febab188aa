#pragma once

#include "OlvarCore/Model/PlannerNote.h"

#include <QDateTime>
#include <QRectF>

class QPainter;

// The look of one note in the list: its display title, then when it was edited and the start of
// its body, and a small pin when pinned; a wash marks the open note and, fainter, the hovered one.
namespace NoteRow {

inline constexpr qreal inset = 8;
qreal height();
// The texts a row shows, also what the screen reader reads.
QString timeText(const PlannerNote &note, const QDateTime &now);
QString accessibleText(const PlannerNote &note, const QDateTime &now);
void paint(QPainter &painter, const QRectF &rect, const PlannerNote &note, bool active, bool hovering,
           const QDateTime &now);

} // namespace NoteRow
