#include "OlvarApp/Script/ScriptLayoutSteps.h"

#include "OlvarApp/Script/ScriptPendingMarks.h"
#include "OlvarApp/Script/ScriptTextHeight.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QDeadlineTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimerEvent>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A step's share of a 16 ms frame: input and painting keep the rest.
constexpr auto layoutTurnShare = 5ms;

} // namespace

ScriptLayoutSteps::ScriptLayoutSteps(QTextDocument *document)
    : QObject(document)
    , m_document(document)
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ScriptLayoutSteps::step);
    // A new text is painted before its rest is laid out: steps still running for the old one would
    // otherwise take their share of the very turn that shows the new one. Qt's own step, which
    // the new text sets going, brings them back.
    connect(document, &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        if (from == 0 && added >= m_document->characterCount() - 1)
            m_timer.stop();
    });
    document->documentLayout()->installEventFilter(this);
}

bool ScriptLayoutSteps::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Timer || watched != m_document->documentLayout() || !ScriptTextHeight::isStillLayingOut(*m_document)
        || !isQtsLayoutStep(static_cast<QTimerEvent *>(event)->timerId()))
        return false;
    if (!m_timer.isActive())
        m_timer.start();
    return true;
}

// Qt's layout steps come from a timer of 10 ms on the layout; the layout's other timer, which
// reports the size grown meanwhile, runs at once (0 ms) and is left alone.
bool ScriptLayoutSteps::isQtsLayoutStep(int timerId) const
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread());
    if (!dispatcher)
        return false;
    const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(m_document->documentLayout());
    for (const QAbstractEventDispatcher::TimerInfo &timer : timers) {
        if (timer.timerId == timerId)
            return timer.interval > 0;
    }
    return false;
}

void ScriptLayoutSteps::step()
{
    const QDeadlineTimer turn(layoutTurnShare);
    QAbstractTextDocumentLayout *layout = m_document->documentLayout();
    while (ScriptTextHeight::isStillLayingOut(*m_document)) {
        // Asking where the first block not laid out yet lies makes Qt lay out from where it has got
        // to through the next of its marks, about a tall screen's height further on.
        const int next = ScriptTextHeight::firstBlockNotLaidOut(*m_document);
        // Marks still to write are written into the next stretch as Qt lays it out, in one change.
        if (ScriptPendingMarks *marks = ScriptPendingMarks::of(m_document); marks && marks->isPending())
            marks->layOutNext();
        else
            layout->blockBoundingRect(m_document->findBlockByNumber(next));
        // A block Qt does not lay out (a hidden one) ends the steps rather than holding every turn.
        if (ScriptTextHeight::firstBlockNotLaidOut(*m_document) == next)
            break;
        if (turn.hasExpired())
            return;
    }
    m_timer.stop();
}
