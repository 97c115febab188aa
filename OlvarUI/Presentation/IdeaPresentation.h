#pragma once

#include "OlvarCore/Model/PlannerIdea.h"

#include <QString>
#include <QUrl>

#include <optional>

// How a saved idea is presented on its cards: the cover address, the text shown in place of a
// cover, the title line and the voice-note label. Pure lookups.
namespace IdeaPresentation {

// The thumbnail when the idea has one, else the image; a thumbnail text that does not parse as
// an address gives nothing (the image is then not tried).
std::optional<QUrl> coverUrl(const PlannerIdea &idea);
// The clean title, else the note trimmed of blanks and line breaks, else the host of the source
// without "www."; empty when none of them has text.
QString previewText(const PlannerIdea &idea);
// The clean title, or "Untitled idea".
QString titleText(const PlannerIdea &idea);
// "42s", "Voice note" when the length is unknown, empty without a voice note.
QString voiceText(const PlannerIdea &idea);

} // namespace IdeaPresentation
