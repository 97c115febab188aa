#pragma once

#include "OlvarCore/Model/CardVoiceNote.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class BackendClient;

// The rows of a card's voice notes, and the card's own voice address. Stateless.
class CardVoiceNotesRepository
{
public:
    explicit CardVoiceNotesRepository(BackendClient *client);

    // By position, then by creation time.
    QCoro::Task<QList<CardVoiceNote>> list(QString cardID) const;
    QCoro::Task<CardVoiceNote> insert(QJsonObject row) const;
    // A note that is gone already counts as deleted; one that stays (the row rules kept it)
    // throws, so that a refusal never passes for success.
    QCoro::Task<void> remove(QString id) const;
    // Sets "shoot_notes_voice_url", or clears it without an address.
    QCoro::Task<void> setShootNotesVoiceURL(QString cardID, std::optional<QString> url) const;

private:
    QPointer<BackendClient> m_client;
};
