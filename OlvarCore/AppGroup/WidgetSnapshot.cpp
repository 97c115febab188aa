/*
 * Passes a summary of the day's tasks and board counts between programs as one JSON file in the
 * group folder. Saving builds the JSON and replaces the file whole; loading limits the size,
 * parses strictly and gives either a complete snapshot or nothing. Both sides find the folder
 * through sharedContainerURL(), which also creates it. The field names are written out separately
 * for writing and reading, so a renamed field has to change on both sides.
 */
#include "OlvarCore/AppGroup/WidgetSnapshot.h"

#include "OlvarCore/AppGroup/PrivateFile.h"
#include "OlvarCore/AppGroup/SharedAppGroup.h"

#include "OlvarCore/Json/JsonCodec.h"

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
    // Left out entirely when unset, which fromJson reads back as no title; it is the one field
    // that may be absent.
    if (boardTitle)
        root.insert(QStringLiteral("boardTitle"), *boardTitle);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

WidgetSnapshot::Todo WidgetSnapshot::Todo::fromJson(const Json::ObjectReader &r)
{
    // The values are matched to the members by position, so this order has to follow the struct's.
    return {r.required<QString>("id"), r.required<QString>("title"), r.required<bool>("isCompleted"),
            r.required<int>("priority")};
}

void WidgetSnapshot::Todo::toJson(Json::ObjectWriter &w) const
{
    w.write("id", id);
    w.write("title", title);
    w.write("isCompleted", isCompleted);
    w.write("priority", priority);
}

WidgetSnapshot::StatusCount WidgetSnapshot::StatusCount::fromJson(const Json::ObjectReader &r)
{
    return {r.required<QString>("status"), r.required<QString>("label"), r.required<int>("count")};
}

void WidgetSnapshot::StatusCount::toJson(Json::ObjectWriter &w) const
{
    w.write("status", status);
    w.write("label", label);
    w.write("count", count);
}

std::optional<WidgetSnapshot> WidgetSnapshot::fromJson(const QByteArray &json)
{
    // Any program of the user can write the file: a missing or mistyped field makes the whole file
    // unreadable rather than a day of zeros and empty titles.
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // Broken JSON parses to a null document, so this one test turns away syntax errors as well as
    // a top-level array.
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const Json::Path path;
    const Json::ObjectReader root(object, path);
    try {
        WidgetSnapshot s;
        // One bad row is enough to reject the snapshot, since an error raised while reading a list
        // element ends up in the same catch.
        s.todayTodos = root.required<QList<Todo>>("todayTodos");
        s.openCount = root.required<int>("openCount");
        s.doneCount = root.required<int>("doneCount");
        s.overdueCount = root.required<int>("overdueCount");
        s.boardTitle = root.optional<QString>("boardTitle");
        s.boardCounts = root.required<QList<StatusCount>>("boardCounts");
        s.updatedAt = root.required<double>("updatedAt");
        s.userID = root.required<QString>("userID");
        s.todayKey = root.required<QString>("todayKey");
        return s;
    } catch (const Json::DecodeError &) {
        return std::nullopt;
    }
}

// Known statuses get a fixed label; others are shown in lower case with each word capitalised. The
// match is exact, so "idea" gives "Ideas", but "Idea" misses the table and comes back as "Idea".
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
    // Words are split only at spaces, tabs and line breaks: "in_review" is one word.
    QString label = status.toLower();
    // Starts true so that the first letter is raised too. "NEEDS review" becomes "needs review",
    // then n and the r after the space are raised: "Needs Review". An empty status stays empty.
    bool wordStart = true;
    for (QChar &c : label) {
        const bool separator = c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
            || c == QLatin1Char('\r');
        if (wordStart && !separator)
            c = c.toUpper();
        wordStart = separator;
    }
    return label;
}

// Returns a plain folder path, not a URL. The folder is created when missing, so even load() and
// clear() can bring it into being.
std::optional<QString> sharedContainerURL()
{
    const QString directory = SharedAppGroup::directory();
    if (directory.isEmpty() || !SharedAppGroup::ensureDirectory(directory))
        return std::nullopt;
    return directory;
}

namespace WidgetSnapshotStore {

// The returned text is the outcome: 512 bytes written give "ok(512b)", and a failed write gives
// "write-failed:" followed by the reason. No lock is taken, since nothing from the previous file
// is carried over.
QString save(const WidgetSnapshot &snapshot)
{
    const std::optional<QString> container = sharedContainerURL();
    if (!container)
        return QStringLiteral("no-container");
    const QByteArray bytes = snapshot.toJson();
    if (bytes.isEmpty())
        return QStringLiteral("encode-failed");
    QString error;
    if (!PrivateFile::write(*container + QLatin1Char('/') + QLatin1String(fileName), bytes, &error))
        return QStringLiteral("write-failed:") + error;
    return QStringLiteral("ok(%1b)").arg(bytes.size());
}

std::optional<WidgetSnapshot> load()
{
    const std::optional<QString> container = sharedContainerURL();
    if (!container)
        return std::nullopt;
    QFile file(*container + QLatin1Char('/') + QLatin1String(fileName));
    // The size is tested before reading, so an oversized file is refused without loading its
    // content.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes)
        return std::nullopt;
    // read() with a bound also holds for a file that grows after size() was asked.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    // The read asked for one byte more than allowed, so an overlong file shows itself here, while
    // one of exactly maxFileBytes still passes.
    if (bytes.size() > maxFileBytes)
        return std::nullopt;
    return WidgetSnapshot::fromJson(bytes);
}

// Afterwards load() finds no file and gives nothing, the same as before the first save.
void clear()
{
    if (const std::optional<QString> container = sharedContainerURL())
        QFile::remove(*container + QLatin1Char('/') + QLatin1String(fileName));
}

} // namespace WidgetSnapshotStore
