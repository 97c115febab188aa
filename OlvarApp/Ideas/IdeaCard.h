#pragma once

#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarCore/Model/PlannerTag.h"

#include <QDateTime>
#include <QWidget>

class OSymbolButton;
class QLabel;

// One saved idea as a compact card of the inbox's list: the unread dot, title and star, two lines
// of the note, up to three tags, and a bottom line of platform, voice and image marks with the
// state or the age on the right. It only shows its inputs; the star asks for a change.
class IdeaCard : public QWidget
{
    Q_OBJECT

public:
    IdeaCard(const PlannerIdea &idea, const QList<PlannerTag> &tags, QWidget *parent = nullptr);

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
    OSymbolButton *m_star;
    QLabel *m_age = nullptr;
    QString m_createdAt;
};
