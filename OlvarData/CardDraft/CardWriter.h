#pragma once

#include "OlvarData/Boards/BoardsStore.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

class OlvarSupabase;

// What a card's draft needs of the boards store: the three card writes, the store's error text,
// the script versions, and whether the card's row still exists. The inspector saves through
// the boards store; a test hands in a recorder.
class CardWriter
{
public:
    virtual ~CardWriter() = default;

    virtual QCoro::Task<bool> updateCard(PlannerCard card, BoardsStore::CardEdit edit) = 0;
    virtual QCoro::Task<bool> updateDueDate(PlannerCard card, std::optional<QString> day) = 0;
    virtual QCoro::Task<bool> updateLinks(PlannerCard card, QList<ReferenceLink> links) = 0;
    virtual std::optional<QString> lastError() const = 0;
    virtual void clearLastError() = 0;
    virtual bool hasPendingScript(const QString &cardID) const = 0;
    virtual QCoro::Task<void> saveScriptVersion(PlannerCard card, QString html) = 0;
    virtual QCoro::Task<void> seedScriptVersionIfNeeded(PlannerCard card) = 0;
    // True only when the backend answered that no row with this id can be read; a failed request
    // is not an answer and gives false.
    virtual QCoro::Task<bool> cardIsGone(QString cardID) = 0;
};

// The boards store of the signed-in user as the draft's writer. Outlives the store safely: once
// the store is gone (sign-out) every write answers false.
class BoardsCardWriter : public CardWriter
{
public:
    BoardsCardWriter(BoardsStore *store, std::shared_ptr<OlvarSupabase> supabase);

    BoardsStore *store() const { return m_store; }

    QCoro::Task<bool> updateCard(PlannerCard card, BoardsStore::CardEdit edit) override;
    QCoro::Task<bool> updateDueDate(PlannerCard card, std::optional<QString> day) override;
    QCoro::Task<bool> updateLinks(PlannerCard card, QList<ReferenceLink> links) override;
    std::optional<QString> lastError() const override;
    void clearLastError() override;
    bool hasPendingScript(const QString &cardID) const override;
    QCoro::Task<void> saveScriptVersion(PlannerCard card, QString html) override;
    QCoro::Task<void> seedScriptVersionIfNeeded(PlannerCard card) override;
    QCoro::Task<bool> cardIsGone(QString cardID) override;

private:
    QPointer<BoardsStore> m_store;
    std::shared_ptr<OlvarSupabase> m_supabase;
};
