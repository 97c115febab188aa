#pragma once

#include "OlvarApp/Home/HomeHoverCard.h"

#include <QAbstractButton>

#include <optional>

class HomePressableStyle;

// A home tile: one button that paints its own label, pressed with the home press style and, when
// it has a card look, drawn on the hover card. Tab reaches it; Space and Return activate it.
class HomeTileButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit HomeTileButton(std::optional<HomeHoverCard::Look> card, QWidget *parent = nullptr);

    HomePressableStyle *pressStyle() const { return m_press; }
    HomeHoverCard *hoverCard() const { return m_card; }
    // The tile's own area: the card without its shadow room, or the whole widget.
    QRectF tileRect() const;
    // Where the label goes: inside the card's padding, or the whole widget.
    QRectF labelRect() const;
    // Space around the tile's own area left for the shadow.
    qreal outset() const { return m_card ? HomeHoverCard::outset : 0; }

    // One line of text that shrinks, down to `minimumScale` of its size, to fit the width before
    // it is cut.
    static QFont fitted(QFont font, const QString &text, qreal width, qreal minimumScale);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    virtual void paintLabel(QPainter &painter, const QRectF &rect) = 0;
    virtual qreal cornerRadius() const;

private:
    HomePressableStyle *m_press;
    HomeHoverCard *m_card = nullptr;
};
