#pragma once

#include <QTextCursor>
#include <QTimer>

#include <functional>

class QTextDocument;

// The stretch of a script still waiting for its colours after a long change, and the timer that
// colours it a little per event-loop turn, in document order, as Qt lays out a long text. The
// stretch rides along with edits made meanwhile: its ends are cursors in the text.
class ScriptColourSteps
{
public:
    // `step` colours some of what waits and moves the start on with `advanceTo`; false when it
    // could not get on yet (it waits for Qt to lay out more of the text).
    ScriptColourSteps(QTextDocument *document, std::function<bool()> step);

    // The blocks from the one at `from` through the one at `through` wait too.
    void include(int from, int through);
    // They alone wait; whatever waited before is covered or was replaced.
    void replace(int from, int through);
    void clear();

    bool isPending() const { return m_pending; }
    int from() const { return m_from.position(); }
    int through() const { return m_through.position(); }

    // What waits now starts at `position`; nothing waits once it is past the end.
    void advanceTo(int position);

private:
    void run();

    QTextDocument *m_document;
    std::function<bool()> m_step;
    QTextCursor m_from;
    QTextCursor m_through;
    bool m_pending = false;
    QTimer m_timer;
};
