#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QString>

// The answer of promoting an idea: the card made (or the one made before, when "duplicate").
struct IdeaPromotionResult
{
    QString cardID;
    QString boardID;
    bool duplicate = false;

    static IdeaPromotionResult fromJson(const Json::ObjectReader &r)
    {
        return {r.required<QString>("card_id"), r.required<QString>("board_id"), r.required<bool>("duplicate")};
    }

    void toJson(Json::ObjectWriter &w) const
    {
        w.write("card_id", cardID);
        w.write("board_id", boardID);
        w.write("duplicate", duplicate);
    }

    friend bool operator==(const IdeaPromotionResult &, const IdeaPromotionResult &) = default;
};
