// Scripts held on this device while a share-link editor has the card's script locked, and their
// retry once the lock is gone.

#include "OlvarData/Boards/BoardsStore.h"

#include "OlvarData/Boards/BoardsLogging.h"
#include "OlvarData/Boards/BoardsRepository.h"
#include "OlvarData/Boards/PlannerWriteError.h"
#include "OlvarData/Boards/ScriptLinkLock.h"

#include "Platform/BackendClient/BackendError.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTimer>

namespace {

// Missing bytes, broken JSON and JSON that isn't an object all give an empty map, so a caller
// can't tell damaged storage from nothing held.
QHash<QString, QString> readMap(const QString &key)
{
    const QJsonDocument document = QJsonDocument::fromJson(QSettings().value(key).toByteArray());
    QHash<QString, QString> map;
    if (!document.isObject())
        return map;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {}; // not a map of texts: nothing held
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

// An empty map removes the key instead of storing an empty object; readMap returns an empty map
// for either.
void writeMap(const QString &key, const QHash<QString, QString> &map)
{
    QSettings settings;
    if (map.isEmpty()) {
        settings.remove(key);
        return;
    }
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    settings.setValue(key, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The bases are only ever compared for equality, so a 64-character hex digest is kept in the
// settings rather than a second copy of each script.
QString scriptHash(const QString &html)
{
    return QString::fromLatin1(QCryptographicHash::hash(html.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

namespace ScriptLinkLock {

// Both the Http kind and the lock code must match; another exception type makes the cast null and
// gives nothing. "planner: Script is locked" becomes "Script is locked", while a message that is
// empty, or is the prefix alone, falls back to defaultLockText.
std::optional<QString> lockMessage(const std::exception &error)
{
    const auto *backend = dynamic_cast<const BackendError *>(&error);
    if (!backend || backend->kind() != BackendError::Kind::Http || backend->code() != lockCode)
        return std::nullopt;
    QString message = backend->message();
    const QString prefix = QStringLiteral("planner: ");
    if (message.startsWith(prefix))
        message = message.mid(prefix.size());
    return message.isEmpty() ? defaultLockText : message;
}

} // namespace ScriptLinkLock

// The user ID in the key keeps one account's held scripts apart from another's on the same device.
QString BoardsStore::pendingScriptsDefaultsKey() const
{
    return QStringLiteral("planner.pendingScripts.") + m_userID;
}

QString BoardsStore::pendingScriptBasesDefaultsKey() const
{
    return QStringLiteral("planner.pendingScriptBases.") + m_userID;
}

QHash<QString, QString> BoardsStore::loadPendingScripts() const
{
    return readMap(pendingScriptsDefaultsKey());
}

void BoardsStore::savePendingScripts(const QHash<QString, QString> &scripts) const
{
    writeMap(pendingScriptsDefaultsKey(), scripts);
}

QHash<QString, QString> BoardsStore::loadPendingScriptBases() const
{
    return readMap(pendingScriptBasesDefaultsKey());
}

void BoardsStore::savePendingScriptBases(const QHash<QString, QString> &bases) const
{
    writeMap(pendingScriptBasesDefaultsKey(), bases);
}

// The text goes into the settings first, because applyHeldScripts and startHeldScriptRetry both
// work from the stored map and not from the arguments. The message should come without a closing
// full stop, since noticeSuffix begins with one.
void BoardsStore::holdLockedScript(const QString &cardID, const QString &html, const QString &message,
                                   const std::optional<QString> &baseScript)
{
    QHash<QString, QString> scripts = loadPendingScripts();
    // Must be asked before the insert below, after which the card would always count as held.
    const bool heldBefore = scripts.contains(cardID);
    scripts.insert(cardID, html);
    savePendingScripts(scripts);
    // A script held before keeps the base it was first held against: the loaded card has shown the
    // held text since, not the server's.
    QHash<QString, QString> bases = loadPendingScriptBases();
    // Say the card was loaded with A and saving B was refused: the base is the hash of A. If C is
    // refused next, the caller's base may be B, which the server never had; keeping A's hash lets
    // the retry still recognise the server's text. Without a base script, any leftover hash is
    // removed so that it can't be paired with the new text.
    if (!heldBefore || !bases.contains(cardID)) {
        if (baseScript)
            bases.insert(cardID, scriptHash(*baseScript));
        else
            bases.remove(cardID);
        savePendingScriptBases(bases);
    }

    ScriptLockNotices notices = m_scriptLockNotices;
    notices.insert(cardID, message + ScriptLinkLock::noticeSuffix);
    setScriptLockNotices(std::move(notices));
    applyHeldScripts();
    startHeldScriptRetry();
}

bool BoardsStore::hasPendingScript(const QString &cardID) const
{
    return loadPendingScripts().contains(cardID);
}

std::optional<QString> BoardsStore::scriptLockNotice(const QString &cardID) const
{
    const auto found = m_scriptLockNotices.constFind(cardID);
    if (found == m_scriptLockNotices.cend())
        return std::nullopt;
    return *found;
}

// Works from the stored map, so texts held in an earlier run reach the loaded cards too.
void BoardsStore::applyHeldScripts()
{
    const QHash<QString, QString> scripts = loadPendingScripts();
    for (auto it = scripts.begin(); it != scripts.end(); ++it)
        replaceLoadedScript(it.key(), it.value());
}

// The running flag covers the whole chain of passes, the waits between them included, so there is
// one chain at a time. A script held meanwhile needs no start of its own: the next pass loads the
// map afresh.
void BoardsStore::startHeldScriptRetry()
{
    if (m_heldScriptRetryRunning || loadPendingScripts().isEmpty())
        return;
    m_heldScriptRetryRunning = true;
    if (!m_heldScriptRetryTimer) {
        m_heldScriptRetryTimer = new QTimer(this);
        // Single shot, because runHeldScriptPass arms the timer again only after its pass has
        // ended; a slow pass therefore never overlaps the next.
        m_heldScriptRetryTimer->setSingleShot(true);
        m_heldScriptRetryTimer->setTimerType(Qt::PreciseTimer);
        connect(m_heldScriptRetryTimer, &QTimer::timeout, this, [this]() { runHeldScriptPass(); });
    }
    // The first pass starts once the caller has finished, right away.
    m_heldScriptRetryTimer->start(0);
}

QCoro::Task<void> BoardsStore::runHeldScriptPass()
{
    QPointer<BoardsStore> self(this);
    co_await retryHeldScripts();
    // The store may be destroyed during the wait, and then no member may be touched.
    if (!self)
        co_return;
    // The flag has to be cleared on the path that doesn't arm the timer again, or no later hold
    // could start a chain.
    if (loadPendingScripts().isEmpty()) {
        m_heldScriptRetryRunning = false;
        co_return;
    }
    m_heldScriptRetryTimer->start(int(m_heldScriptRetryInterval.count()));
}

QCoro::Task<void> BoardsStore::retryHeldScripts()
{
    QPointer<BoardsStore> self(this);
    // Both maps are copies taken before the first wait, so holds added or dropped during the pass
    // don't disturb the loop. Cards are tried one after another.
    const QHash<QString, QString> scripts = loadPendingScripts();
    const QHash<QString, QString> bases = loadPendingScriptBases();
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
        const auto base = bases.constFind(it.key());
        const std::optional<QString> baseHash = base == bases.cend() ? std::nullopt : std::optional<QString>(*base);
        const QString cardID = it.key();
        const QString html = it.value();
        co_await retryHeldScript(cardID, html, baseHash);
        if (!self)
            co_return;
    }
}

// Drops the hold only while the stored text is still the one just dealt with. If newer text was
// held during the wait, it stays, together with its base.
void BoardsStore::forgetHeldScript(const QString &cardID, const QString &html)
{
    QHash<QString, QString> scripts = loadPendingScripts();
    // value() gives an empty string for an unknown card, so contains() is what tells a held empty
    // script from no hold.
    if (scripts.value(cardID) == html && scripts.contains(cardID)) {
        scripts.remove(cardID);
        QHash<QString, QString> bases = loadPendingScriptBases();
        bases.remove(cardID);
        savePendingScriptBases(bases);
    }
    savePendingScripts(scripts);
}

void BoardsStore::removeScriptLockNotice(const QString &cardID)
{
    ScriptLockNotices notices = m_scriptLockNotices;
    notices.remove(cardID);
    setScriptLockNotices(std::move(notices));
}

// The held script is written only over the text it was held against. When the script changed on
// the server meanwhile (the share-link editor's work), neither side is written over: the held text
// goes into the card's version history, the card keeps the server's text, and a notice says so.
// A hold whose starting text is unknown is treated the same way.
QCoro::Task<void> BoardsStore::retryHeldScript(QString cardID, QString html, std::optional<QString> baseHash)
{
    QPointer<BoardsStore> self(this);
    const BoardsRepository repo = repository();
    // A failure in here ends in the catch below, which leaves the hold and its notice in place for
    // the next pass.
    try {
        const std::optional<PlannerCard> server = co_await repo.card(cardID);
        if (!server)
            throw PlannerWriteError::updatedNothing();
        // The texts can already match, for instance when an earlier update arrived but its reply
        // was lost; then there is nothing to write and only the hold is cleared.
        if (server->script != html) {
            if (!baseHash || scriptHash(server->script) != *baseHash) {
                const std::optional<QString> noName;
                if (!self)
                    co_return;
                const std::optional<ScriptVersion> kept = co_await saveScriptVersion(*server, html, noName);
                if (!self)
                    co_return;
                // saveScriptVersion reports failure as an empty result, not an exception. Throwing
                // here keeps the hold, which would otherwise be forgotten with its text stored
                // nowhere.
                if (!kept)
                    throw std::runtime_error("the kept script could not be stored as a version");
                forgetHeldScript(cardID, html);
                ScriptLockNotices notices = m_scriptLockNotices;
                notices.insert(cardID, ScriptLinkLock::conflictNotice);
                setScriptLockNotices(std::move(notices));
                // Comes after forgetHeldScript: while the hold is stored, applyHeldScripts would
                // put the held text back over the server's.
                replaceLoadedScript(cardID, server->script);
                qCInfo(lcScriptLock, "kept script stored as a version card=%s", qPrintable(cardID));
                co_return;
            }
            const QJsonObject patch{{QStringLiteral("script"), html}};
            // Passing the updatedAt just read ties the write to the row that was compared above.
            co_await repo.updateCardIfUnchanged(cardID, patch, server->updatedAt);
        }
    } catch (const std::exception &e) {
        if (self)
            qCInfo(lcScriptLock, "kept script still waiting card=%s: %s", qPrintable(cardID), e.what());
        co_return;
    }
    // If the store is gone, the hold stays in the settings; a later retry finds the server's text
    // equal to it and just clears it.
    if (!self)
        co_return;
    forgetHeldScript(cardID, html);
    removeScriptLockNotice(cardID);
    qCInfo(lcScriptLock, "kept script saved card=%s", qPrintable(cardID));
    const auto loaded
        = std::find_if(m_cards.cbegin(), m_cards.cend(), [&](const PlannerCard &card) { return card.id == cardID; });
    if (loaded != m_cards.cend()) {
        // Copied out of m_cards, which may change while the version is being stored.
        const PlannerCard card = *loaded;
        const std::optional<QString> noName;
        co_await saveScriptVersion(card, html, noName);
    }
}
