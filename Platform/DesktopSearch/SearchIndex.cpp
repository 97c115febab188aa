/*
 * Holds the items in a list and mirrors them in one JSON file. The constructor loads the file
 * once; after that, queries read only the list, and changes rewrite the file whole. Public methods
 * take m_mutex, while load and save do not: load runs during construction, and save runs with the
 * lock already held. The mutex is not recursive, so a public method that called another one here
 * would deadlock.
 */
#include "Platform/DesktopSearch/SearchIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

SearchIndex::SearchIndex(QString path)
    : m_path(std::move(path))
{
    load();
}

void SearchIndex::index(const QList<SearchItem> &items)
{
    QMutexLocker lock(&m_mutex);
    // Replacing in place keeps an item's position, and so its rank in search results. If one batch
    // holds the same identifier twice, the later item wins.
    for (const SearchItem &item : items) {
        const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const SearchItem &existing) {
            return existing.uniqueIdentifier == item.uniqueIdentifier;
        });
        if (it != m_items.end())
            *it = item;
        else
            m_items.append(item);
    }
    save();
}

void SearchIndex::remove(const QStringList &identifiers)
{
    QMutexLocker lock(&m_mutex);
    // The file is rewritten only if at least one item went.
    if (m_items.removeIf([&](const SearchItem &i) { return identifiers.contains(i.uniqueIdentifier); }) > 0)
        save();
}

void SearchIndex::removeDomain(const QString &domain)
{
    QMutexLocker lock(&m_mutex);
    m_items.removeIf([&](const SearchItem &i) { return i.domainIdentifier == domain; });
    save();
}

QStringList SearchIndex::identifiers(const QString &domain, const QString &group) const
{
    QMutexLocker lock(&m_mutex);
    QStringList ids;
    for (const SearchItem &i : m_items)
        if (i.domainIdentifier == domain && (group.isEmpty() || i.group == group))
            ids.append(i.uniqueIdentifier);
    return ids;
}

QStringList SearchIndex::search(const QStringList &terms) const
{
    QMutexLocker lock(&m_mutex);
    QStringList found;
    // all_of is true for an empty list, so without this return an empty query would match every
    // item.
    if (terms.isEmpty())
        return found;
    for (const SearchItem &i : m_items) {
        // The line breaks keep a term from matching across two fields: title "Buy" and description
        // "milk" are not found by "buymilk".
        const QString text = i.title + QLatin1Char('\n') + i.description + QLatin1Char('\n') + i.keywords.join(u'\n');
        const bool all = std::all_of(terms.cbegin(), terms.cend(),
                                     [&](const QString &term) { return text.contains(term, Qt::CaseInsensitive); });
        if (all)
            found.append(i.uniqueIdentifier);
    }
    return found;
}

std::optional<SearchItem> SearchIndex::item(const QString &identifier) const
{
    QMutexLocker lock(&m_mutex);
    for (const SearchItem &i : m_items)
        if (i.uniqueIdentifier == identifier)
            return i;
    return std::nullopt;
}

qsizetype SearchIndex::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_items.size();
}

void SearchIndex::load()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Text that does not parse as a JSON array yields an empty one, and the index then starts
    // empty.
    for (const QJsonValue &v : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject o = v.toObject();
        SearchItem i;
        i.uniqueIdentifier = o.value(QStringLiteral("id")).toString();
        i.domainIdentifier = o.value(QStringLiteral("domain")).toString();
        i.title = o.value(QStringLiteral("title")).toString();
        i.description = o.value(QStringLiteral("description")).toString();
        for (const QJsonValue &k : o.value(QStringLiteral("keywords")).toArray())
            i.keywords.append(k.toString());
        i.group = o.value(QStringLiteral("group")).toString();
        // Entries without an identifier are dropped, since nothing could look them up, replace
        // them or open them. Other missing fields just become empty.
        if (!i.uniqueIdentifier.isEmpty())
            m_items.append(i);
    }
}

void SearchIndex::save() const
{
    QJsonArray array;
    for (const SearchItem &i : m_items)
        array.append(QJsonObject{{QStringLiteral("id"), i.uniqueIdentifier},
                                 {QStringLiteral("domain"), i.domainIdentifier},
                                 {QStringLiteral("title"), i.title},
                                 {QStringLiteral("description"), i.description},
                                 {QStringLiteral("keywords"), QJsonArray::fromStringList(i.keywords)},
                                 {QStringLiteral("group"), i.group}});
    // QSaveFile does not create missing directories.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // The text goes to a temporary file that commit moves over the old one, so a failed write
    // leaves the previous index in place.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Card titles and scripts are the user's own: nobody else on the computer reads them.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
    file.commit();
}
