#include "OlvarCore/AppGroup/WidgetSnapshot.h"

#include "OlvarCore/AppGroup/PrivateFile.h"
#include "OlvarCore/AppGroup/SharedAppGroup.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray WidgetSnapshot::toJson() const
{
    QJsonArray todos;
    for (const Todo &t : todayTodos)
        todos.append(QJsonObject{{QStringLiteral("id"), t.id},
                                 {QStringLiteral("title"), t.title},
                                 {QStringLiteral("isCompleted"), t.isCompleted},
                                 {QStringLiteral("priority"), t.priority}});
    QJsonArray counts;
    for (const StatusCount &c : boardCounts)
        counts.append(QJsonObject{{QStringLiteral("status"), c.status},
                                  {QStringLiteral("label"), c.label},
                                  {QStringLiteral("count"), c.count}});
    QJsonObject root{{QStringLiteral("todayTodos"), todos},    {QStringLiteral("openCount"), openCount},
                     {QStringLiteral("doneCount"), doneCount}, {QStringLiteral("overdueCount"), overdueCount},
                     {QStringLiteral("boardCounts"), counts},  {QStringLiteral("updatedAt"), updatedAt},
                     {QStringLiteral("userID"), userID},       {QStringLiteral("todayKey"), todayKey}};
    if (boardTitle)
        root.insert(QStringLiteral("boardTitle"), *boardTitle);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<WidgetSnapshot> WidgetSnapshot::fromJson(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    WidgetSnapshot s;
    for (const QJsonValue &v : root.value(QStringLiteral("todayTodos")).toArray()) {
        const QJsonObject o = v.toObject();
        s.todayTodos.append({o.value(QStringLiteral("id")).toString(), o.value(QStringLiteral("title")).toString(),
                             o.value(QStringLiteral("isCompleted")).toBool(),
                             o.value(QStringLiteral("priority")).toInt()});
    }
    for (const QJsonValue &v : root.value(QStringLiteral("boardCounts")).toArray()) {
        const QJsonObject o = v.toObject();
        s.boardCounts.append({o.value(QStringLiteral("status")).toString(), o.value(QStringLiteral("label")).toString(),
                              o.value(QStringLiteral("count")).toInt()});
    }
    s.openCount = root.value(QStringLiteral("openCount")).toInt();
    s.doneCount = root.value(QStringLiteral("doneCount")).toInt();
    s.overdueCount = root.value(QStringLiteral("overdueCount")).toInt();
    if (root.value(QStringLiteral("boardTitle")).isString())
        s.boardTitle = root.value(QStringLiteral("boardTitle")).toString();
    s.updatedAt = root.value(QStringLiteral("updatedAt")).toDouble();
    s.userID = root.value(QStringLiteral("userID")).toString();
    s.todayKey = root.value(QStringLiteral("todayKey")).toString();
    return s;
}

QString widgetStatusLabel(const QString &status)
{
    static const QList<std::pair<QString, QString>> labels = {
        {QStringLiteral("idea"), QStringLiteral("Ideas")},
        {QStringLiteral("scripting"), QStringLiteral("Scripting")},
        {QStringLiteral("script_done"), QStringLiteral("Scripted")},
        {QStringLiteral("in_production"), QStringLiteral("Filming")},
        {QStringLiteral("in_editing"), QStringLiteral("Editing")},
        {QStringLiteral("archived"), QStringLiteral("Published")},
    };
    for (const auto &[key, label] : labels)
        if (key == status)
            return label;
    if (status.isEmpty())
        return status;
    return status.left(1).toUpper() + status.mid(1);
}

namespace WidgetSnapshotStore {
namespace {
QString path()
{
    return SharedAppGroup::directory() + QLatin1Char('/') + QLatin1String(fileName);
}
} // namespace

QString save(const WidgetSnapshot &snapshot)
{
    if (!SharedAppGroup::ensureDirectory(SharedAppGroup::directory()))
        return QStringLiteral("no-container");
    const QByteArray bytes = snapshot.toJson();
    if (bytes.isEmpty())
        return QStringLiteral("encode-failed");
    if (!PrivateFile::write(path(), bytes))
        return QStringLiteral("write-failed:") + QStringLiteral("could not replace ") + QLatin1String(fileName);
    return QStringLiteral("ok(%1b)").arg(bytes.size());
}

std::optional<WidgetSnapshot> load()
{
    const std::optional<QByteArray> bytes = PrivateFile::read(path());
    return bytes ? WidgetSnapshot::fromJson(*bytes) : std::nullopt;
}

void clear()
{
    QFile::remove(path());
}

} // namespace WidgetSnapshotStore
