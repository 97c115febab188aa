/*
 * Names the inspector's sections and decides whether each already holds something for a card.
 * isFilled() looks at the card itself for most sections and at the caller's counts and flag for
 * voice notes, sponsorship and performance. Plain texts go through isPresent(), rich texts through
 * hasVisibleContent().
 */
#include "OlvarCore/Model/CardSection.h"

#include "OlvarCore/Html/HTMLText.h"
#include "OlvarCore/Text/IcuRegex.h"
#include "OlvarCore/Text/UnicodeText.h"

namespace {

// Text made of blanks alone counts as missing, just like an absent value.
bool isPresent(const std::optional<QString> &text)
{
    return text && !UnicodeText::isBlank(*text);
}

// Script HTML counts as content when it shows text, or an image without any text.
bool hasVisibleContent(const QString &html)
{
    if (!UnicodeText::isBlank(HTMLText::plainText(html)))
        return true;
    // Reached only when the plain text is blank. The \b ends the tag name, so "<IMG src" matches
    // but "<image" does not. Being static, the pattern is compiled once.
    static const IcuRegex image(QStringLiteral("<(img|figure)\\b"), IcuRegex::CaseInsensitive);
    return image.search(html);
}

} // namespace

QString title(CardSection section)
{
    switch (section) {
    case CardSection::DueDate:
        return QStringLiteral("Due date");
    case CardSection::Priority:
        return QStringLiteral("Priority");
    case CardSection::Types:
        return QStringLiteral("Types");
    case CardSection::Tags:
        return QStringLiteral("Tags");
    case CardSection::Checklist:
        return QStringLiteral("Checklist");
    case CardSection::Sponsorship:
        return QStringLiteral("Sponsorship");
    case CardSection::Script:
        return QStringLiteral("Script");
    case CardSection::ShootNotes:
        return QStringLiteral("Shoot notes");
    case CardSection::VoiceNotes:
        return QStringLiteral("Voice notes");
    case CardSection::Caption:
        return QStringLiteral("Caption");
    case CardSection::Hashtags:
        return QStringLiteral("Hashtags");
    case CardSection::Performance:
        return QStringLiteral("Performance");
    case CardSection::References:
        return QStringLiteral("References");
    }
    // Every enumerator returns above; this serves only a value cast from outside the enum.
    return {};
}

bool isFilled(CardSection section, const PlannerCard &card, qint64 voiceNoteCount, bool hasDeal, qint64 livePostCount)
{
    switch (section) {
    case CardSection::DueDate:
        return isPresent(card.dueDate);
    case CardSection::Priority:
        // Normal is the unset state, so Low counts as filled just as High and Urgent do.
        return card.priority != CardPriority::Normal;
    case CardSection::Types:
        // Types are kept in the card's `tags`, while the Tags section below reads `savedTagIds`;
        // swapping the two would compile unnoticed.
        return !card.tags.isEmpty();
    case CardSection::Tags:
        return !card.savedTagIds.isEmpty();
    case CardSection::Checklist:
        return card.checklistTotal > 0;
    case CardSection::Sponsorship:
        return hasDeal;
    case CardSection::Script:
        return hasVisibleContent(card.script);
    case CardSection::ShootNotes:
        return hasVisibleContent(card.shootNotes);
    case CardSection::VoiceNotes:
        return voiceNoteCount > 0;
    case CardSection::Caption:
        return isPresent(card.caption);
    case CardSection::Hashtags:
        return isPresent(card.hashtags);
    case CardSection::Performance:
        return livePostCount > 0;
    case CardSection::References:
        return !card.referenceLinks.isEmpty();
    }
    return false;
}
