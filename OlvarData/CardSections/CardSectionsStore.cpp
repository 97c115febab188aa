/*
 * Holds one user's inspector layout as two lists of section keys and keeps the members, the
 * settings copy and the profile row in step. The constructor starts from the settings, load()
 * replaces that with the row, and the setters compute a whole new list and hand it to save().
 * After construction the layout changes only through apply(), which emits the signals and rewrites
 * the settings. Each save raises a generation number, by which a load begun earlier knows to
 * discard its answer.
 */
#include "OlvarData/CardSections/CardSectionsStore.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Backend/RestRows.h"
#include "OlvarData/ObservableField.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"
#include "OlvarData/Rows/OptimisticEdit.h"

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
    // No value means the key was never stored or has been removed, which the caller must be able
    // to tell from a stored "[]", an empty list.
    if (!value.isValid())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
    if (!doc.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &element : doc.array()) {
        // One element that is no text rejects the whole list, so a damaged copy is treated like a
        // missing one and not used in part.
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
    // Availability is read from the presence of the list, not from its content: a stored "[]"
    // means available with nothing hidden. This works because apply() removes the key of whatever
    // the backend cannot store.
    m_isAvailable = hidden.has_value();
    m_orderKeys = order.value_or(QStringList());
    m_canMove = order.has_value();
}

CardSectionsStore::~CardSectionsStore() = default;

QString CardSectionsStore::hiddenDefaultsKey() const
{
    // The user id is part of the key, so accounts used on the same machine keep separate layouts.
    return QStringLiteral("olvar.cardSections.") + m_userID;
}

QString CardSectionsStore::orderDefaultsKey() const
{
    return QStringLiteral("olvar.cardSectionOrder.") + m_userID;
}

void CardSectionsStore::apply(QStringList hidden, QStringList order, bool available, bool canMove)
{
    // Moving needs the layout to be available at all, so the pair "can move but not available"
    // never reaches the members.
    canMove = canMove && available;
    // Each signal goes out as soon as its own member is set. A slot for hiddenKeysChanged can
    // therefore still read the previous order and flags.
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
    // Which keys exist records the two flags for the next start, so a list the backend cannot
    // store must have its key removed, not merely emptied.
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
    // PostgreSQL reports an unknown column as 42703; PostgREST answers PGRST204 when its schema
    // cache lacks the column.
    return backend && (backend->code() == QLatin1String("42703") || backend->code() == QLatin1String("PGRST204"));
}

QCoro::Task<void> CardSectionsStore::load()
{
    QPointer<CardSectionsStore> self(this);
    // Compared after each wait. If this is 3 and the user hides a section meanwhile, save() raises
    // it to 4, and the older answer is dropped instead of undoing the edit on screen.
    const qint64 generation = m_generation;
    BackendClient *client = m_supabase->client();
    // The column text is taken by value because the coroutine still needs it after the caller's
    // temporary is gone.
    const auto readRow = [client, userID = m_userID](QString columns) -> QCoro::Task<QJsonObject> {
        const RestResponse response = co_await client->from(QStringLiteral("profiles"))
                                          .select(columns)
                                          .eq(QStringLiteral("id"), userID)
                                          .single()
                                          .execute();
        const QJsonValue row = response.json();
        // This error is no missing column, so load() ends on it and keeps the current layout.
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
        // Only a missing column is worth the narrower second request. After any other failure,
        // such as a lost connection, the layout from the settings stays in use.
        if (!self || m_generation != generation || !isMissingColumn(e))
            co_return;
    }
    try {
        const QJsonObject row = co_await readRow(hiddenColumn);
        // The hidden list can be stored but the order cannot: the order becomes empty, moving is
        // switched off and the stored copy of the order is removed.
        if (self && m_generation == generation)
            apply(columnList(row, hiddenColumn), {}, true, false);
    } catch (const std::exception &e) {
        // Not even the hidden column exists, so the whole feature is switched off and both stored
        // copies go.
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

QCoro::Task<WriteOutcome> CardSectionsStore::save(RowEdit<Layout> edit, QJsonObject patch)
{
    QPointer<CardSectionsStore> self(this);
    // Raised before anything is shown or sent, so that a load already under way discards its
    // answer.
    bumpGeneration();
    // Gives the optimistic step the two lists as one temporary row and applies the result, so
    // signals and settings follow each change it makes. A list that `fn` leaves alone passes
    // through with its current value. Once the store is gone, this does nothing.
    const OptimisticEdit::RowChange<Layout> change = [self](const std::function<void(Layout &)> &fn) {
        if (!self)
            return;
        Layout layout{self->m_hiddenKeys, self->m_orderKeys};
        fn(layout);
        self->apply(layout.hiddenKeys, layout.orderKeys, true, self->m_canMove);
    };
    const QPointer<BackendClient> client = m_supabase->client();
    const QString userID = m_userID;
    // Every setter sends its whole list: they go one after another, so that the list the user
    // chose last is the one that stays stored.
    const std::function<QCoro::Task<void>()> send = [client, patch, userID]() -> QCoro::Task<void> {
        const auto saved = std::make_shared<bool>(false);
        const OfflineIdentity::Write write = [client, patch, saved](QString rowID) -> QCoro::Task<void> {
            PostgrestQuery query(QStringLiteral("profiles"), client);
            // An update that matches no row is no error for the backend. Asking for the ids of the
            // changed rows is what shows whether anything was stored.
            query.update(patch)
                .eq(QStringLiteral("id"), rowID)
                .returning(Returning::Representation)
                .select(QStringLiteral("id"));
            const RestResponse response = co_await query.execute();
            // An answer that is not a list of rows counts as no row changed.
            for (const QJsonValue &row : response.json().toArray())
                *saved = *saved || row.toObject().value(QStringLiteral("id")).isString();
        };
        const std::function<bool()> requeue = [] { return false; };
        co_await OfflineIdentity::shared().send(userID, requeue, write);
        // Without this throw, an update that changed no row would count as saved and the edit
        // would stay on screen.
        if (!*saved)
            throw RestRows::noRowReached();
    };
    const OptimisticEdit::Sentence sentence
        = OptimisticEdit::always(QStringLiteral("Couldn’t save that. Check your connection and try again."));
    const WriteOutcome outcome = co_await OptimisticEdit::run<Layout>(this, edit, change, send, sentence);
    if (self && !outcome)
        setLastError(outcome.refusal());
    co_return outcome;
}

QCoro::Task<WriteOutcome> CardSectionsStore::setHidden(CardSection section, bool hidden)
{
    // The new list is built from the shown one, so it includes earlier edits that are still being
    // saved. If nothing would change, the call ends as done, with no request and no new
    // generation.
    const QStringList next = CardSectionRules::updatedKeys(m_hiddenKeys, section, hidden);
    if (!m_isAvailable || next == m_hiddenKeys)
        co_return WriteOutcome::done();
    RowEdit<Layout> edit;
    edit.set(&Layout::hiddenKeys, next);
    // The patch must carry the same list as the edit, or the screen and the profile row would
    // drift apart.
    const QJsonObject patch{{hiddenColumn, QJsonArray::fromStringList(next)}};
    co_return co_await save(edit, patch);
}

QCoro::Task<WriteOutcome> CardSectionsStore::setOrder(QList<CardSection> order)
{
    // Without the order column the patch would name a column the backend does not know, so the
    // call ends before anything is shown.
    if (!m_isAvailable || !m_canMove)
        co_return WriteOutcome::done();
    const QStringList next = CardSectionRules::orderToSave(order, m_orderKeys);
    if (next == m_orderKeys)
        co_return WriteOutcome::done();
    RowEdit<Layout> edit;
    edit.set(&Layout::orderKeys, next);
    const QJsonObject patch{{orderColumn, QJsonArray::fromStringList(next)}};
    co_return co_await save(edit, patch);
}

QCoro::Task<WriteOutcome> CardSectionsStore::resetToDefault()
{
    if (!m_isAvailable)
        co_return WriteOutcome::done();
    RowEdit<Layout> edit;
    edit.set(&Layout::hiddenKeys, QStringList());
    QJsonObject patch{{hiddenColumn, QJsonArray()}};
    // Both lists are cleared in a single update. The order joins it only when its column exists,
    // because an unknown column would make the whole update fail, the hidden list included.
    if (m_canMove) {
        edit.set(&Layout::orderKeys, QStringList());
        patch.insert(orderColumn, QJsonArray());
    }
    co_return co_await save(edit, patch);
}
