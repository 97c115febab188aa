#pragma once

#include "OlvarData/CardDraft/CardDraft.h"
#include "OlvarData/CardDraft/CardWriter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Where unsaved drafts register so that quitting still stores them. The shell binds these to its
// pending-save registry; a flush answers true once the save is done (or nothing is left to save).
struct PendingSaveHooks
{
    using Flush = std::function<QCoro::Task<bool>()>;
    std::function<QUuid(const QString &key, Flush flush)> registerFlush;
    std::function<void(const QString &key, const QUuid &token)> unregister;
    // Drops every entry whose key starts with the prefix (all inspectors of a deleted card).
    std::function<void(const QString &prefix)> unregisterPrefix;
};

// The editable copy of one card in one inspector: the draft, the baseline last known to be
// stored, the save chip's state and the autosave. Every edit replaces the draft; a pause of
// 0.8 s after the last edit saves only the fields that differ from the baseline. While the draft
// differs, a flush stays registered for the quit. Widget-free; main thread only.
class CardDraftEditor : public QObject
{
    Q_OBJECT

public:
    enum class FlushOutcome { Saved, Gone, Failed };

    CardDraftEditor(PlannerCard card, std::shared_ptr<CardWriter> writer, PendingSaveHooks hooks,
                    QObject *parent = nullptr);
    ~CardDraftEditor() override;

    const PlannerCard &card() const { return m_card; }
    // A newer copy of the same card, as stored: what the inspector draws follows it, and so does
    // every field of the draft the user has not changed here (the baseline with it).
    void setCard(PlannerCard card);

    const CardDraft &draft() const { return m_draft; }
    const CardDraft &baseline() const { return m_baseline; }
    const QString &originalScript() const { return m_originalScript; }
    CardSaveState saveState() const { return m_saveState; }
    const std::optional<QString> &saveError() const { return m_saveError; }
    void setSaveError(std::optional<QString> error);
    bool isSaving() const { return m_saving; }
    qint64 saveGeneration() const { return m_saveGen; }
    const std::optional<QUuid> &pendingToken() const { return m_pendingToken; }
    bool acceptsRegistryUpdates() const { return m_acceptsRegistryUpdates; }
    // "card-" and the card's id: the prefix every inspector of this card registers under.
    QString registryPrefix() const;
    // This inspector's own key under the prefix, so that two inspectors of one card keep both drafts.
    QString registryKey() const;
    CardWriter &writer() const { return *m_writer; }
    const std::shared_ptr<CardWriter> &sharedWriter() const { return m_writer; }

    // Replaces the draft; a change runs the save steps (not for an equal draft).
    void setDraft(CardDraft draft);
    void edit(const std::function<void(CardDraft &)> &change);

    void appear();
    void disappear();
    // The chip's "Save": drops the pending delayed save and saves now.
    void saveFromChip();
    QCoro::Task<bool> saveNow();
    // Saves before closing and records a script version when the script changed. False keeps the
    // inspector open; saveError says why (or nothing, when a save was already running).
    QCoro::Task<bool> prepareToClose(std::function<bool()> anyImageUploading);
    // A version restored from the history: the previous script becomes a version of its own.
    void restoreScript(const QString &html);
    // The card was deleted: nothing of this draft is saved any more, here or at quit.
    void discard();
    bool isDiscarded() const { return m_discarded; }

    void setSaveDelay(std::chrono::milliseconds delay) { m_saveDelay = delay; }

    // Sends what differs between the draft and the baseline; at most three store calls.
    static QCoro::Task<bool> persist(CardDraft draft, CardDraft baseline, PlannerCard card,
                                     std::shared_ptr<CardWriter> writer);
    // persist for the quit and the final save: a card whose row is gone has nothing left to save.
    static QCoro::Task<FlushOutcome> flush(CardDraft draft, CardDraft baseline, PlannerCard card,
                                           std::shared_ptr<CardWriter> writer);
    static const QString &unsavedText();
    static const QString &uploadingText();
    // A cleared title is not saved: the card keeps its title until a new one is typed.
    static const QString &blankTitleText();

signals:
    void draftChanged();
    void saveStateChanged();
    void saveErrorChanged();
    void cardChanged();
    // A run of saves has ended (m_lastSaveRan holds whether everything reached the store).
    void saveRunEnded();

private:
    void onDraftChanged();
    void scheduleSave();
    void registerPendingSave();
    void registerEntry(const CardDraft &draft, const CardDraft &baseline);
    void unregisterPendingSave();
    void setSaveState(CardSaveState state);
    // Saved, or waiting on this device while a change of the card waits for the network.
    CardSaveState settledState() const;
    void endSaveRun(bool ran);

    PlannerCard m_card;
    std::shared_ptr<CardWriter> m_writer;
    PendingSaveHooks m_hooks;
    QString m_inspectorTag;
    CardDraft m_draft;
    CardDraft m_baseline;
    QString m_originalScript;
    CardSaveState m_saveState = CardSaveState::Saved;
    std::optional<QString> m_saveError;
    qint64 m_saveGen = 0;
    bool m_saving = false;
    bool m_lastSaveRan = false;
    std::optional<QUuid> m_pendingToken;
    bool m_acceptsRegistryUpdates = true;
    bool m_discarded = false;
    std::chrono::milliseconds m_saveDelay{800};
};
