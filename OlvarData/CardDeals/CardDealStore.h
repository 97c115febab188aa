#pragma once

#include "OlvarCore/Model/CardDeal.h"
#include "OlvarCore/Model/CardDealPayment.h"
#include "OlvarCore/Model/DealChipInfo.h"
#include "OlvarCore/Rules/DealRules.h"
#include "OlvarData/CardDeals/CardDealsRepository.h"
#include "OlvarData/Rows/OptimisticEdit.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class OlvarSupabase;
class RealtimeChannel;
class TaskFlight;

// The sponsorship of one card: its deal and, for users who may see money, its payment. Edits of an
// existing deal or payment show at once and are saved one after another in the order made; a
// refused save puts the old value back. Adding, changing and removing the deal, and changing its
// payment, made offline wait on disk as a card's edits do, in the order made (a payment never
// before its deal), lie over what a load brings until sent, and reach the backend once each. A
// load never overwrites an edit being saved, nor one saved since the load was asked for. Main
// thread only.
class CardDealStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
    Q_PROPERTY(bool isUnavailable READ isUnavailable NOTIFY isUnavailableChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    Q_PROPERTY(int pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    CardDealStore(std::shared_ptr<OlvarSupabase> supabase, QString cardID, bool canSeeMoney, QObject *parent = nullptr);
    ~CardDealStore() override;

    const QString &cardID() const { return m_cardID; }
    bool canSeeMoney() const { return m_canSeeMoney; }
    const std::optional<CardDeal> &deal() const { return m_deal; }
    const std::optional<CardDealPayment> &payment() const { return m_payment; }
    bool isLoaded() const { return m_isLoaded; }
    bool isUnavailable() const { return m_isUnavailable; }
    bool isSaving() const { return m_isSaving; }
    int pending() const { return m_pending; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    const QString &channelToken() const { return m_channelToken; }
    QString channelName() const;
    bool isRealtimeRunning() const { return m_realtimeRunning; }

    // The screen clears the sentence once shown.
    void setLastError(std::optional<QString> error);

    // The dated steps of the deal; the payment's only for users who may see money.
    QList<DealDeadline> deadlines() const;

    QCoro::Task<void> load();
    // True when this call created the deal.
    QCoro::Task<bool> add(QString brandName);
    QCoro::Task<WriteOutcome> setBrandName(QString brandName);
    // An absent argument leaves its field as it is.
    QCoro::Task<WriteOutcome> setContact(std::optional<QString> name, std::optional<QString> email,
                                         std::optional<QString> phone);
    QCoro::Task<WriteOutcome> setNotes(QString notes);
    // Nothing clears the date.
    QCoro::Task<WriteOutcome> setDraftDueOn(std::optional<QString> day);
    QCoro::Task<WriteOutcome> setPublishOn(std::optional<QString> day);
    QCoro::Task<WriteOutcome> setDeliverables(QList<DealDeliverable> deliverables);
    // True when there was no deal or the backend removed it.
    QCoro::Task<bool> remove();
    QCoro::Task<WriteOutcome> updatePayment(const CardDealsRepository::PaymentPatch &patch);

    void startRealtime();
    void stopRealtime();

signals:
    void dealChanged();
    void paymentChanged();
    void isLoadedChanged();
    void isUnavailableChanged();
    void isSavingChanged();
    void pendingChanged();
    void lastErrorChanged();

private:
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    // The writes of this card's deal and payment wait for the network, and go, under this one key,
    // one after another: the payment row hangs on the deal's.
    QString syncKey() const;
    // `write` named after the deal, to be kept for the network; nothing when it cannot be kept.
    std::optional<RowWrite> lasting(RowWrite write) const;
    CardDealsRepository repository() const;
    std::optional<DealChipInfo> chipInfo() const;
    void updateChip() const;

    void setDeal(std::optional<CardDeal> deal);
    void setPayment(std::optional<CardDealPayment> payment);
    void setLoaded(bool loaded);
    void setUnavailable(bool unavailable);
    void setSaving(bool saving);
    void setPending(int pending);

    QCoro::Task<void> loadAnswer(bool dropWhileSaving);
    QCoro::Task<void> forceReload();
    // The serial save queue: a save waits for its turn and hands it on when it ends.
    QCoro::Task<std::shared_ptr<TaskFlight>> beginSave();
    static void endSave(QPointer<CardDealStore> self, const std::shared_ptr<TaskFlight> &turn);
    // Every deal setter: the change shows at once, then its patch is saved in turn; a refusal
    // puts back only the fields this patch changed, where they still hold its values.
    QCoro::Task<WriteOutcome> applyEdit(const CardDealsRepository::DealPatch &patch);
    QCoro::Task<WriteOutcome> saveDeal(RowEdit<CardDeal> edit, QJsonObject body);
    // Runs a write when the saves queued before it have ended.
    static QCoro::Task<void> inTurn(QPointer<CardDealStore> self, std::function<QCoro::Task<void>()> write);
    QCoro::Task<WriteOutcome> savePayment(RowEdit<CardDealPayment> edit, bool existed, QJsonObject body);
    void onChangeNotice(int stream);

    std::shared_ptr<OlvarSupabase> m_supabase;
    QString m_cardID;
    bool m_canSeeMoney;
    std::optional<CardDeal> m_deal;
    std::optional<CardDealPayment> m_payment;
    // The deal and payment as the backend last answered them: what a refused edit puts back.
    std::optional<CardDeal> m_storedDeal;
    std::optional<CardDealPayment> m_storedPayment;
    bool m_isLoaded = false;
    bool m_isUnavailable = false;
    bool m_isSaving = false;
    int m_pending = 0;
    // Saves begun so far: a load compares it to tell an answer that may predate a save.
    quint64 m_savesBegun = 0;
    std::optional<QString> m_lastError;
    std::shared_ptr<TaskFlight> m_queue;
    QString m_channelToken;
    bool m_realtimeRunning = false;
    QPointer<RealtimeChannel> m_channel;
    // Per stream (deals, payments): a reload is running, and a notice came in meanwhile.
    bool m_streamBusy[2] = {false, false};
    bool m_streamAgain[2] = {false, false};
};
