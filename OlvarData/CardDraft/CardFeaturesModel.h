#pragma once

#include "OlvarCore/Model/PlannerCard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class AuthSession;
class CardDealStore;
class CardLivePostsStore;
class CardScriptCommentsStore;

// The per-card stores of the card an inspector shows: its sponsorship deal, its live posts and its
// script comments. They are rebuilt only when the card (or, for the deal, the right to see money)
// changes, loaded one after the other, and the deal and the comments follow realtime while the
// inspector is on screen. A store that is replaced is deleted later, so that a screen still
// holding it (the comments sheet) sees it go through its QPointer.
class CardFeaturesModel : public QObject
{
    Q_OBJECT

public:
    explicit CardFeaturesModel(QObject *parent = nullptr);
    ~CardFeaturesModel() override;

    CardDealStore *deal() const;
    CardLivePostsStore *livePosts() const;
    CardScriptCommentsStore *comments() const;

    QCoro::Task<void> load(PlannerCard card, AuthSession *session);
    void stop();

signals:
    void storesChanged();

private:
    QPointer<CardDealStore> m_deal;
    QPointer<CardLivePostsStore> m_livePosts;
    QPointer<CardScriptCommentsStore> m_comments;
    bool m_stopped = false;
};
