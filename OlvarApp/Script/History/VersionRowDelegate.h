#pragma once

#include <QStyledItemDelegate>

// One row of the version history: the version's title (semibold when it has a name) with the
// "Current" badge on the newest, and under it the date (named versions only) and the word count.
// The row reads its texts from the item's roles.
class VersionRowDelegate : public QStyledItemDelegate
{
public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        NamedRole,
        DateRole, // empty for an unnamed version, whose title already is the date
        WordsRole,
        CurrentRole,
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
