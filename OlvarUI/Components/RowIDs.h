#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Numbers for the text keys of a list's rows, each kept by its key from one list to the next: a
// key that stays keeps its number, a new key gets one never given before. A long list then finds
// its rows again by number, without hashing their keys at every change.
class RowIDs
{
public:
    QList<qint64> idsOf(const QStringList &keys);
    // The number the key got in the last list, or -1.
    qint64 idOf(const QString &key) const { return m_idOf.value(key, -1); }

private:
    QHash<QString, qint64> m_idOf;
    qint64 m_next = 0;
};
