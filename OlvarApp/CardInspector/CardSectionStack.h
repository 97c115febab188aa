#pragma once

#include "OlvarCore/Model/CardSection.h"
#include "OlvarCore/Model/PlannerCard.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class AuthSession;
class CardDraftEditor;
class CardFeaturesModel;
class CardSectionsStore;
class QVBoxLayout;

// The lower part of the inspector: the card's sections in the user's order, neighbouring
// sections of one kind drawn together, the hidden ones folded into one row, and "Customize card".
// It draws no section itself: the inspector hands it builders.
class CardSectionStack : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        QPointer<AuthSession> session;
        CardDraftEditor *editor = nullptr; // the card shown
        CardFeaturesModel *features = nullptr;
        std::function<bool()> isFinalStage;
        std::function<qint64()> voiceNoteCount;
        QList<CardSection> sections;
        std::function<std::optional<int>(CardSection)> groupKind;
        std::function<QWidget *(const QList<CardSection> &, QWidget *)> group;
        std::function<QWidget *(CardSection, QWidget *)> content;
        // The user's layout; the session's card-sections store when not given.
        std::function<CardSectionsStore *()> layoutStore;
    };

    explicit CardSectionStack(Inputs inputs, QWidget *parent = nullptr);

    QList<QList<CardSection>> visibleGroups() const;
    QList<CardSection> hiddenSections() const;
    QSet<CardSection> filledSections() const;
    bool isAvailable(CardSection section) const;
    bool isFoldExpanded() const { return m_expanded; }
    void setFoldExpanded(bool expanded);
    bool isOpened(CardSection section) const { return m_opened.contains(section); }
    void setOpened(CardSection section, bool opened);
    // Lays the sections out again when what they show changed.
    void refresh();

private:
    void rebuild();
    void watchStores();
    CardSectionsStore *store() const;
    PlannerCard card() const;

    Inputs m_inputs;
    QVBoxLayout *m_column;
    QString m_shape; // what the current widgets were built for
    QHash<QString, QPointer<QWidget>> m_sectionViews; // the shown sections' widgets, by their group's keys
    bool m_expanded = false;
    QSet<CardSection> m_opened;
    QString m_cardID;
    QList<QMetaObject::Connection> m_storeConnections;
};
