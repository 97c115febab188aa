#pragma once

#include "OlvarCore/Json/JsonCodec.h"

#include <QString>

// One row of "planner_notes".
struct PlannerNote
{
    QString id;
    QString userId;
    QString title; // may be empty
    QString body;
    bool isPinned = false; // pinned notes are listed first
    qint64 sortOrder = 0;
    QString createdAt;
    QString updatedAt;

    // What lists and the editor show: the title unless it is blank, else the start of the first
    // non-empty line of the body, else "New note".
    QString displayTitle() const;

    // Titles and bodies arrive with HTML entities.
    PlannerNote decodingHTMLEntities() const;

    static PlannerNote fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const PlannerNote &, const PlannerNote &) = default;
};

size_t qHash(const PlannerNote &note, size_t seed = 0);
