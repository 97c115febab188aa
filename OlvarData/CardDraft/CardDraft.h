#pragma once

#include "OlvarCore/Model/PlannerCard.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The twelve fields of a card that the inspector lets the user edit, as one value. The inspector
// compares the draft with the last one known to be stored and sends only what differs.
struct CardDraft
{
    QString title;
    CardStatus status;
    CardPriority priority = CardPriority::Normal;
    ContentPlatform platform = ContentPlatform::Other;
    QString script;
    QString shootNotes;
    QString caption;
    QString hashtags;
    QList<QString> types;
    QList<QString> savedTagIDs;
    std::optional<QDateTime> dueDate; // the start of a local day, or an instant another client stored
    QList<ReferenceLink> links;

    // The draft of a card as it is stored: saved tag ids normalised, the due day read as below.
    static CardDraft of(const PlannerCard &card);

    friend bool operator==(const CardDraft &, const CardDraft &) = default;
};

// What the save chip says. `Waiting`: the store took the change, but it waits on this device for
// the network; `Saved` only once the backend has it.
enum class CardSaveState { Saved, Saving, Unsaved, Waiting };

// Due days travel as "yyyy-MM-dd" in the device's time zone.
namespace CardDueDay {
// A stored due date: a day key first (the start of that local day), else a backend timestamp.
std::optional<QDateTime> parse(const std::optional<QString> &stored);
QString format(const QDateTime &day);
// The start of the local day `days` after today.
QDateTime fromToday(qint64 days, const QDateTime &now = QDateTime::currentDateTime());
QDateTime startOfDay(const QDateTime &moment);
// Due before today, on a card that is not archived.
bool isOverdue(const std::optional<QDateTime> &due, const CardStatus &status,
               const QDateTime &now = QDateTime::currentDateTime());
} // namespace CardDueDay
