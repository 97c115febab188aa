#pragma once

#include <QString>
#include <QStringList>

// One thing the desktop's search can find and open.
struct SearchItem
{
    QString uniqueIdentifier;
    QString domainIdentifier;
    QString title;
    QString description;
    QStringList keywords;
    QString group; // what the item belongs to (a card's board), so that a group can be rebuilt whole

    friend bool operator==(const SearchItem &, const SearchItem &) = default;
};
