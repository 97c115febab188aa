#pragma once

#include "OlvarCore/Model/CoreEnums.h"
#include "OlvarCore/Model/PlannerIdea.h"
#include "OlvarCore/Model/PlannerTag.h"
#include "OlvarData/Ideas/IdeaChange.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The rules of editing one idea in the inspector and of the new-idea sheet: the edit copies, the
// change test, the link and cover, the tag summary, the picked tags. Pure.
namespace IdeaEditRules {

// The copies the inspector edits, seeded once from the idea, the tags in normal form.
struct IdeaEdits
{
    QString title;
    QString note;
    std::optional<ContentPlatform> platform;
    QList<QString> tagIDs;

    static IdeaEdits seeded(const PlannerIdea &idea);
    // Compared exactly with the idea as stored: untrimmed texts, tag ids element by element, so
    // tags stored out of normal form count as a change at once.
    bool differsFrom(const PlannerIdea &idea) const;
    // The fields edited since the editor opened on `opened`, and only those: what a save sends.
    IdeaChange changesFrom(const PlannerIdea &opened) const;
};

// The idea's source when its raw text names http or https (any case); nothing otherwise.
std::optional<QUrl> linkURL(const PlannerIdea &idea);
// The link row's text: the host as written in the address, else the stored text.
QString linkLabel(const PlannerIdea &idea);
// The words on the cover's chip, after the stored platform.
QString coverChipText(const std::optional<ContentPlatform> &platform);

// The tags shown on the summary: the first three that the catalogue holds, and how many more it
// holds; ids missing from the catalogue are neither shown nor counted.
struct TagSummary
{
    QList<PlannerTag> shown;
    qsizetype more = 0;
    friend bool operator==(const TagSummary &, const TagSummary &) = default;
};
QList<PlannerTag> resolvedTags(const QList<QString> &ids, const QList<PlannerTag> &catalogue);
TagSummary tagSummary(const QList<QString> &ids, const QList<PlannerTag> &catalogue);

// "m:ss" of a running take, the seconds rounded half away from zero.
QString runningTime(double elapsedSeconds);

// The new-idea sheet saves once the trimmed title has text and no save runs.
bool canSave(const QString &title, bool saving);
// The sheet's tag pick: in pick order, at most twelve; a picked tag is dropped.
QList<QString> toggledPick(const QList<QString> &picked, const QString &id);
// A tag created inline joins the pick while fewer than twelve are picked.
QList<QString> withCreated(const QList<QString> &picked, const QString &id);

} // namespace IdeaEditRules
