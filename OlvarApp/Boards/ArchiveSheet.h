#pragma once

#include "OlvarCore/Model/PlannerCard.h"
#include "OlvarUI/Components/OAlert.h"

#include <QDialog>
#include <QPointer>

class AuthSession;
class BoardsStore;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The archive of the active board: published and discarded cards by month, searchable by title.
// A card can be opened on the board, restored to it, or deleted for good after a confirmation.
// Everything goes through the store, whose list the sheet follows.
class ArchiveSheet : public QDialog
{
    Q_OBJECT

public:
    ArchiveSheet(BoardsStore *store, AuthSession *session, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    // The section titles and card titles as shown, in order; for tests.
    QStringList shownSections() const;
    bool showsEmptyState() const;
    QString emptyText() const;
    OAlert *openPrompt() const { return m_prompt; }
    const std::optional<QString> &deleteError() const { return m_deleteError; }

    void openAndClose(const PlannerCard &card);
    void restore(const PlannerCard &card);
    void askToDelete(const PlannerCard &card);

signals:
    void openCard(const PlannerCard &card);

private:
    void rebuild();

    QPointer<BoardsStore> m_store;
    QPointer<AuthSession> m_session;
    QLineEdit *m_search;
    QStackedWidget *m_body;
    QScrollArea *m_scroll;
    QWidget *m_empty;
    QWidget *m_listHost = nullptr;
    QStringList m_shown;
    QPointer<OAlert> m_prompt;
    std::optional<QString> m_deleteError;
};
