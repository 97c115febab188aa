#pragma once

// Saved ideas as a creator's inbox holds them: five-word titles and forty-word notes from a small
// vocabulary, most with a platform, some read, favourited, archived or promoted, one of twenty
// tags each. The same count and seed give the same ideas.

#include "OlvarCore/Model/CoreEnums.h"
#include "OlvarCore/Model/PlannerIdea.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QUuid>

inline QList<PlannerIdea> savedIdeas(int count, quint32 seed = 42)
{
    static const QStringList words{"camera", "hook",  "intro", "cut",    "b-roll", "sponsor", "thumbnail",
                                   "story",  "light", "audio", "script", "trend",  "reel",    "podcast"};
    QRandomGenerator random(seed);
    const QList<ContentPlatform> platforms = allCases<ContentPlatform>();
    QList<PlannerIdea> ideas;
    ideas.reserve(count);
    for (int i = 0; i < count; ++i) {
        PlannerIdea idea;
        idea.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        idea.userId = QStringLiteral("3f1c2a5e-0000-4000-8000-000000000001");
        QStringList title;
        for (int w = 0; w < 6; ++w)
            title << words.at(random.bounded(words.size()));
        idea.title = title.join(u' ');
        QStringList note;
        for (int w = 0; w < 40; ++w)
            note << words.at(random.bounded(words.size()));
        idea.note = note.join(u' ');
        if (random.bounded(4) != 0)
            idea.platform = platforms.at(random.bounded(platforms.size()));
        idea.isRead = random.bounded(2) == 0;
        idea.isFavorited = random.bounded(5) == 0;
        idea.isArchived = random.bounded(10) == 0;
        if (random.bounded(8) == 0)
            idea.promotedAt = QStringLiteral("2031-01-01T00:00:00Z");
        idea.tagIds = {QStringLiteral("tag-%1").arg(random.bounded(20))};
        idea.createdAt = idea.updatedAt = QStringLiteral("2031-01-01T00:00:00Z");
        ideas.append(idea);
    }
    return ideas;
}
