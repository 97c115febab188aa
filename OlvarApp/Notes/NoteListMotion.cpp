/*
 * Works out, from the entry lists before and after a change, which rows slide, fade in or fade
 * out, and where each is drawn at a given moment. start() fills three collections, and one
 * progress value running from 0 to 1 drives them all; when it settles they are emptied, and
 * offset() and opacity() fall back to 0 and 1.
 */
#include "OlvarApp/Notes/NoteListMotion.h"

#include "OlvarUI/Theme/Motion.h"

#include <QWidget>

#include <algorithm>

namespace {

// Running sums of the heights: 30, 50, 50 gives tops 0, 30, 80.
QList<int> topsOf(const QList<NoteListMotion::Place> &places)
{
    QList<int> tops;
    tops.reserve(places.size());
    int y = 0;
    for (const NoteListMotion::Place &place : places) {
        tops.append(y);
        y += place.height;
    }
    return tops;
}

bool near(int top, int height, int from, int to)
{
    return top + height >= from && top <= to;
}

} // namespace

NoteListMotion::NoteListMotion(QWidget *viewport)
    : QObject(viewport)
    , m_progress(new OAnimatedValue(1, viewport))
{
    // Also runs for the jumps in start(), so whatever start() needs from the old motion has to be
    // read before them.
    connect(m_progress, &OAnimatedValue::changed, this, [this] {
        if (m_progress->value() == m_progress->target()) {
            m_shift.clear();
            m_arriving.clear();
            m_ghosts.clear();
        }
    });
}

void NoteListMotion::start(const QList<Place> &before, const QList<Place> &after, int from, int to)
{
    // A change in the middle of a motion starts from where the rows are drawn now.
    QHash<QString, int> drawn;
    // A row laid out at 150 but drawn 20 higher starts the new motion from 130. Rows without a
    // shift read as 0 below.
    for (auto it = m_shift.cbegin(); it != m_shift.cend(); ++it)
        drawn.insert(it.key(), int(std::lround(offset(it.key()))));
    // Settled first: the values below are the new motion's.
    m_progress->jumpTo(1);
    m_progress->jumpTo(0);

    const QList<int> oldTops = topsOf(before);
    const QList<int> newTops = topsOf(after);
    QHash<QString, int> oldTop;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!before.at(i).key.isEmpty())
            oldTop.insert(before.at(i).key, oldTops.at(i) + drawn.value(before.at(i).key));
    }
    QHash<QString, bool> stays;
    for (qsizetype i = 0; i < after.size(); ++i) {
        const Place &place = after.at(i);
        if (place.key.isEmpty())
            continue;
        const auto was = oldTop.constFind(place.key);
        if (was == oldTop.cend()) {
            if (near(newTops.at(i), place.height, from, to))
                m_arriving.insert(place.key, true);
            continue;
        }
        // Noted even when the row does not move or is far away, or the ghost pass would take it
        // for a row that went.
        stays.insert(place.key, true);
        // A row going from top 0 to 50 gets -50: drawn at 0 when progress is 0, at 25 halfway and
        // at 50 in the end.
        const int shift = *was - newTops.at(i);
        // Either end counts, so rows that slide into or out of the view are included.
        if (shift != 0 && (near(newTops.at(i), place.height, from, to) || near(*was, place.height, from, to)))
            m_shift.insert(place.key, shift);
    }
    for (qsizetype i = 0; i < before.size(); ++i) {
        const Place &place = before.at(i);
        if (!place.key.isEmpty() && !stays.contains(place.key) && near(oldTops.at(i), place.height, from, to))
            m_ghosts.append({int(i), oldTops.at(i), place.height});
    }
    if (isMoving())
        m_progress->animateTo(1, OCurve::spring(0.5, 0.85));
    else
        m_progress->jumpTo(1);
}

bool NoteListMotion::isMoving() const
{
    return !m_shift.isEmpty() || !m_arriving.isEmpty() || !m_ghosts.isEmpty();
}

double NoteListMotion::progress() const
{
    return m_progress->value();
}

qreal NoteListMotion::offset(const QString &key) const
{
    const auto shift = m_shift.constFind(key);
    return shift == m_shift.cend() ? 0 : *shift * (1 - progress());
}

qreal NoteListMotion::opacity(const QString &key) const
{
    // A spring can run past its target, so the opacity is clamped; offset() is not, which lets
    // rows overshoot a little.
    return m_arriving.contains(key) ? std::clamp(progress(), 0.0, 1.0) : 1.0;
}

qreal NoteListMotion::ghostOpacity() const
{
    return std::clamp(1 - progress(), 0.0, 1.0);
}
