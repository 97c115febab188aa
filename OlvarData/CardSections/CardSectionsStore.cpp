#include "OlvarData/CardSections/CardSectionsStore.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/ObservableField.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"

#include "OlvarCore/Rules/CardSectionRules.h"

#include "Platform/BackendClient/BackendClient.h"
#include "Platform/BackendClient/BackendError.h"
#include "Platform/BackendClient/PostgrestQuery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSettings>

namespace {

const QString hiddenColumn = QStringLiteral("planner_hidden_card_sections");
const QString orderColumn = QStringLiteral("planner_card_section_order");

// Lists are kept as JSON text: the settings file cannot tell an empty list from none.
std::optional<QStringList> storedList(const QString &key)
{
    const QVariant value = QSettings().value(key);
    if (!value.isValid())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
    if (!doc.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &element : doc.array()) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

void storeList(const QString &key, const QStringList &list)
{
    QSettings().setValue(
        key, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact)));
}

// A column that is null, absent or not a list of texts reads as an empty list.
QStringList columnList(const QJsonObject &row, const QString &column)
{
    QStringList list;
    for (const QJsonValue &element : row.value(column).toArray())
        list.append(element.toString());
    return list;
}

} // namespace

CardSectionsStore::CardSectionsStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, QObject *parent)
    : QObject(parent)
    , m_supabase(std::move(supabase))
    , m_userID(std::move(userID))
{
    const std::optional<QStringList> hidden = storedList(hiddenDefaultsKey());
    const std::optional<QStringList> order = storedList(orderDefaultsKey());
    m_hiddenKeys = hidden.value_or(QStringList());
    m_isAvailable = hidden.has_value();
    m_orderKeys = order.value_or(QStringList());
    m_canMove = order.has_value();
}

CardSectionsStore::~CardSectionsStore() = default;

QString CardSectionsStore::hiddenDefaultsKey() const
{
    return QStringLiteral("olvar.cardSections.") + m_userID;
}

QString CardSectionsStore::orderDefaultsKey() const
{
    return QStringLiteral("olvar.cardSectionOrder.") + m_userID;
}

void CardSectionsStore::apply(QStringList hidden, QStringList order, bool available, bool canMove)
{
    canMove = canMove && available;
    if (m_hiddenKeys != hidden) {
        m_hiddenKeys = hidden;
        emit hiddenKeysChanged();
    }
    if (m_orderKeys != order) {
        m_orderKeys = order;
        emit orderKeysChanged();
    }
    if (m_isAvailable != available) {
        m_isAvailable = available;
        emit isAvailableChanged();
    }
    if (m_canMove != canMove) {
        m_canMove = canMove;
        emit canMoveChanged();
    }
    QSettings settings;
    if (available) {
        storeList(hiddenDefaultsKey(), m_hiddenKeys);
        if (canMove)
            storeList(orderDefaultsKey(), m_orderKeys);
        else
            settings.remove(orderDefaultsKey());
    } else {
        settings.remove(hiddenDefaultsKey());
        settings.remove(orderDefaultsKey());
    }
}

bool CardSectionsStore::isMissingColumn(const std::exception &error)
{
    const auto *backend = dynamic_cast<const BackendError *>(&error);
    return backend && (backend->code() == QLatin1String("42703") || backend->code() == QLatin1String("PGRST204"));
}

QCoro::Task<void> CardSectionsStore::load()
{
    QPointer<CardSectionsStore> self(this);
    const qint64 generation = m_generation;
    BackendClient *client = m_supabase->client();
    const auto readRow = [client, userID = m_userID](QString columns) -> QCoro::Task<QJsonObject> {
        const RestResponse response = co_await client->from(QStringLiteral("profiles"))
                                          .select(columns)
                                          .eq(QStringLiteral("id"), userID)
                                          .single()
                                          .execute();
        const QJsonValue row = response.json();
        if (!row.isObject())
            throw BackendError::decoding(QStringLiteral("The layout row is not an object."));
        co_return row.toObject();
    };
    try {
        const QJsonObject row = co_await readRow(orderColumn + QStringLiteral(", ") + hiddenColumn);
        if (self && m_generation == generation)
            apply(columnList(row, hiddenColumn), columnList(row, orderColumn), true, true);
        co_return;
    } catch (const std::exception &e) {
        if (!self || m_generation != generation || !isMissingColumn(e))
            co_return;
    }
    try {
        const QJsonObject row = co_await readRow(hiddenColumn);
        if (self && m_generation == generation)
            apply(columnList(row, hiddenColumn), {}, true, false);
    } catch (const std::exception &e) {
        if (self && m_generation == generation && isMissingColumn(e))
            apply({}, {}, false, false);
    }
}

QSet<QString> CardSectionsStore::hiddenSet() const
{
    return QSet<QString>(m_hiddenKeys.cbegin(), m_hiddenKeys.cend());
}

QList<CardSection> CardSectionsStore::orderedSections() const
{
    return CardSectionRules::resolveOrder(m_orderKeys, allCases<CardSection>());
}

bool CardSectionsStore::isHidden(CardSection section) const
{
    return m_hiddenKeys.contains(id(section));
}

void CardSectionsStore::setLastError(std::optional<QString> error)
{
    if (assignIfChanged(m_lastError, std::move(error)))
        emit lastErrorChanged();
}

void CardSectionsStore::bumpGeneration()
{
    ++m_generation;
    emit generationChanged();
}

QCoro::Task<bool> CardSectionsStore::save(QJsonObject patch)
{
    QPointer<CardSectionsStore> self(this);
    const QPointer<BackendClient> client = m_supabase->client();
    const auto saved = std::make_shared<bool>(false);
    // Every setter sends its whole list: they go one after another, so that the list the user
    // chose last is the one that stays stored.
    const OfflineIdentity::Write write = [client, patch, saved](QString userID) -> QCoro::Task<void> {
        PostgrestQuery query(QStringLiteral("profiles"), client);
        query.update(patch)
            .eq(QStringLiteral("id"), userID)
            .returning(Returning::Representation)
            .select(QStringLiteral("id"));
        const RestResponse response = co_await query.execute();
        // An answer that is not a list of rows counts as no row changed.
        for (const QJsonValue &row : response.json().toArray())
            *saved = *saved || row.toObject().value(QStringLiteral("id")).isString();
    };
    const std::function<bool()> requeue = [] { return false; };
    try {
        co_await OfflineIdentity::shared().send(m_userID, requeue, write);
    } catch (const std::exception &) {
        *saved = false;
    }
    if (!self)
        co_return *saved;
    if (!*saved)
        setLastError(QStringLiteral("Couldn’t save that. Check your connection and try again."));
    co_return *saved;
}

QCoro::Task<void> CardSectionsStore::setHidden(CardSection section, bool hidden)
{
    if (!m_isAvailable)
        co_return;
    const QStringList previous = m_hiddenKeys;
    const QStringList next = CardSectionRules::updatedKeys(previous, section, hidden);
    if (next == previous)
        co_return;
    QPointer<CardSectionsStore> self(this);
    bumpGeneration();
    apply(next, m_orderKeys, true, m_canMove);
    const QJsonObject patch{{hiddenColumn, QJsonArray::fromStringList(next)}};
    const bool saved = co_await save(patch);
    if (self && !saved && m_hiddenKeys == next)
        apply(previous, m_orderKeys, true, m_canMove);
}

QCoro::Task<void> CardSectionsStore::setOrder(QList<CardSection> order)
{
    if (!m_isAvailable || !m_canMove)
        co_return;
    const QStringList previous = m_orderKeys;
    const QStringList next = CardSectionRules::orderToSave(order, previous);
    if (next == previous)
        co_return;
    QPointer<CardSectionsStore> self(this);
    bumpGeneration();
    apply(m_hiddenKeys, next, true, true);
    const QJsonObject patch{{orderColumn, QJsonArray::fromStringList(next)}};
    const bool saved = co_await save(patch);
    if (self && !saved && m_orderKeys == next)
        apply(m_hiddenKeys, previous, true, true);
}

QCoro::Task<void> CardSectionsStore::resetToDefault()
{
    if (!m_isAvailable)
        co_return;
    const QStringList previousHidden = m_hiddenKeys;
    const QStringList previousOrder = m_orderKeys;
    const bool canMove = m_canMove;
    QPointer<CardSectionsStore> self(this);
    bumpGeneration();
    apply({}, {}, true, canMove);
    QJsonObject patch{{hiddenColumn, QJsonArray()}};
    if (canMove)
        patch.insert(orderColumn, QJsonArray());
    const bool saved = co_await save(patch);
    if (self && !saved && m_hiddenKeys.isEmpty() && m_orderKeys.isEmpty())
        apply(previousHidden, previousOrder, true, m_canMove);
}
