#pragma once

#include <QLinearGradient>
#include <QList>
#include <QtGlobal>

class QPainter;

// The fade of the teleprompter's text column towards the top and bottom of the screen, as a
// darkening of each device row. The screen behind the column is black, so darkening a row by a
// veil of black at (1 − opacity) gives the very pixels that masking the column by the opacity and
// then putting it on the black screen gives, and needs no image of its own. The rows' opacities
// are worked out once per screen height, device pixel ratio and column width.
class PrompterFade
{
public:
    // Darkens the column's stretch of the screen, [left, left + width) of `screenHeight`.
    void paint(QPainter &painter, qreal left, qreal width, qreal screenHeight, qreal ratio);
    // The black veil's alpha (0…255) over each device row of the screen, for a frame that darkens
    // rows as it copies them; empty rows are not veiled.
    const QList<quint8> &veils(qreal width, qreal screenHeight, qreal ratio);
    // Opaque pixels of the column veiled by `veil` on their way to the screen, each exactly as
    // painting the veil over it makes it.
    static void copyVeiled(const QRgb *from, QRgb *to, int count, int veil);
    // The column's opacity down the screen, as the alpha of a mask: 0.25 at the top, whole from
    // 0.28 to 0.62 of the height, 0.2 at the bottom.
    static QLinearGradient mask(qreal screenHeight);

private:
    struct Run
    {
        int first = 0; // device rows [first, end)
        int end = 0;
        int veil = 0; // the black veil's alpha, 0…255
    };
    void measure(qreal width, qreal screenHeight, qreal ratio);

    qreal m_width = -1;
    qreal m_height = -1;
    qreal m_ratio = 0;
    QList<Run> m_runs;
    QList<quint8> m_veils; // by device row
};
