/*
 * Picks what an idea card shows by trying the idea's fields in a fixed order and taking the first
 * usable one. Cover and source texts both pass through one strict address check before use.
 */
#include "OlvarUI/Presentation/IdeaPresentation.h"

#include "OlvarCore/Rules/DisplayTitle.h"
#include "OlvarCore/Text/UnicodeText.h"

namespace IdeaPresentation {

namespace {

std::optional<QUrl> address(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // A scheme is required because "example.com/a.png" parses as a valid relative address, yet
    // names no host to load from.
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QUrl> coverUrl(const PlannerIdea &idea)
{
    if (idea.thumbnailUrl)
        return address(idea.thumbnailUrl);
    return address(idea.imageUrl);
}

QString previewText(const PlannerIdea &idea)
{
    const QString title = DisplayTitle::clean(idea.title);
    if (!title.isEmpty())
        return title;
    const QString note = UnicodeText::trimmed(idea.note);
    if (!note.isEmpty())
        return note;
    if (const auto source = address(idea.sourceUrl))
        return source->host().remove(QStringLiteral("www."));
    return {};
}

QString titleText(const PlannerIdea &idea)
{
    const QString title = DisplayTitle::clean(idea.title);
    return title.isEmpty() ? QStringLiteral("Untitled idea") : title;
}

QString voiceText(const PlannerIdea &idea)
{
    if (!idea.voiceUrl)
        return {};
    if (!idea.voiceDurationSeconds)
        return QStringLiteral("Voice note");
    // The length is printed in plain seconds however long it is, so 90 gives "90s".
    return QStringLiteral("%1s").arg(*idea.voiceDurationSeconds);
}

} // namespace IdeaPresentation
