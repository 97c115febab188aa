/*
 * Holds a checklist item as a plain value that is read from a row, written back, compared and
 * hashed as a whole.
 */
#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// One item of a card's checklist, a row of "planner_card_checklist_items".
struct ChecklistItem
{
    QString id;
    QString cardId;
    QString title;
    bool isDone = false;
    qint64 position = 0; // lower first
    // Independent of `isDone`: nothing here keeps them in step, so code that flips the flag must
    // set or clear this and `doneBy` itself.
    std::optional<QString> doneAt;
    std::optional<QString> doneBy;
    std::optional<QString> createdBy;
    QString createdAt;
    std::optional<QString> updatedAt;

    ChecklistItem() = default;
    ChecklistItem(QString id, QString cardId, QString title, bool isDone, qint64 position,
                  std::optional<QString> doneAt, std::optional<QString> doneBy, std::optional<QString> createdBy,
                  QString createdAt, std::optional<QString> updatedAt);

    static ChecklistItem fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    // Compares timestamps too, so the same item with a newer `updatedAt` is unequal.
    friend bool operator==(const ChecklistItem &, const ChecklistItem &) = default;
};

size_t qHash(const ChecklistItem &item, size_t seed = 0);
