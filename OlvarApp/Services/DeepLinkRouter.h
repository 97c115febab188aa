#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// The one holder of the destination a link of the application's scheme asks for. Screens act on
// it and clear it; a new destination replaces one not yet consumed. Main thread only.
class DeepLinkRouter : public QObject
{
    Q_OBJECT

public:
    struct Destination
    {
        enum class Kind { Card, Idea, Home, Tasks, Boards, Saved, SavedNew, TasksNew, BoardsNew, BoardsOpenFirstCard };
        Kind kind = Kind::Home;
        QString id; // for Card and Idea only

        static Destination card(QString id) { return {Kind::Card, std::move(id)}; }
        static Destination idea(QString id) { return {Kind::Idea, std::move(id)}; }
        static Destination of(Kind kind) { return {kind, {}}; }
        friend bool operator==(const Destination &, const Destination &) = default;
    };

    static QString scheme() { return QStringLiteral("olvarplanner"); }

    explicit DeepLinkRouter(QObject *parent = nullptr);

    const std::optional<Destination> &pending() const { return m_pending; }
    // Stores the destination; observers hear of it only when it differs from the stored one.
    void setPending(std::optional<Destination> destination);

    // Links are read as written: the scheme must match exactly, so the raw text is what counts
    // (a QUrl has already lower-cased it, and so is not taken).
    void handle(const QString &urlText);

    // What a link of the scheme means; nothing for a link of another scheme.
    static std::optional<Destination> parse(const QString &urlText);

signals:
    void pendingChanged();

private:
    std::optional<Destination> m_pending;
};
