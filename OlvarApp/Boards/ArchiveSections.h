#pragma once

#include "OlvarCore/Model/PlannerCard.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// The board's archive: the cards whose status is "archived", searched by title, newest archive
// first, grouped by the month they were archived in. Pure rules.
namespace ArchiveSections {

struct Section
{
    QString title; // "March 2025", or "Earlier"
    QList<PlannerCard> cards;

    friend bool operator==(const Section &, const Section &) = default;
};

// Exactly "archived"; the search (as typed) must occur in the title, letter case ignored.
QList<PlannerCard> archivedCards(const QList<PlannerCard> &cards, const QString &search);
// In the order the titles first appear; months in the given zone and locale.
QList<Section> sections(const QList<PlannerCard> &archived, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                        const QLocale &locale = QLocale());
// "Published Mar 5", or "Discarded" without a readable publication date.
QString badge(const PlannerCard &card, const QTimeZone &zone = QTimeZone::systemTimeZone(),
              const QLocale &locale = QLocale());
bool isPublished(const PlannerCard &card);

} // namespace ArchiveSections
