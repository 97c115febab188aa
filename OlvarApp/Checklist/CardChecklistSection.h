#pragma once

#include "OlvarApp/Checklist/ChecklistPermissions.h"
#include "OlvarApp/Checklist/ChecklistRow.h"
#include "OlvarApp/Checklist/ChecklistSectionRules.h"
#include "OlvarApp/Checklist/ChecklistTemplateManager.h"
#include "OlvarApp/Checklist/ChecklistTemplatePicker.h"
#include "OlvarApp/Checklist/ChecklistTypedConfirmation.h"
#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarUI/Components/OAlert.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AuthSession;
class CardChecklistStore;
class ChecklistCapsuleButton;
class ChecklistFoldButton;
class ChecklistProgressBar;
class GrowingTextEdit;
class OFieldFrame;
class OFlowLayout;
class OlvarSupabase;
class OSymbolButton;
class QLabel;
class QMenu;
class QTimer;
class QVBoxLayout;

// The checklist of one card in the inspector: header with fold, count, templates and options;
// progress; the rows; the add field that takes pasted lists; template shortcuts on an empty list;
// and the store's notices and errors. It owns the card's checklist store and keeps it live only
// while it is shown.
class CardChecklistSection : public QWidget
{
    Q_OBJECT

public:
    // The backend handle is the session's; without a session (a test) it can be given apart.
    CardChecklistSection(AuthSession *session, PlannerCard card, QWidget *parent = nullptr,
                         std::shared_ptr<OlvarSupabase> supabase = nullptr);
    ~CardChecklistSection() override;

    // The card shown, or a newer copy of it; another card gets a store of its own.
    void setCard(PlannerCard card);
    const PlannerCard &card() const { return m_card; }

    CardChecklistStore *store() const { return m_store; }
    ChecklistPermissions permissions() const;
    ChecklistSectionRules::Display display() const;
    bool isFolded() const { return m_folded; }
    bool hideDone() const;
    // The rows on screen, in order.
    QList<ChecklistRow *> rows() const;
    int placeholderLines() const;
    GrowingTextEdit *composer() const { return m_composer; }
    QWidget *addArea() const { return m_addArea; }
    // Null until an empty list first offered templates.
    QWidget *templateStrip() const { return m_strip; }
    QList<ChecklistCapsuleButton *> templateChips() const;
    ChecklistCapsuleButton *addChecklistButton() const { return m_addChecklist; }
    ChecklistCapsuleButton *templatesButton() const { return m_templatesButton; }
    OSymbolButton *optionsButton() const { return m_optionsButton; }
    ChecklistFoldButton *foldButton() const { return m_foldButton; }
    QLabel *countLabel() const { return m_count; }
    QLabel *percentLabel() const { return m_percent; }
    ChecklistProgressBar *progressBar() const { return m_progress; }
    // Null until ticked items were first hidden.
    QAbstractButton *hiddenButton() const;
    bool isAlertOpen() const;
    QLabel *noticeLabel() const { return m_notice; }
    // Says in the section that its checklist could not load; hidden otherwise.
    QLabel *loadFailureLabel() const { return m_loadFailure; }
    ChecklistTemplatePicker *picker() const { return m_picker; }
    ChecklistTemplateManager *manager() const { return m_manager; }
    ChecklistTypedConfirmation *removeConfirmation() const { return m_removeConfirmation; }
    OAlert *errorAlert() const { return m_errorAlert; }

    void toggleFold();
    void openEmpty();
    // The add field's action: adds the lines typed or pasted.
    void submitDraft();
    void openTemplates();
    void openManager();
    // The options menu as it would open now.
    QMenu *buildOptionsMenu(QWidget *parent);
    void confirmRemoveTicked();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QCoro::Task<void> start();
    void replaceStore();
    void closeSheets();
    void refresh();
    // A tick, a rename or added lines: only their rows, the count and the progress change. False
    // when the change needs the whole section refreshed.
    bool refreshChangedItems();
    void refreshProgress(const QList<ChecklistItem> &all, qsizetype done);
    void refreshComposer();
    void syncRows();
    ChecklistRow::Inputs rowInputs(const ChecklistItem &item, const QList<ChecklistItem> &all,
                                   const ChecklistPermissions &rights, bool reorder,
                                   const QList<TeamMember> &members) const;
    QList<TeamMember> members() const;
    ChecklistRow *makeRow(ChecklistRow::Inputs inputs);
    void linkTabOrder(const QList<ChecklistRow *> &ordered);
    void showAtFullWidth(QWidget *part, bool shown);
    class QPushButton *hiddenTickedButton();
    static void showAtWidth(QWidget *part, int width);
    void makeStrip();
    void refreshStrip();
    void showError();
    void showNotice();
    void composerChanged();
    void trackDrop(const QString &rowID, bool over);
    void dropOnRow(const QString &payload, const QString &rowID);
    QList<ChecklistItem> items() const;
    qsizetype doneCount() const;
    bool checklistIsEmpty() const;
    std::optional<QString> userID() const;
    QCoro::Task<void> removeTicked();
    QCoro::Task<void> addDraft(QString typed);

    QPointer<AuthSession> m_session;
    std::shared_ptr<OlvarSupabase> m_supabase;
    PlannerCard m_card;
    CardChecklistStore *m_store = nullptr;
    quint64 m_run = 0;
    bool m_onScreen = false;
    bool m_openedEmpty = false;
    bool m_folded = false;
    std::optional<bool> m_shownComplete; // whether the count and percent wear the finished colour
    std::optional<QString> m_dropTargetID;

    QWidget *m_compact;
    ChecklistCapsuleButton *m_addChecklist;
    QWidget *m_full;
    ChecklistFoldButton *m_foldButton;
    QLabel *m_count;
    ChecklistCapsuleButton *m_templatesButton;
    OSymbolButton *m_optionsButton;
    QWidget *m_progressRow;
    ChecklistProgressBar *m_progress;
    QLabel *m_percent;
    QWidget *m_list;
    QVBoxLayout *m_rowsLayout;
    QHash<QString, ChecklistRow *> m_rows;
    QList<ChecklistRow *> m_tabOrdered; // the rows in the tab order last set
    // The items the rows show, while every item has its row (a loaded list, ticked items shown).
    std::optional<QList<ChecklistItem>> m_shownItems;
    QWidget *m_placeholders;
    QLabel *m_loadFailure;
    class QPushButton *m_hidden = nullptr;
    QWidget *m_addArea;
    GrowingTextEdit *m_composer;
    OFieldFrame *m_composerFrame;
    QWidget *m_strip = nullptr;
    OFlowLayout *m_chips = nullptr;
    QList<QString> m_chipIDs;
    QLabel *m_notice;
    QTimer *m_noticeTimer;
    QString m_noticeShown;

    QPointer<ChecklistTemplatePicker> m_picker;
    QPointer<ChecklistTemplateManager> m_manager;
    QPointer<ChecklistTypedConfirmation> m_removeConfirmation;
    QPointer<OAlert> m_errorAlert;
};
