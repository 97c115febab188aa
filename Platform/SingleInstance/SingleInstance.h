#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// Keeps one instance of the application per user. The first launch listens on a socket in the
// user's runtime folder; a later launch hands its links to it and exits. The socket is reachable by
// its owner only, and every peer's user id is checked before a byte of it is read.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The name is the socket's file name; the folder is the user's runtime folder unless given.
    explicit SingleInstance(QString name, QString folder = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the primary instance and listens, or, when another instance of this user runs, hands
    // it the links and answers false.
    bool claim(const QStringList &linksForPrimary);
    QString socketPath() const { return m_path; }

    // The longest message a peer may send.
    static constexpr qsizetype maxMessageBytes = 64 * 1024;

signals:
    // A link that a later launch of this user handed over.
    void linkReceived(const QString &link);

private:
    void acceptPending();

    QString m_path;
    QLocalServer *m_server = nullptr;
};
