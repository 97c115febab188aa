/*
 * Constructs runs, converts them to and from JSON and hashes them. Both factories go through the
 * one constructor that takes all six fields, so each has to say explicitly what is absent.
 */
#include "OlvarCore/Script/InlineRun.h"

#include "OlvarCore/Model/RecordHash.h"

InlineRun::InlineRun(QString text, InlineMarks marks, std::optional<QString> linkURL, std::optional<QString> mentionID,
                     std::optional<QString> mentionValue, std::optional<QString> style)
    : text(std::move(text))
    , marks(marks)
    , linkURL(std::move(linkURL))
    , mentionID(std::move(mentionID))
    , mentionValue(std::move(mentionValue))
    , style(std::move(style))
{ }

InlineRun InlineRun::withText(QString text, InlineMarks marks)
{
    // With both mention fields absent, isMention() is false for such a run.
    return InlineRun(std::move(text), marks, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

InlineRun InlineRun::fromJson(const Json::ObjectReader &object)
{
    // Text and marks must be present in the object; the other four may be missing.
    return InlineRun(object.required<QString>("text"), object.required<InlineMarks>("marks"),
                     object.optional<QString>("linkURL"), object.optional<QString>("mentionID"),
                     object.optional<QString>("mentionValue"), object.optional<QString>("style"));
}

void InlineRun::toJson(Json::ObjectWriter &object) const
{
    // The keys must stay the same as those fromJson() reads. Marks are written even when zero,
    // because reading requires them.
    object.write("text", text);
    object.write("marks", marks);
    object.writeIfPresent("linkURL", linkURL);
    object.writeIfPresent("mentionID", mentionID);
    object.writeIfPresent("mentionValue", mentionValue);
    object.writeIfPresent("style", style);
}

size_t qHash(const InlineRun &run, size_t seed)
{
    // Covers the same six fields as the defaulted equality.
    return RecordHash::fields(seed, run.text, run.marks, run.linkURL, run.mentionID,
                      run.mentionValue, run.style);
}
