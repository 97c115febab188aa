#pragma once

#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarCore/Model/PlannerTag.h"
#include "OlvarUI/Images/ImageLoader.h"
#include "OlvarUI/Images/LazyCover.h"

#include <QDateTime>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <optional>

class OAnimatedValue;
class OSymbolButton;

// One saved idea as a picture-first card for the pin-board grid: a cover (the thumbnail, a plain
// block while the thumbnail is being made, or a text tile), the platform, a favourite star and a
// promote button over it, then the title, up to two tags and one status line. When the idea gets
// promoted while shown, a check mark pops up for a moment. Painted in one piece so that a grid
// of a thousand stays cheap; its height follows its width.
class IdeaVisualCard : public QWidget
{
    Q_OBJECT

public:
    IdeaVisualCard(const PlannerIdea &idea, const QList<PlannerTag> &tags, bool isPromoting, bool canPromote,
                   QWidget *parent = nullptr);

    const PlannerIdea &idea() const { return m_idea; }
    // Watches the promoted flag: a change from not promoted to promoted shows the confirmation.
    void setIdea(const PlannerIdea &idea, const QList<PlannerTag> &tags, bool isPromoting);
    bool isShowingConfirmation() const { return m_justPromoted; }
    // The moment relative dates are measured from; the current time when unset.
    void setNow(const QDateTime &now);

    // Presentation of the idea, computed on demand.
    std::optional<QUrl> coverUrl() const;
    bool isThumbnailPending() const;
    double coverRatio() const; // width over height
    QString headline() const; // the text tile's text, empty when it falls to "Untitled idea"
    QString titleText() const;
    QString metaText() const;
    QList<PlannerTag> matchedTags() const;
    bool showsPlayBadge() const;
    bool isUnread() const;
    QString voiceText() const; // empty without a voice note
    // Whether the cover picture, made for the card's present size, has arrived.
    bool hasCoverPicture() const;

    OSymbolButton *favoriteButton() const { return m_star; }
    OSymbolButton *promoteButton() const { return m_promote; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void favoriteRequested();
    void promoteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Geometry
    {
        QRectF cover;
        QRectF title;
        QRectF tags;
        QRectF meta;
        qreal height = 0;
    };
    Geometry geometryFor(qreal width) const;
    // The geometry at a width, kept for the last width asked for: a grid measures a card at its
    // column's width and then gives it that width.
    const Geometry &geometryAt(int width) const;
    const Geometry &geometry() const { return geometryAt(width()); }
    void recompute();

    // What the card shows, worked out once per change of the idea rather than at every paint.
    struct Shown
    {
        std::optional<QUrl> coverUrl;
        bool pending = false;
        double ratio = 0.8;
        QString headline;
        QString title;
        QString meta;
        QList<PlannerTag> tags;
        bool unread = false;
        QString voice;
    };
    Shown m_shown;
    mutable std::optional<std::pair<int, Geometry>> m_geometry;
    void refreshControls();
    void refreshLooks();
    void placeControls();
    OImageLoader::CoverShape coverShape(const QRectF &cover) const;
    void paintCover(QPainter &painter, const QRectF &cover);
    void paintTextTile(QPainter &painter, const QRectF &cover);
    void paintInfo(QPainter &painter, const Geometry &g);

    PlannerIdea m_idea;
    QList<PlannerTag> m_tags;
    bool m_isPromoting;
    bool m_canPromote;
    bool m_justPromoted = false;
    std::optional<QDateTime> m_now;
    OSymbolButton *m_star;
    OSymbolButton *m_promote;
    OAnimatedValue *m_dim;
    OAnimatedValue *m_check;
    LazyCover m_cover;
};
