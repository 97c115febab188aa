#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QString>

#include <optional>

// One recorded voice note on a card (a row of "planner_card_voice_notes").
struct CardVoiceNote
{
    QString id;
    QString cardId;
    QString boardId;
    QString userId;
    std::optional<QString> organizationId; // absent on a personal board
    QString url; // the uploaded audio file
    std::optional<qint64> durationSeconds;
    qint64 position = 0; // place in the card's list
    std::optional<QString> createdBy;
    QString createdAt;
    QString updatedAt;

    CardVoiceNote() = default;
    CardVoiceNote(QString id, QString cardId, QString boardId, QString userId, std::optional<QString> organizationId,
                  QString url, std::optional<qint64> durationSeconds, qint64 position, std::optional<QString> createdBy,
                  QString createdAt, QString updatedAt);

    static CardVoiceNote fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const CardVoiceNote &, const CardVoiceNote &) = default;
};

size_t qHash(const CardVoiceNote &note, size_t seed = 0);
