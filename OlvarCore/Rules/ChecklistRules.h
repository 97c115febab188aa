#pragma once

#include "OlvarCore/Model/ChecklistItem.h"
#include "OlvarCore/Model/ChecklistTemplate.h"

#include <QList>
#include <QString>

#include <optional>

// One line read from pasted text.
struct ParsedChecklistLine
{
    QString title; // normalised, never empty when made by the parser
    bool done = false;

    ParsedChecklistLine() = default;
    ParsedChecklistLine(QString title, bool done)
        : title(std::move(title))
        , done(done)
    { }

    friend bool operator==(const ParsedChecklistLine &, const ParsedChecklistLine &) = default;
};

struct ChecklistProgress
{
    qint64 done = 0;
    qint64 total = 0;
    qint64 percent = 0; // whole percent, truncated
    bool complete = false;

    double fraction() const { return total == 0 ? 0.0 : double(done) / double(total); }

    friend bool operator==(const ChecklistProgress &, const ChecklistProgress &) = default;
};

// What applying a template to a card would do.
struct ChecklistApplyPreview
{
    QList<QString> added;
    qint64 skipped = 0; // already on the card, or repeated within the template
    qint64 overCap = 0; // left out because the card would be full

    QString label(qint64 templateCount) const;

    friend bool operator==(const ChecklistApplyPreview &, const ChecklistApplyPreview &) = default;
};

size_t qHash(const ParsedChecklistLine &line, size_t seed = 0);
size_t qHash(const ChecklistProgress &progress, size_t seed = 0);
size_t qHash(const ChecklistApplyPreview &preview, size_t seed = 0);

namespace ChecklistRules {

constexpr qint64 maxItems = 100;
constexpr qint64 itemMaxLength = 500; // scalars
constexpr qint64 templateNameMaxLength = 80; // scalars
constexpr qint64 templateMaxItems = 100;
constexpr qint64 maxTemplates = 100;

// White space runs become one space, ends are trimmed, and the text is cut to maxLength scalars.
QString normalize(const QString &text, qint64 maxLength);
QString normalizeTitle(const QString &text);
QString normalizeTemplateName(const QString &text);

// Pasted lists: bullets, numbering and check boxes in front of a line are read and removed.
QList<ParsedChecklistLine> parseLines(const QString &text);

QList<ChecklistItem> sorted(QList<ChecklistItem> items);
qint64 nextPosition(const QList<ChecklistItem> &items);
ChecklistProgress progress(qint64 done, qint64 total);

QList<ChecklistTemplateItem> templateItems(const QList<ChecklistItem> &items);
ChecklistApplyPreview previewApply(const ChecklistTemplate &checklistTemplate, const QList<ChecklistItem> &existing);

// Templates used most recently first, then the never-used ones by name.
QList<ChecklistTemplate> sortedForPicking(QList<ChecklistTemplate> templates);
QList<ChecklistTemplate> sortedByName(QList<ChecklistTemplate> templates);

bool canManage(const ChecklistTemplate &checklistTemplate, const std::optional<QString> &userID, bool canEdit,
               bool canDeleteInApp);

QString errorMessage(const std::optional<QString> &code, const std::optional<QString> &hint,
                     const std::optional<QString> &message, const QString &fallback);

} // namespace ChecklistRules
