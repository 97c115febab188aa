#include "OlvarApp/Script/ScriptColourSteps.h"

#include <QTextDocument>

#include <algorithm>

ScriptColourSteps::ScriptColourSteps(QTextDocument *document, std::function<bool()> step)
    : m_document(document)
    , m_step(std::move(step))
    , m_from(document)
    , m_through(document)
{
    // One step per turn of the event loop, so input and painting go first.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { run(); });
}

void ScriptColourSteps::include(int from, int through)
{
    if (m_pending)
        replace(std::min(from, this->from()), std::max(through, this->through()));
    else
        replace(from, through);
}

void ScriptColourSteps::replace(int from, int through)
{
    const int last = std::max(0, m_document->characterCount() - 1);
    m_from.setPosition(std::clamp(from, 0, last));
    m_through.setPosition(std::clamp(through, 0, last));
    m_pending = true;
    m_timer.start(0);
}

void ScriptColourSteps::clear()
{
    m_pending = false;
    m_timer.stop();
}

void ScriptColourSteps::advanceTo(int position)
{
    if (position > through() || position >= m_document->characterCount()) {
        clear();
        return;
    }
    m_from.setPosition(position);
}

void ScriptColourSteps::run()
{
    if (!m_pending)
        return;
    const bool gotOn = m_step();
    // Qt lays out the rest of a long text every 10 ms; a step that waits on it looks again then.
    if (m_pending)
        m_timer.start(gotOn ? 0 : 10);
}
