#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class OAnimatedValue;
class QWidget;

// The notes list's spring when notes are added, removed or moved: the rows that stay slide from
// where they were to where they are, new rows fade in, and rows that went fade out where they
// were. Only the rows near the view take part; the list draws them at the places this gives.
class NoteListMotion : public QObject
{
    Q_OBJECT

public:
    // One entry of the list as the motion sees it: a key that follows it (a note's id, a
    // header's word) and its height.
    struct Place
    {
        QString key;
        int height = 0;
    };
    // A row that went, drawn where it was while it fades.
    struct Ghost
    {
        int index = 0; // in the entries before the change
        int top = 0; // in the list's content
        int height = 0;
    };

    explicit NoteListMotion(QWidget *viewport);

    // Starts from the entries as they were to those shown now. `from` and `to` bound the part of
    // the content near the view, in content coordinates.
    void start(const QList<Place> &before, const QList<Place> &after, int from, int to);
    bool isMoving() const;
    // How far above or below its place the entry with that key is drawn now.
    qreal offset(const QString &key) const;
    qreal opacity(const QString &key) const;
    const QList<Ghost> &ghosts() const { return m_ghosts; }
    qreal ghostOpacity() const;

private:
    double progress() const;

    OAnimatedValue *m_progress;
    QHash<QString, int> m_shift; // old top minus new top
    QHash<QString, bool> m_arriving;
    QList<Ghost> m_ghosts;
};
