#pragma once

#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarCore/Model/PlannerTag.h"

#include <QDateTime>
#include <QPixmap>
#include <QWidget>

class ClampedLabel;
class OSymbolButton;
class PlatformChip;
class QLabel;
class SymbolLabel;

// One saved idea as a compact card of the inbox's list: the unread dot, title and star, two lines
// of the note, up to three tags, and a bottom line of platform, voice and image marks with the
// state or the age on the right. It only shows its inputs; the star asks for a change. A card can
// be shown another idea in place.
class IdeaCard : public QWidget
{
    Q_OBJECT

public:
    IdeaCard(const PlannerIdea &idea, const QList<PlannerTag> &tags, QWidget *parent = nullptr);
    void setIdea(const PlannerIdea &idea, const QList<PlannerTag> &tags);

    // What the card shows, worked out from its inputs.
    static bool showsUnreadDot(const PlannerIdea &idea);
    static QString titleText(const PlannerIdea &idea);
    // The first three tags the catalogue holds, in the idea's order.
    static QList<PlannerTag> shownTags(const PlannerIdea &idea, const QList<PlannerTag> &tags);
    // The bottom line as symbol names and texts, left to right: the platform's label, "waveform",
    // "photo", then "Archived", "Promoted" or the age.
    static QStringList bottomLine(const PlannerIdea &idea, const QDateTime &now);
    static QString trailingText(const PlannerIdea &idea, const QDateTime &now);

    OSymbolButton *favoriteButton() const { return m_star; }

signals:
    void favoriteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The card's rounded fill and edge at a size, drawn once per size and colours.
    static QPixmap face(const QSize &size, qreal devicePixelRatio);

    QWidget *m_dot;
    ClampedLabel *m_title;
    OSymbolButton *m_star;
    ClampedLabel *m_note;
    QWidget *m_tagRow;
    QList<std::pair<QString, QString>> m_chipLooks; // name and colour of each tag chip shown
    PlatformChip *m_platform;
    QLabel *m_voice;
    QLabel *m_image;
    SymbolLabel *m_archived;
    SymbolLabel *m_promoted;
    QLabel *m_age;
    bool m_showsAge = false;
    QString m_createdAt;
};
