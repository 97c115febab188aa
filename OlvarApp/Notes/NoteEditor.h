#pragma once

#include "OlvarCore/Model/PlannerNote.h"
#include "OlvarData/Rows/WriteOutcome.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <functional>

class EditorIconButton;
class NoteBodyEdit;
class NotesStore;
class QLabel;
class QLineEdit;
class QStackedWidget;

// The right-hand pane of the notes screen: the title and body of one note, saved by themselves a
// second after the last change. While its text differs from what the backend has, the editor
// keeps a flush under "note-<id>" in the pending-save registry so that quitting saves it; a save
// the backend refuses leaves the editor unsaved, keeps that entry and is tried again. One editor
// lives for one open note; when it goes, what is pending is saved at once.
class NoteEditor : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // How the editor saves and waits: the store and real time in the application, fakes in tests.
    struct Saving
    {
        std::function<QCoro::Task<WriteOutcome>(PlannerNote, QString, QString)> save;
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> pause;
        std::function<QCoro::Task<WriteOutcome>(PlannerNote)> togglePin;
        // Whether the note's text waits for the backend (kept on this device, not refused).
        std::function<bool(const QString &noteID)> waiting;
        // Whether the editor tells a refused pin itself; through the store, its screen shows the
        // store's sentence instead, once.
        bool tellsRefusals = true;
        static Saving through(NotesStore *store);
    };

    static constexpr std::chrono::milliseconds debounce{1000};
    // After a refused save, how long until the same text is sent again.
    static constexpr std::chrono::milliseconds retryAfter{5000};
    static constexpr int maxWidth = 820;

    NoteEditor(PlannerNote note, Saving saving, QWidget *parent = nullptr);
    // Saves what is pending.
    ~NoteEditor() override;

    // The store's current copy of the note: the "Edited" time and the pin follow it; the text
    // being edited does not.
    void setNote(const PlannerNote &note);
    const PlannerNote &note() const { return m_note; }
    void setClock(Clock clock);

    QString saveKey() const { return QStringLiteral("note-") + m_note.id; }
    bool isDirty() const;
    bool isSaving() const { return m_savesUnderWay > 0; }
    QString statusText() const;
    QString metaText() const;
    QLineEdit *titleField() const { return m_title; }
    NoteBodyEdit *bodyField() const { return m_body; }
    EditorIconButton *pinButton() const { return m_pin; }
    EditorIconButton *deleteButton() const { return m_delete; }

    // Saves what is pending at once and stops every waiting save; the editor is going away.
    void saveNow();

signals:
    void deleteRequested(const PlannerNote &note);

private:
    void edited();
    void scheduleSave();
    QCoro::Task<void> saveAfter(quint64 generation, std::chrono::milliseconds delay);
    void forgetEntry();
    void refresh();
    void restyle();

    PlannerNote m_note;
    Saving m_saving;
    Clock m_clock;
    QString m_titleText;
    QString m_bodyText;
    QString m_savedTitle;
    QString m_savedBody;
    quint64 m_saveGen = 0;
    int m_savesUnderWay = 0;
    bool m_stopped = false;
    QUuid m_token; // this editor's registration, while it has one

    QLineEdit *m_title;
    NoteBodyEdit *m_body;
    QStackedWidget *m_status;
    QLabel *m_meta;
    EditorIconButton *m_pin;
    EditorIconButton *m_delete;
};
