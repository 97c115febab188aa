// Saved versions of a card's script.

#include "OlvarData/Boards/BoardsStore.h"

#include "OlvarCore/Html/HTMLText.h"
#include "OlvarData/Boards/BoardsRepository.h"

// The card supplies only its id and organization; text and word count come from html, which may
// differ from card.script. Failure gives an empty result instead of an exception, so a caller that
// depends on the version must check it.
QCoro::Task<std::optional<ScriptVersion>> BoardsStore::saveScriptVersion(PlannerCard card, QString html,
                                                                         std::optional<QString> name)
{
    const QString text = HTMLText::plainText(html);
    const qint64 words = HTMLText::wordCount(html); // the words of that same plain text
    try {
        const std::optional<QString> noAuthor;
        const ScriptVersion stored = co_await repository().insertScriptVersion(
            card.id, m_userID, card.organizationId, ScriptVersionField::Script, html, text, words, name, noAuthor);
        co_return stored;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

// Lets failures through, which seedScriptVersionIfNeeded needs to tell a failed listing from an
// empty one.
QCoro::Task<QList<ScriptVersion>> BoardsStore::listScriptVersions(QString cardID)
{
    co_return co_await repository().scriptVersions(cardID, ScriptVersionField::Script);
}

// Stores the card's present script as its first version. A failed listing ends it, since seeding
// then could add a version to a history that already has some.
QCoro::Task<void> BoardsStore::seedScriptVersionIfNeeded(PlannerCard card)
{
    QPointer<BoardsStore> self(this);
    bool empty = false;
    try {
        empty = (co_await listScriptVersions(card.id)).isEmpty();
    } catch (const std::exception &) {
        co_return;
    }
    if (empty && self) {
        const std::optional<QString> noName;
        co_await saveScriptVersion(card, card.script, noName);
    }
}

// A failure ends quietly; the caller learns the outcome only by listing again.
QCoro::Task<void> BoardsStore::renameScriptVersion(ScriptVersion version, QString name)
{
    try {
        co_await repository().renameScriptVersion(version.id, name);
    } catch (const std::exception &) { }
}

QCoro::Task<void> BoardsStore::deleteScriptVersion(ScriptVersion version)
{
    try {
        co_await repository().deleteScriptVersion(version.id);
    } catch (const std::exception &) { }
}
