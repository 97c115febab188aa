#pragma once

#include "OlvarCore/Model/CardSection.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

// The user's own order and hidden set of card inspector sections, stored as two lists of keys
// with the profile. Keys this version does not know (sections of another version) are kept in
// place so that a newer version's layout survives an edit made here.
namespace CardSectionRules {

constexpr qint64 maxOrderKeys = 48;

// Valid keys only ("^[a-z_]{1,32}$"), first occurrence wins.
QList<QString> clean(const QList<QString> &keys);

// Every known item once: the saved order first, and each item missing from it right after the
// item that precedes it in the known order.
template<typename Item, typename KeyOf>
QList<Item> resolveOrder(const QList<QString> &saved, const QList<Item> &known, KeyOf key)
{
    QList<Item> result;
    for (const QString &savedKey : saved) {
        for (const Item &item : known) {
            if (key(item) == savedKey) {
                if (!result.contains(item))
                    result.append(item);
                break;
            }
        }
    }
    for (qsizetype i = 0; i < known.size(); ++i) {
        if (result.contains(known[i]))
            continue;
        if (i == 0)
            result.prepend(known[i]);
        else
            result.insert(result.indexOf(known[i - 1]) + 1, known[i]);
    }
    return result;
}

QList<CardSection> resolveOrder(const QList<QString> &saved, const QList<CardSection> &known);

// The order list to store: the empty list for the default order; foreign keys of the saved list
// stay behind the known key they followed.
QList<QString> orderToSave(const QList<QString> &order, const QList<QString> &saved, const QList<QString> &known);
QList<QString> orderToSave(const QList<CardSection> &order, const QList<QString> &saved);

// The hidden list to store: no repeats, sorted by code point.
QList<QString> updatedKeys(const QList<QString> &hidden, CardSection section, bool hide);

struct CardSectionLayout
{
    QList<CardSection> visible;
    QList<CardSection> hidden;

    friend bool operator==(const CardSectionLayout &, const CardSectionLayout &) = default;
};

// Unavailable sections (no access, feature missing) go to neither list.
CardSectionLayout layout(const QList<CardSection> &order, const QSet<QString> &hiddenKeys,
                         const std::function<bool(CardSection)> &isAvailable);

// The list after a drag of the sections at `from` to `to`, a position in the list before the
// move. Positions outside the list are ignored.
QList<CardSection> moved(const QList<CardSection> &sections, const QSet<qint64> &from, qint64 to);

} // namespace CardSectionRules
