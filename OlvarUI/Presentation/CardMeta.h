#pragma once

#include "OlvarCore/Model/CardStatus.h"
#include "OlvarCore/Model/CoreEnums.h"
#include "OlvarCore/Model/PlannerTag.h"
#include "OlvarUI/Theme/Appearance.h"

#include <QColor>
#include <QString>

// How the core's card enumerations are presented: label, symbol name and colour. Pure lookups,
// usable from any thread.
namespace CardMeta {

QString label(ContentPlatform platform);
QString symbol(ContentPlatform platform);

QString label(CardPriority priority);
QString symbol(CardPriority priority);
ODynamicColor color(CardPriority priority);

// Six keys have fixed presentations (compared exactly, case included); every other key is a
// custom stage, labelled by title-casing and drawn with "flag" in stone.
QString label(const CardStatus &status);
QString symbol(const CardStatus &status);
QColor dotColor(const CardStatus &status);
// "qa_review" → "Qa Review": words split at "_", first character upper-cased, nothing lowered.
QString titleCased(const QString &raw);

// A task priority's tint.
ODynamicColor color(TodoPriority priority);
// The ring of an unticked task box: tertiary ink for no priority, the priority's tint otherwise.
ODynamicColor ringColor(TodoPriority priority);

// A catalogue tag's colour: its colour key, else secondary ink.
QColor displayColor(const PlannerTag &tag, Appearance appearance);

} // namespace CardMeta
