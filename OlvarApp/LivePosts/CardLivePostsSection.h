#pragma once

#include "OlvarCore/Model/LivePost.h"
#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarData/CardDraft/CardFeatureAccess.h"
#include "OlvarUI/Components/OAlert.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class CardFeaturesModel;
class CardLivePostsStore;
class LivePostRow;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The links of a card's published posts with their views, likes and comments: rows that open and
// remove, an add field with a hint, and the YouTube footer. It reads and changes only the
// inspector's live-post store of the card it shows.
class CardLivePostsSection : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        CardFeaturesModel *features = nullptr;
        std::function<PlannerCard()> card;
        // The user's rights on the card, worked out anew on every drawing.
        std::function<CardFeatureAccess()> access;
        std::function<bool()> isFinalStage;
    };

    explicit CardLivePostsSection(Inputs inputs, QWidget *parent = nullptr);

    // The inspector's store when it belongs to the card shown.
    CardLivePostsStore *store() const;
    bool isShown() const { return m_shown; }
    QList<LivePostRow *> rows() const;
    QWidget *addArea() const { return m_addArea; }
    QLineEdit *addField() const { return m_field; }
    QAbstractButton *addButton() const { return m_add; }
    QLabel *hintLabel() const { return m_hint; }
    QWidget *youTubeFooter() const { return m_youTube; }
    QAbstractButton *termsButton() const { return m_terms; }
    QLabel *emptyText() const { return m_empty; }
    OAlert *errorAlert() const { return m_errorAlert; }
    OAlert *removeConfirmation() const { return m_confirmation; }

    // Draws again from the store, the card and the rights.
    void refresh();
    // Return in the field, or "Add".
    void submitDraft();
    void askToRemove(const LivePost &post);

private:
    void followStore();
    void syncRows();
    void refreshAddArea();
    QCoro::Task<void> add(QString typed);

    Inputs m_inputs;
    QPointer<CardLivePostsStore> m_followed;
    bool m_shown = false;
    QList<LivePostRow *> m_rows;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rowsLayout;
    QWidget *m_addArea;
    QLineEdit *m_field;
    QAbstractButton *m_add;
    QLabel *m_hint;
    QWidget *m_youTube;
    QAbstractButton *m_terms;
    QLabel *m_empty;
    QPointer<OAlert> m_errorAlert;
    QPointer<OAlert> m_confirmation;
};
