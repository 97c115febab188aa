/*
 * Answers GNOME Shell's search calls out of a SearchIndex. The adaptor takes the bus calls:
 * queries return what the provider's const methods find, while the two actions leave as the
 * provider's signals. Identifiers and their metas are fetched in separate calls, so an item can
 * leave the index between them.
 */
#include "Platform/DesktopSearch/GnomeSearchProvider.h"

#include "Platform/DesktopSearch/SearchIndex.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMetaType>

namespace {
// The D-Bus face of the provider; every call goes to the provider itself.
class SearchProvider2Adaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")

public:
    explicit SearchProvider2Adaptor(GnomeSearchProvider *provider)
        : QDBusAbstractAdaptor(provider)
        , m_provider(provider)
    { }

public slots:
    QStringList GetInitialResultSet(const QStringList &terms) { return m_provider->initialResultSet(terms); }
    QStringList GetSubsearchResultSet(const QStringList &previous, const QStringList &terms)
    {
        return m_provider->subsearchResultSet(previous, terms);
    }
    QList<QVariantMap> GetResultMetas(const QStringList &identifiers) { return m_provider->resultMetas(identifiers); }
    void ActivateResult(const QString &identifier, const QStringList &terms, uint timestamp)
    {
        Q_UNUSED(terms)
        Q_UNUSED(timestamp)
        emit m_provider->resultActivated(identifier);
    }
    void LaunchSearch(const QStringList &terms, uint timestamp)
    {
        Q_UNUSED(timestamp)
        emit m_provider->searchLaunched(terms);
    }

private:
    GnomeSearchProvider *m_provider;
};
} // namespace

GnomeSearchProvider::GnomeSearchProvider(const SearchIndex &index, QObject *parent)
    : QObject(parent)
    , m_index(index)
{
    // Qt's D-Bus marshalling needs the reply types registered before it can send a list of maps.
    qDBusRegisterMetaType<QVariantMap>();
    qDBusRegisterMetaType<QList<QVariantMap>>();
    // No pointer is kept: the provider is the adaptor's parent and deletes it, and ExportAdaptors
    // finds it among the provider's children.
    new SearchProvider2Adaptor(this);
}

bool GnomeSearchProvider::registerOn(QDBusConnection bus)
{
    // The object goes first, so that a caller who sees the service name appear already finds
    // something to talk to at the path.
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors))
        return false;
    return bus.registerService(serviceName());
}

QStringList GnomeSearchProvider::initialResultSet(const QStringList &terms) const
{
    // With 35 matches, the first 20 in index order are returned.
    return m_index.search(terms).mid(0, maxResults);
}

QStringList GnomeSearchProvider::subsearchResultSet(const QStringList &previous, const QStringList &terms) const
{
    QStringList narrowed;
    const QStringList matching = m_index.search(terms);
    // Walking the previous results keeps their order: previous {c, a, b} with matches {a, c} gives
    // {c, a}.
    for (const QString &id : previous)
        if (matching.contains(id))
            narrowed.append(id);
    return narrowed.mid(0, maxResults);
}

QList<QVariantMap> GnomeSearchProvider::resultMetas(const QStringList &identifiers) const
{
    QList<QVariantMap> metas;
    for (const QString &id : identifiers) {
        const std::optional<SearchItem> item = m_index.item(id);
        // An identifier no longer in the index is left out, so the answer can be shorter than the
        // request; each entry carries its own "id".
        if (!item)
            continue;
        metas.append({{QStringLiteral("id"), item->uniqueIdentifier},
                      {QStringLiteral("name"), item->title},
                      {QStringLiteral("description"), item->description},
                      {QStringLiteral("gicon"), QStringLiteral("olvar-planner")}});
    }
    return metas;
}

#include "GnomeSearchProvider.moc"
