#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The group's shared defaults suite: byte values under text keys in one file inside the group
// folder, which every program of the group opens by the suite's name. Nothing is cached, so each
// read sees what any program wrote last; a write replaces the file whole and atomically, and
// writers of different keys never lose each other's values.
class SharedDefaults
{
public:
    // The suite in the group folder; nothing when the folder cannot be made.
    static std::optional<SharedDefaults> open(const QString &suite);

    // Nothing when the key is missing or holds no byte value.
    std::optional<QByteArray> data(const QString &key) const;
    bool setData(const QString &key, const QByteArray &value) const;
    bool remove(const QString &key) const;

    QString filePath() const { return m_filePath; }

private:
    explicit SharedDefaults(QString filePath)
        : m_filePath(std::move(filePath))
    { }

    QString m_filePath;
};
