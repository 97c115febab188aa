/*
 * Toggles a task in the saved snapshot first and on the backend second. perform loads the
 * snapshot, flips the task, saves it and asks for a reload before it waits for patchCompletion, so
 * the widget changes without waiting for the network. If the backend does not confirm, the
 * snapshot is loaded again and undo reverts just this task. The flip must be saved before the
 * request, because the later undo works on the file.
 */
#include "OlvarWidgets/ToggleTodoIntent.h"

#include "OlvarCore/AppGroup/WidgetAuthStore.h"

#include <QCoro/QCoroNetworkReply>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

std::optional<bool> ToggleTodoIntent::flip(WidgetSnapshot &snapshot, const QString &todoID)
{
    for (WidgetSnapshot::Todo &todo : snapshot.todayTodos) {
        if (todo.id != todoID)
            continue;
        const bool previous = todo.isCompleted;
        todo.isCompleted = !previous;
        // Delta is the change in open tasks, and the done count moves the other way. Ticking an
        // open task takes 3 open and 2 done to 2 and 3; unticking a completed one takes them to 4
        // and 1.
        const int delta = previous ? 1 : -1;
        snapshot.openCount = qMax(0, snapshot.openCount + delta);
        snapshot.doneCount = qMax(0, snapshot.doneCount - delta);
        return previous;
    }
    return std::nullopt;
}

bool ToggleTodoIntent::undo(WidgetSnapshot &snapshot, const QString &todoID, bool previous)
{
    for (WidgetSnapshot::Todo &todo : snapshot.todayTodos) {
        if (todo.id != todoID)
            continue;
        // The file may already show the earlier state after being rewritten. Its counters are then
        // left alone, since moving them would count the change twice.
        if (todo.isCompleted == previous)
            return false;
        todo.isCompleted = previous;
        const int delta = previous ? -1 : 1;
        snapshot.openCount = qMax(0, snapshot.openCount + delta);
        snapshot.doneCount = qMax(0, snapshot.doneCount - delta);
        return true;
    }
    return false;
}

bool ToggleTodoIntent::isCanonicalUuid(const QString &id)
{
    // \A and \z tie the match to the whole string; a plain $ would also accept a trailing newline.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    return pattern.match(id).hasMatch();
}

QString ToggleTodoIntent::completedAtText(const QDateTime &moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

// The strings are taken by value because the coroutine suspends and a caller's temporaries could
// be gone when it resumes. The network manager is only referenced, so it must outlive the first
// suspension.
QCoro::Task<bool> ToggleTodoIntent::patchCompletion(QNetworkAccessManager &network, QString todoID,
                                                    std::optional<QString> completedAt)
{
    // Checked before the id becomes part of an address: temporary ids of tasks the application
    // has not created on the backend yet ("temp-…") stop here too.
    if (!isCanonicalUuid(todoID))
        co_return false;
    const std::optional<SharedAuth> auth = co_await WidgetAuthStore::load();
    if (!auth)
        co_return false;
    // The checked id holds nothing but hex digits and hyphens, so it can join the query without
    // escaping.
    const QUrl url(auth->supabaseURL + QStringLiteral("/rest/v1/planner_todos?id=eq.") + todoID, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        co_return false;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // Redirects are not followed, so the key and token are not resent to another address, and a
    // 3xx answer fails the status check below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("apikey", auth->anonKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + auth->accessToken.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The row comes back: an update that reached no row (a task gone, or not the user's) is
    // answered 2xx all the same, with nothing in it.
    request.setRawHeader("Prefer", "return=representation");
    // An explicit JSON null clears the completion time when a task is reopened.
    const QJsonObject body{{QStringLiteral("completed_at"),
                            completedAt ? QJsonValue(*completedAt) : QJsonValue(QJsonValue::Null)}};
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // The reply is a child of the manager and can be deleted with it during the wait; the QPointer
    // turns null in that case.
    QPointer<QNetworkReply> reply = network.sendCustomRequest(request, "PATCH", bytes);
    co_await qCoro(reply.data()).waitForFinished();
    if (!reply)
        co_return false;
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status code means no HTTP answer arrived, as with a failed connection.
    if (!status.isValid())
        co_return false;
    if (status.toInt() < 200 || status.toInt() > 299)
        co_return false;
    // A body that is not a JSON array becomes an empty array and so counts as unconfirmed. Ids are
    // compared without case because the same UUID may come back in other letter case.
    const QJsonArray rows = QJsonDocument::fromJson(reply->readAll()).array();
    co_return std::any_of(rows.cbegin(), rows.cend(), [&todoID](const QJsonValue &row) {
        return row.toObject().value(QLatin1StringView("id")).toString().compare(todoID, Qt::CaseInsensitive) == 0;
    });
}

QCoro::Task<void> ToggleTodoIntent::perform(QNetworkAccessManager &network,
                                            std::function<void()> reloadTimelines) const
{
    // The intent may be a temporary: keep the id in the coroutine's own frame.
    const QString id = todoID;
    std::optional<WidgetSnapshot> snapshot = WidgetSnapshotStore::load();
    if (!snapshot)
        co_return;
    const std::optional<bool> previous = flip(*snapshot, id);
    if (!previous)
        co_return;
    WidgetSnapshotStore::save(*snapshot);
    if (reloadTimelines)
        reloadTimelines();
    // A task that was completed is being reopened and sends no time; one that was open sends the
    // current moment.
    const std::optional<QString> completedAt =
        *previous ? std::nullopt : std::optional(completedAtText(QDateTime::currentDateTimeUtc()));
    const bool confirmed = co_await patchCompletion(network, id, completedAt);
    if (!confirmed) {
        // The application may have rewritten the file meanwhile: undo against what is there now.
        std::optional<WidgetSnapshot> current = WidgetSnapshotStore::load();
        // The file is written only if undo changed something, so a snapshot that no longer needs
        // reverting stays untouched.
        if (current && undo(*current, id, *previous))
            WidgetSnapshotStore::save(*current);
    }
    if (reloadTimelines)
        reloadTimelines();
}
