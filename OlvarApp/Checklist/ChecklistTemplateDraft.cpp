/*
 * Holds a template's working copy beside the stored one and works out changes by comparing the
 * two. The name and rows take raw typing; tidying happens only when the draft is judged or read
 * for saving, through cleanedItems() and the name rule. A draft without a stored template counts
 * as new, which alters who may edit it and what counts as a change.
 */
#include "OlvarApp/Checklist/ChecklistTemplateDraft.h"

#include "OlvarCore/Rules/ChecklistRules.h"

#include <algorithm>

ChecklistTemplateDraft::ChecklistTemplateDraft(ChecklistPermissions permissions, std::optional<ChecklistTemplate> stored)
    : m_permissions(std::move(permissions))
    , m_stored(std::move(stored))
{
    if (!m_stored)
        return;
    name = m_stored->name;
    for (const ChecklistTemplateItem &item : std::as_const(m_stored->items))
        rows.append({QUuid::createUuid(), item});
}

bool ChecklistTemplateDraft::isEditable() const
{
    if (!m_stored)
        return m_permissions.canEdit;
    return ChecklistRules::canManage(*m_stored, m_permissions.userID, m_permissions.canEdit,
                                     m_permissions.canDeleteInApp);
}

QList<ChecklistTemplateItem> ChecklistTemplateDraft::cleanedItems() const
{
    QList<ChecklistTemplateItem> out;
    for (const Row &row : rows) {
        const QString title = ChecklistRules::normalizeTitle(row.item.title);
        if (!title.isEmpty())
            out.append(ChecklistTemplateItem(title, row.item.extra));
    }
    return out;
}

bool ChecklistTemplateDraft::hasChanges() const
{
    if (!isEditable())
        return false;
    const QString tidied = ChecklistRules::normalizeTemplateName(name);
    // A new draft has nothing to compare with, so a name or one titled row is enough; a blank row
    // alone is no change.
    if (!m_stored)
        return !tidied.isEmpty() || !cleanedItems().isEmpty();
    return tidied != m_stored->name || cleanedItems() != m_stored->items;
}

bool ChecklistTemplateDraft::canSave(bool storeWorking) const
{
    return isEditable() && hasChanges() && !ChecklistRules::normalizeTemplateName(name).isEmpty()
        && !cleanedItems().isEmpty() && !storeWorking;
}

std::optional<QString> ChecklistTemplateDraft::changedName() const
{
    const QString tidied = ChecklistRules::normalizeTemplateName(name);
    if (m_stored && tidied == m_stored->name)
        return std::nullopt;
    return tidied;
}

std::optional<QList<ChecklistTemplateItem>> ChecklistTemplateDraft::changedItems() const
{
    QList<ChecklistTemplateItem> cleaned = cleanedItems();
    // Lists compare in order, so swapping two different rows sends the whole list again.
    if (m_stored && cleaned == m_stored->items)
        return std::nullopt;
    return cleaned;
}

qsizetype ChecklistTemplateDraft::addLines(const QString &text)
{
    const qsizetype room = std::max<qsizetype>(0, ChecklistRules::templateMaxItems - rows.size());
    if (room == 0)
        return 0;
    // The parse is linear in the text; only the lines that fit become rows.
    const QList<ParsedChecklistLine> lines = ChecklistRules::parseLines(text);
    // With room for 3 and 5 parsed lines, min(3, 5) adds the first 3 and answers 3.
    const qsizetype taken = std::min(room, lines.size());
    for (qsizetype i = 0; i < taken; ++i)
        rows.append({QUuid::createUuid(), ChecklistTemplateItem(lines[i].title, {})});
    return taken;
}

bool ChecklistTemplateDraft::hasRoom() const
{
    return rows.size() < ChecklistRules::templateMaxItems;
}

void ChecklistTemplateDraft::removeRow(const QUuid &id)
{
    rows.removeIf([&id](const Row &row) { return row.id == id; });
}

void ChecklistTemplateDraft::moveRow(qsizetype from, qsizetype to)
{
    if (!isEditable() || from < 0 || from >= rows.size())
        return;
    // The check on `from` also turns away an empty list, for which the clamp's upper bound would
    // be -1. With 4 rows, a target of -1 becomes 0 and 4 becomes 3, so a step past either end
    // leaves the row in place.
    rows.move(from, std::clamp<qsizetype>(to, 0, rows.size() - 1));
}
