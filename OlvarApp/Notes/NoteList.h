#pragma once

#include "OlvarApp/Notes/NotesRules.h"

#include "OlvarCore/Model/PlannerNote.h"
#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QListView>

#include <functional>

// The entries of the notes list as shown: group headers, note rows, or the one line that says
// nothing matches. Rows are painted only while on screen, so thousands of notes cost nothing
// until scrolled to. A row holds its note's place in the store's list, which the model shares:
// a keystroke over tens of thousands of notes copies none of them.
class NoteListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Kind { Header, Note, NoMatch };
    enum Role { KindRole = Qt::UserRole + 1, NoteRole, ActiveRole, SpacedRole };

    struct Entry
    {
        Kind kind = Kind::Note;
        QString text; // a header's word
        qsizetype at = -1; // a row's note, in notes()
        bool spaced = false; // a header with extra room above it
    };

    using QAbstractListModel::QAbstractListModel;

    // The visible notes of `notes`, split by pin (headers only when both groups have notes), and
    // the id of the note open in the editor.
    void show(const QList<PlannerNote> &notes, const NotesRules::Listing &listing, const QString &activeID);
    void setNow(QDateTime now) { m_now = std::move(now); }
    const QDateTime &now() const { return m_now; }
    const QList<Entry> &entries() const { return m_entries; }
    // The list the entries' notes are in, and the note of a row entry.
    const QList<PlannerNote> &notes() const { return m_notes; }
    const PlannerNote &noteOf(const Entry &entry) const { return m_notes.at(entry.at); }
    const QString &activeID() const { return m_activeID; }
    // The row of a note, or -1.
    int rowOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<PlannerNote> m_notes;
    QList<Entry> m_entries;
    QString m_activeID;
    QDateTime m_now;
};

class NoteListMotion;
class NoteRowDelegate;

// The list itself: arrow keys move between notes and open them; Delete asks to delete the one
// under the cursor. A screen reader gets the rows as list items: the open note's row is the
// selected one and Press opens a row's note.
class NoteListView : public QListView, public PaintedAccessibility
{
    Q_OBJECT

public:
    explicit NoteListView(NoteListModel *model, QWidget *parent = nullptr);
    NoteListModel *notes() const { return m_model; }
    NoteListMotion *motion() const { return m_motion; }
    // Marks the open note's row without opening anything.
    void showCurrent(int row);
    // The entries now shown spring from their places among these earlier ones, whose notes are
    // in `notes`.
    void moveFrom(const QList<NoteListModel::Entry> &before, const QList<PlannerNote> &notes);

    AccessibleElement accessibleSelf() const override;
    int accessiblePartCount() const override;
    AccessibleElement accessiblePart(int index) const override;
    void doAccessiblePartAction(int index, const QString &action) override;
    int accessibleFocusPart() const override;

signals:
    void noteChosen(const PlannerNote &note);
    void deleteAsked(const PlannerNote &note);
    void menuAsked(const PlannerNote &note, const QPoint &globalPos);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void paintEvent(QPaintEvent *event) override;

private:
    NoteListModel *m_model;
    NoteRowDelegate *m_delegate;
    NoteListMotion *m_motion;
    QList<NoteListModel::Entry> m_ghosts; // the entries the motion's ghosts index
    QList<PlannerNote> m_ghostNotes; // and their notes
    bool m_quiet = false;
};
