#pragma once

#include "OlvarCore/Script/ScriptComment.h"
#include "OlvarCore/Script/ScriptShare.h"
#include "OlvarCore/Script/ScriptShareEditor.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class OlvarSupabase;

// Reads and writes a card's script comments, its share link and the people who edited through the
// link. Posting a comment and changing the link go through the product's web API; the rest are
// rows of the backend, whose row rules decide who may do what. Keeps no state.
class ScriptCommentsRepository
{
public:
    // A web API answer outside 200 to 299: its status (0 when no HTTP answer came) and the text
    // under "error", when the body held one.
    class APIError : public std::exception
    {
    public:
        APIError(int status, std::optional<QString> message);
        int status() const { return m_status; }
        const std::optional<QString> &message() const { return m_message; }
        // The sentence shown to the user.
        QString errorDescription() const;
        const char *what() const noexcept override { return m_what.constData(); }

    private:
        int m_status;
        std::optional<QString> m_message;
        QByteArray m_what;
    };

    explicit ScriptCommentsRepository(std::shared_ptr<OlvarSupabase> supabase);

    // One JSON call to the web API, path relative to its base; answers the body of a 2xx answer.
    QCoro::Task<QByteArray> send(QString path, QByteArray method, std::optional<QString> workspaceID,
                                 std::optional<QJsonObject> body) const;

    QCoro::Task<QList<ScriptComment>> listComments(QString cardID) const;
    QCoro::Task<std::optional<ScriptShare>> fetchShare(QString cardID, QString columns) const;
    // With the edit-lock columns, or without them on a backend that lacks them.
    QCoro::Task<std::optional<ScriptShare>> fetchShare(QString cardID) const;
    QCoro::Task<QList<ScriptShareEditor>> listEditors(QString cardID) const;
    QCoro::Task<ScriptComment> insertComment(QString cardID, QString body, std::optional<QString> parentID) const;
    // None when the row rules let the change reach no row.
    QCoro::Task<std::optional<ScriptComment>> setResolved(QString id, bool resolved) const;
    // False when no row was deleted (gone already, or not the caller's to delete).
    QCoro::Task<bool> deleteComment(QString id) const;
    QCoro::Task<std::optional<ScriptShareEditor>> setEditorRemoved(QString id, bool removed) const;

    QCoro::Task<ScriptComment> postComment(QString cardID, QString body, std::optional<QString> parentID,
                                           std::optional<QString> workspaceID) const;
    QCoro::Task<ScriptShare> updateShare(QString cardID, QString access, std::optional<QString> workspaceID) const;
    QCoro::Task<void> stopSharing(QString cardID, std::optional<QString> workspaceID) const;

    // The user sentence for a failed post, resolve or delete.
    static QString commentErrorMessage(const std::exception &error);

private:
    std::shared_ptr<OlvarSupabase> m_supabase;
};
