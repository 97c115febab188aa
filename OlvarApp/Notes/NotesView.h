#pragma once

#include "OlvarApp/Notes/NoteEditor.h"
#include "OlvarApp/Notes/NoteSearch.h"

#include "OlvarCore/Model/PlannerNote.h"
#include "OlvarData/Notes/NotesStore.h"
#include "OlvarUI/Components/OAlert.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class NoteListModel;
class NoteListView;
class OSymbolButton;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QStackedWidget;

// The Notes section: the user's notes in a 300-pixel list on the left, searchable and grouped by
// pin, and the open note's editor on the right. Everything it shows comes from the notes store,
// worked out again at every change; it keeps only which note was picked and the search.
class NotesView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int listWidth = 300;

    explicit NotesView(NotesStore *store, std::optional<NoteEditor::Saving> saving = std::nullopt,
                       QWidget *parent = nullptr);
    ~NotesView() override;

    void setClock(NoteEditor::Clock clock);

    // What is shown, for tests and the accessibility tree.
    NotesStore *store() const { return m_store; }
    QLineEdit *searchField() const { return m_search; }
    QAbstractButton *clearSearchButton() const;
    QAbstractButton *newNoteButton() const;
    QAbstractButton *emptyListNewNoteButton() const { return m_emptyNew; }
    NoteListView *list() const { return m_list; }
    NoteListModel *listModel() const { return m_model; }
    NoteEditor *editor() const { return m_editor; }
    bool showsEmptyList() const;
    bool showsEmptyDetail() const;
    const std::optional<QString> &selectedID() const { return m_selectedID; }
    // The open delete confirmation, if any.
    OAlert *deleteConfirmation() const { return m_confirmation; }
    // The alert telling the store's last error, while it is open.
    OAlert *errorAlert() const { return m_errorAlert; }

    void select(const PlannerNote &note);
    // "New note": from the header the search is cleared, from the empty list it is kept.
    void createNote(bool clearSearch);
    void askToDelete(const PlannerNote &note);
    void togglePin(const PlannerNote &note);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void restyle();
    void showMenu(const PlannerNote &note, const QPoint &globalPos);
    void deleteConfirmed(const PlannerNote &note);
    void showError();

    QPointer<NotesStore> m_store;
    NoteEditor::Saving m_saving;
    NoteEditor::Clock m_clock;
    NoteSearch m_searching;
    std::optional<QString> m_selectedID;
    QList<PlannerNote> m_seenNotes; // the store's list last shown
    std::optional<QStringList> m_storeOrder; // its notes' ids, once it was shown

    OSymbolButton *m_new;
    QStackedWidget *m_listPane;
    QWidget *m_searchBox;
    QLineEdit *m_search;
    OSymbolButton *m_clear;
    NoteListModel *m_model;
    NoteListView *m_list;
    QAbstractButton *m_emptyNew;
    QStackedWidget *m_detail;
    QWidget *m_emptyDetail;
    NoteEditor *m_editor = nullptr;
    QPointer<OAlert> m_confirmation;
    QPointer<OAlert> m_errorAlert;
};
