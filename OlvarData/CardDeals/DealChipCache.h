#pragma once

#include "OlvarCore/Model/DealChipInfo.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class OlvarSupabase;

Q_DECLARE_LOGGING_CATEGORY(lcDeals)

// The sponsorship chips of the cards on screen, shared by every board. Ids are collected and
// fetched in batches of up to 150 with one request each; every answer, "no deal" included, is
// reused for 180 seconds. An open card's deal store writes its chip here after each change, so the
// tile follows at once. Main thread only.
class DealChipCache : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isUnavailable READ isUnavailable NOTIFY isUnavailableChanged)

public:
    struct Entry
    {
        std::optional<DealChipInfo> chip; // nothing: the card has no deal
        QDateTime at;
    };

    static constexpr qint64 freshSeconds = 180;
    static constexpr qsizetype batchSize = 150;

    static DealChipCache &shared();

    // The recorded chip, however old; nothing when none is recorded or the card has no deal.
    std::optional<DealChipInfo> chip(const QString &cardID) const;
    const QHash<QString, Entry> &entries() const { return m_entries; }
    bool isUnavailable() const { return m_isUnavailable; }

    // Queues the ids that have no fresh answer and are not being fetched; the fetch starts once
    // the requests made meanwhile on the main thread have added theirs. Another user empties the
    // cache first.
    void request(const QList<QString> &cardIDs, std::shared_ptr<OlvarSupabase> supabase,
                 const std::optional<QString> &userID);
    void set(const std::optional<DealChipInfo> &chip, const QString &cardID);
    // The backend has no deal tables: fetch nothing until another user asks.
    void markUnavailable();

    // Where the current time comes from; tests move it.
    void setClock(std::function<QDateTime()> clock);

signals:
    void entriesChanged();
    void isUnavailableChanged();

private:
    DealChipCache() = default;

    QDateTime now() const;
    void setUnavailable(bool unavailable);
    static QCoro::Task<void> flushSoon(std::shared_ptr<OlvarSupabase> supabase);
    QCoro::Task<void> flush(std::shared_ptr<OlvarSupabase> supabase);

    QHash<QString, Entry> m_entries;
    QSet<QString> m_queued;
    QSet<QString> m_inFlight;
    bool m_flushScheduled = false;
    std::optional<QString> m_userID;
    bool m_isUnavailable = false;
    std::function<QDateTime()> m_clock;
};
