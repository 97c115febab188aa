#pragma once

#include "OlvarCore/Model/CardSection.h"
#include "OlvarCore/Model/PlannerBoard.h"
#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarCore/Model/PlannerTag.h"
#include "OlvarData/CardDraft/CardFeatureAccess.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AuthSession;
class BoardsStore;
class CardDraftEditor;
class CardFeaturesModel;
class CardModes;
class CardSectionStack;
class OlvarSupabase;
class GrowingTextEdit;
class InkCapsuleButton;
class OAlert;
class QScrollArea;
class SaveChip;
class ScriptEditorController;

// The editor of one card, beside the board or in a window of its own: the save chip and "Done",
// the title, the stage and platform, and the card's sections in the user's order. Every edit
// goes to the card's draft, which saves itself; closing, publishing and deleting go through here.
class CardDetailInspector : public QWidget
{
    Q_OBJECT

public:
    using CloseAction = std::function<void()>;

    // The backend handle is the session's; without a session (a test) it can be given apart.
    CardDetailInspector(AuthSession *session, BoardsStore *store, PlannerCard card, CloseAction onClose,
                        QWidget *parent = nullptr, std::shared_ptr<OlvarSupabase> supabase = nullptr);
    ~CardDetailInspector() override;

    // A newer copy of the same card from its host.
    void setCard(PlannerCard card);

    CardDraftEditor *editor() const { return m_editor; }
    CardFeaturesModel *features() const { return m_features; }
    CardSectionStack *sectionStack() const { return m_stack; }
    SaveChip *saveChip() const { return m_chip; }
    GrowingTextEdit *titleField() const { return m_title; }
    // The card's own board, once known: its stages, final stage and types.
    const std::optional<PlannerBoard> &board() const { return m_board; }
    bool isFinalStage() const;
    // The signed-in user's rights on the card, as the sections draw them.
    CardFeatureAccess featureAccess() const;
    QList<PlannerTag> tagCatalog() const;
    QList<QString> typeSuggestions() const;
    bool isOnScreen() const { return m_onScreen; }
    ScriptEditorController *scriptController() const { return m_scriptController; }
    ScriptEditorController *notesController() const { return m_notesController; }
    // Typing still inside the editors' pause goes to the draft now.
    void commitScripts();
    bool anyImageUploading() const;

    void done();
    void requestPublish();
    void requestDelete();
    QCoro::Task<void> confirmPublish();
    QCoro::Task<void> confirmDelete();

signals:
    void boardChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void appear();
    void disappear();
    void resolveBoard();
    void showSaveError();
    // Whether the card left its board (deleted, here or on another device).
    bool isGoneFromBoard() const;
    // Closes the modes open on the card, saying why.
    void closeModes(bool deleted);
    QWidget *sectionView(CardSection section, QWidget *parent);
    QWidget *sectionGroupView(const QList<CardSection> &sections, QWidget *parent);
    QWidget *propertyRow(const QList<CardSection> &sections, QWidget *parent);
    QWidget *taxonomyRow(bool types, bool tags, QWidget *parent);
    qint64 voiceNoteCount() const;
    // A section that draws from the card and the rights draws again when they change.
    void followCard(QWidget *section, const std::function<void()> &redraw);

    QPointer<AuthSession> m_session;
    std::shared_ptr<OlvarSupabase> m_supabase;
    QPointer<BoardsStore> m_store;
    CloseAction m_onClose;
    CardDraftEditor *m_editor;
    CardFeaturesModel *m_features;
    ScriptEditorController *m_scriptController;
    ScriptEditorController *m_notesController;
    std::optional<PlannerBoard> m_board;
    bool m_fetchingBoard = false;
    bool m_onScreen = false;
    SaveChip *m_chip = nullptr;
    InkCapsuleButton *m_done = nullptr;
    GrowingTextEdit *m_title = nullptr;
    CardSectionStack *m_stack = nullptr;
    InkCapsuleButton *m_publish = nullptr;
    QPointer<OAlert> m_errorAlert;
    CardModes *m_modes = nullptr;
};
