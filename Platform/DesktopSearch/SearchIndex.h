#pragma once

#include "Platform/DesktopSearch/SearchItem.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

// The searchable items of this user, kept in a file so that the desktop's search finds them while
// the application is closed too. Safe to use from several threads.
class SearchIndex
{
public:
    explicit SearchIndex(QString path);

    // Adds the items, replacing those with the same identifiers.
    void index(const QList<SearchItem> &items);
    void remove(const QStringList &identifiers);
    void removeDomain(const QString &domain);
    // Identifiers of the items of a domain and group.
    QStringList identifiers(const QString &domain, const QString &group = QString()) const;

    // Items whose title, description or keywords contain every term, ignoring case.
    QStringList search(const QStringList &terms) const;
    std::optional<SearchItem> item(const QString &identifier) const;
    qsizetype size() const;

private:
    void load();
    void save() const;

    QString m_path;
    mutable QMutex m_mutex;
    QList<SearchItem> m_items;
};
