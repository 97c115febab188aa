#pragma once

#include "OlvarApp/Home/HomeTileButton.h"

#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarUI/Images/LazyCover.h"

#include <QDateTime>
#include <QPixmap>
#include <QUrl>

#include <optional>

class OAnimatedValue;

// One idea of the home shelf of saved ideas: a cover (the idea's picture, or a panel with its
// text), its platform and favourite badges, then its title and age. Under the pointer the cover's
// edge darkens, it casts a shadow and the picture zooms slightly inside it.
class SavedIdeaTile : public HomeTileButton
{
    Q_OBJECT

public:
    static constexpr qreal zoom = 1.045;

    SavedIdeaTile(const PlannerIdea &idea, qreal coverHeight, const QDateTime &now, QWidget *parent = nullptr);

    const PlannerIdea &idea() const { return m_idea; }
    void setIdea(const PlannerIdea &idea, const QDateTime &now);

    std::optional<QUrl> coverUrl() const;
    QString previewText() const;
    QString metaText() const { return m_meta; }
    bool showsUnreadDot() const;
    bool isHovering() const { return m_hovering; }
    double hoverAmount() const;
    // The top inset of the text panel that stands in for a missing cover.
    qreal panelTopInset() const;
    QRectF coverRect() const;
    // Whether the cover, made for the tile's present size, has arrived.
    bool hasCoverImage() const { return m_cover.isReadyFor(coverShape()); }

    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter &painter, const QRectF &rect) override;
    qreal cornerRadius() const override { return 12; }
    bool event(QEvent *event) override;

private:
    OImageLoader::CoverShape coverShape() const;
    void paintCover(QPainter &painter, const QRectF &cover);
    void paintPanel(QPainter &painter, const QRectF &cover);

    PlannerIdea m_idea;
    qreal m_coverHeight;
    QString m_meta;
    bool m_hovering = false;
    OAnimatedValue *m_hover;
    LazyCover m_cover;
};
