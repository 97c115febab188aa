#pragma once

#include "OlvarCore/Model/ChecklistItem.h"
#include "OlvarCore/Model/ChecklistTemplate.h"
#include "OlvarCore/Rules/ChecklistRules.h"
#include "OlvarData/Rows/OptimisticRows.h"

#include <QCoroTask>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class OlvarSupabase;
class RealtimeChannel;
class ChecklistRepository;
struct PostgresChange;

Q_DECLARE_LOGGING_CATEGORY(lcChecklist)

// The checklist of one card and the checklist templates of its scope. Item edits change the list
// first and roll back when the backend refuses; items made here get their final id here, so the
// optimistic item, the stored row and the realtime echo meet under one id. Template operations
// wait for the backend. The list last read is kept on disk with the card, so that the card opened
// while the backend cannot be reached shows it and its lines can be ticked there. Main thread only.
class CardChecklistStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<ChecklistItem> items READ items NOTIFY itemsChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
    Q_PROPERTY(bool isUnavailable READ isUnavailable NOTIFY isUnavailableChanged)
    Q_PROPERTY(QList<ChecklistTemplate> templates READ templates NOTIFY templatesChanged)
    Q_PROPERTY(bool templatesLoaded READ templatesLoaded NOTIFY templatesLoadedChanged)
    Q_PROPERTY(QString templatesLoadError READ templatesLoadErrorText NOTIFY templatesLoadErrorChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(QString notice READ noticeText NOTIFY noticeChanged)

public:
    // The outcome of saving lines as a template: the stored template; the template that already
    // has the name (when it is known); or a failure, told in lastError.
    struct Saved
    {
        ChecklistTemplate stored;
    };
    struct NameTaken
    {
        std::optional<ChecklistTemplate> existing;
    };
    struct Failed
    {
    };
    using SaveTemplateResult = std::variant<Saved, NameTaken, Failed>;

    // What applying a template came to: the items the card gained, or that the store was busy
    // with another template and did nothing, or a failure told in lastError.
    struct ApplyOutcome
    {
        enum class Status { Applied, Busy, Failed };
        Status status = Status::Failed;
        qint64 gained = 0;

        bool applied() const { return status == Status::Applied; }
    };

    CardChecklistStore(std::shared_ptr<OlvarSupabase> supabase, QString userID, QString cardID,
                       std::optional<QString> organizationID, QObject *parent = nullptr);
    ~CardChecklistStore() override;

    const QString &cardID() const { return m_cardID; }
    const std::optional<QString> &organizationID() const { return m_organizationID; }
    const QString &userID() const { return m_userID; }
    const QList<ChecklistItem> &items() const { return m_items; }
    bool isLoaded() const { return m_isLoaded; }
    bool isUnavailable() const { return m_isUnavailable; }
    const QList<ChecklistTemplate> &templates() const { return m_templates; }
    bool templatesLoaded() const { return m_templatesLoaded; }
    // The sentence of the last template load, while it failed before any template was loaded;
    // cleared when the next load starts.
    const std::optional<QString> &templatesLoadError() const { return m_templatesLoadError; }
    bool isWorking() const { return m_isWorking; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    const std::optional<QString> &notice() const { return m_notice; }
    const QString &channelToken() const { return m_channelToken; }
    QString channelName() const;
    bool isRealtimeRunning() const { return m_realtimeRunning; }

    // The screens clear the sentences once shown.
    void setLastError(std::optional<QString> error);
    void setNotice(std::optional<QString> notice);

    ChecklistProgress progress() const;
    bool isFull() const;

    QCoro::Task<void> load();
    // Adds the lines of the text (one item per line); false when nothing was stored.
    QCoro::Task<bool> add(QString text);
    // Each edit answers its own outcome; one that changes nothing is done.
    QCoro::Task<WriteOutcome> setDone(ChecklistItem item, bool done);
    QCoro::Task<WriteOutcome> toggle(ChecklistItem item);
    // A title with no visible characters removes the item.
    QCoro::Task<WriteOutcome> rename(ChecklistItem item, QString title);
    QCoro::Task<WriteOutcome> remove(ChecklistItem item);
    QCoro::Task<WriteOutcome> setAllDone(bool done);
    // The number of ticked items the backend removed.
    QCoro::Task<qint64> clearTicked();
    // A list view's drag: the items at the offsets go before the item at the destination.
    QCoro::Task<WriteOutcome> move(QSet<int> fromOffsets, int toOffset);
    // The item goes directly before the target, or to the end without one.
    QCoro::Task<WriteOutcome> move(QString movedID, std::optional<QString> targetID);
    // Swaps the item with the one the offset reaches, clamped to the list.
    QCoro::Task<WriteOutcome> move(ChecklistItem item, int offset);
    // Each order waits for the one before it, so the last one made is the one that stays.
    QCoro::Task<WriteOutcome> saveOrder(QList<ChecklistItem> ordered);

    void startRealtime();
    void stopRealtime();

    // Templates of the card's scope.
    QCoro::Task<void> loadTemplates();
    ChecklistApplyPreview previewApply(const ChecklistTemplate &checklistTemplate) const;
    QCoro::Task<ApplyOutcome> applyTemplate(ChecklistTemplate checklistTemplate);
    QCoro::Task<SaveTemplateResult> saveAsTemplate(QString name);
    QCoro::Task<SaveTemplateResult> saveTemplate(QString name, QList<ChecklistTemplateItem> lines);
    QCoro::Task<std::optional<ChecklistTemplate>> updateTemplate(ChecklistTemplate checklistTemplate,
                                                                 std::optional<QString> name,
                                                                 std::optional<QList<ChecklistTemplateItem>> lines);
    QCoro::Task<std::optional<ChecklistTemplate>> replaceTemplateItems(ChecklistTemplate checklistTemplate);
    QCoro::Task<bool> deleteTemplate(ChecklistTemplate checklistTemplate);

signals:
    void itemsChanged();
    void isLoadedChanged();
    void isUnavailableChanged();
    void templatesChanged();
    void templatesLoadedChanged();
    void templatesLoadErrorChanged();
    void isWorkingChanged();
    void lastErrorChanged();
    void noticeChanged();

private:
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    QString noticeText() const { return m_notice.value_or(QString()); }
    QString templatesLoadErrorText() const { return m_templatesLoadError.value_or(QString()); }
    void setTemplatesLoadError(std::optional<QString> error);
    ChecklistRepository repository() const;

    void setItems(QList<ChecklistItem> items);
    // Where the card's checklist is kept on this device, for this user.
    QString cacheKey() const;
    // Writes the list to the disk beside the card once it is the card's checklist.
    void keepWithCard() const;
    void setLoaded(bool loaded);
    void setUnavailable(bool unavailable);
    void setTemplates(QList<ChecklistTemplate> templates);
    void setTemplatesLoaded(bool loaded);
    void setWorking(bool working);

    void mergeRows(const QList<ChecklistItem> &rows);
    void changeItem(const QString &id, const std::function<void(ChecklistItem &)> &change);
    // One optimistic edit of one line; on refusal only what it changed goes back.
    QCoro::Task<WriteOutcome> editItem(QString id, RowEdit<ChecklistItem> edit, std::optional<QString> title,
                                       std::optional<bool> done, QString refusal);
    // One write of several lines (an order, ticking them all): each line's change shows at once,
    // and on refusal only what it changed goes back.
    QCoro::Task<WriteOutcome> editLines(OptimisticEdit::RowEdits<ChecklistItem> edits,
                                        OfflineIdentity::WriteOfRows write, QString refusal);
    struct Removal
    {
        qint64 count = 0;
        WriteOutcome outcome = WriteOutcome::done();
    };
    // Removes lines (those still being inserted once they are stored): how many went, and
    // whether the backend refused.
    QCoro::Task<Removal> removeItems(QList<QString> ids, QString refusal);
    // What a delete of stored lines came to: the ids the backend deleted, or that it found no
    // network and each line's removal waits for it.
    struct StoredRemoval
    {
        QList<QString> deleted;
        bool waits = false;
    };
    // Deletes stored lines of the card in one request; `removals` tells each line's removal as
    // data, in the order of `ids`, so that it can wait for the network on disk.
    static QCoro::Task<StoredRemoval> deleteStored(ChecklistRepository repo, QString cardID, QList<QString> ids,
                                                   QList<RowWrite> removals);
    void handleChange(const PostgresChange &change);
    static bool isMissingSchema(std::exception_ptr error);
    std::optional<qsizetype> indexOf(const QString &id) const;

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_userID;
    QString m_cardID;
    std::optional<QString> m_organizationID;
    QList<ChecklistItem> m_items;
    bool m_isLoaded = false;
    bool m_isUnavailable = false;
    QList<ChecklistTemplate> m_templates;
    bool m_templatesLoaded = false;
    std::optional<QString> m_templatesLoadError;
    bool m_isWorking = false;
    std::optional<QString> m_lastError;
    std::optional<QString> m_notice;
    QString m_channelToken;
    bool m_realtimeRunning = false;
    QPointer<RealtimeChannel> m_channel;
    // Changes shown from the channel so far: a read that a change overtook is made again, up to
    // this many times.
    quint64 m_changesHeard = 0;
    static constexpr int maxReadsWhileChanging = 3;
    PendingEdits<ChecklistItem> m_pendingEdits;
};
