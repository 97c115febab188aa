#pragma once

// A clock the notes tests move by hand and a backend whose saves they answer: the editor's pause
// and save run on these instead of real time and the store.

#include "OlvarApp/Notes/NoteEditor.h"

#include <QCoroTimer>
#include <QList>
#include <QPair>
#include <QTest>

#include <memory>

struct NotesFakes
{
    struct State
    {
        qint64 now = 0; // milliseconds
        bool refuse = false;
        bool hold = false; // saves wait until released
        bool waiting = false; // a text done is kept for the network, not stored
        bool refusePin = false;
        QList<QPair<QString, QString>> sent;
        int finished = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    NoteEditor::Saving saving() const
    {
        NoteEditor::Saving saving;
        saving.pause = [s = state](std::chrono::milliseconds delay) -> QCoro::Task<void> {
            const qint64 until = s->now + delay.count();
            while (s->now < until)
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        };
        saving.save = [s = state](PlannerNote, QString title, QString body) -> QCoro::Task<WriteOutcome> {
            s->sent.append({title, body});
            while (s->hold)
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            ++s->finished;
            co_return s->refuse ? WriteOutcome::refused(QStringLiteral("Couldn't save the note.")) : WriteOutcome::done();
        };
        saving.togglePin = [s = state](PlannerNote) -> QCoro::Task<WriteOutcome> {
            co_return s->refusePin ? WriteOutcome::refused(QStringLiteral("Couldn't pin the note.")) : WriteOutcome::done();
        };
        saving.waiting = [s = state](const QString &) { return s->waiting; };
        return saving;
    }

    // Moves the clock and lets every waiting task see it.
    void advance(qint64 ms) const
    {
        state->now += ms;
        QTest::qWait(30);
    }
    void release() const
    {
        state->hold = false;
        QTest::qWait(30);
    }
};
