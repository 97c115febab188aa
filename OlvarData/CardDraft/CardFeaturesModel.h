#pragma once

#include "OlvarCore/Model/PlannerCard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class AuthSession;
class CardDealStore;
class CardLivePostsStore;

// The per-card stores of the card an inspector shows: its sponsorship deal and its live posts.
// They are rebuilt only when the card (or, for the deal, the right to see money) changes, loaded
// one after the other, and the deal follows realtime while the inspector is on screen.
class CardFeaturesModel : public QObject
{
    Q_OBJECT

public:
    explicit CardFeaturesModel(QObject *parent = nullptr);
    ~CardFeaturesModel() override;

    CardDealStore *deal() const;
    CardLivePostsStore *livePosts() const;

    QCoro::Task<void> load(PlannerCard card, AuthSession *session);
    void stop();

signals:
    void storesChanged();

private:
    QPointer<CardDealStore> m_deal;
    QPointer<CardLivePostsStore> m_livePosts;
    bool m_stopped = false;
};
