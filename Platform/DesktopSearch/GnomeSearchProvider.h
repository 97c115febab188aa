#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class SearchIndex;

// Serves the index to GNOME Shell's search ("org.gnome.Shell.SearchProvider2"). A chosen result
// is handed on as its identifier; the application turns it into a link of its own.
class GnomeSearchProvider : public QObject
{
    Q_OBJECT

public:
    static QString objectPath() { return QStringLiteral("/com/olvar/planner/SearchProvider"); }
    static QString serviceName() { return QStringLiteral("com.olvar.planner.SearchProvider"); }
    // The most results handed to the Shell for one search.
    static constexpr int maxResults = 20;

    GnomeSearchProvider(const SearchIndex &index, QObject *parent = nullptr);

    // Exports the provider on the bus and takes its service name; false when either fails.
    bool registerOn(QDBusConnection bus);

    QStringList initialResultSet(const QStringList &terms) const;
    QStringList subsearchResultSet(const QStringList &previous, const QStringList &terms) const;
    QList<QVariantMap> resultMetas(const QStringList &identifiers) const;

signals:
    void resultActivated(const QString &identifier);
    void searchLaunched(const QStringList &terms);

private:
    const SearchIndex &m_index;
};
