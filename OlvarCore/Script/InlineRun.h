#pragma once

#include "OlvarCore/Script/InlineMarks.h"

#include <QString>

#include <optional>

// A stretch of script text with one formatting, or a mention of a person or item.
struct InlineRun
{
    QString text;
    InlineMarks marks;
    std::optional<QString> linkURL; // as written; never validated or normalised
    std::optional<QString> mentionID;
    std::optional<QString> mentionValue;
    std::optional<QString> style; // inline CSS of the enclosing span, verbatim

    InlineRun(QString text, InlineMarks marks, std::optional<QString> linkURL, std::optional<QString> mentionID,
              std::optional<QString> mentionValue, std::optional<QString> style);

    // A run of text with marks and nothing else (the field named text takes the obvious name).
    static InlineRun withText(QString text, InlineMarks marks = {});

    // A mention stands for itself as a whole; its own text is not shown.
    bool isMention() const { return mentionID.has_value() || mentionValue.has_value(); }

    static InlineRun fromJson(const Json::ObjectReader &object);
    void toJson(Json::ObjectWriter &object) const;

    friend bool operator==(const InlineRun &, const InlineRun &) = default;
};

size_t qHash(const InlineRun &run, size_t seed = 0);
