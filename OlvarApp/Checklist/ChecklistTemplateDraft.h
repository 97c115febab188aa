#pragma once

#include "OlvarApp/Checklist/ChecklistPermissions.h"
#include "OlvarCore/Model/ChecklistTemplate.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The edits of one template before they are saved: its name and rows, each row with an identity
// of its own so that equal titles stay apart, and what saving would send.
class ChecklistTemplateDraft
{
public:
    struct Row
    {
        QUuid id;
        ChecklistTemplateItem item;

        friend bool operator==(const Row &, const Row &) = default;
    };

    ChecklistTemplateDraft(ChecklistPermissions permissions, std::optional<ChecklistTemplate> stored);

    const std::optional<ChecklistTemplate> &stored() const { return m_stored; }
    bool isNew() const { return !m_stored.has_value(); }

    QString name;
    QList<Row> rows;

    bool isEditable() const;
    // The rows' items with tidied titles; rows left empty are left out, repeats stay.
    QList<ChecklistTemplateItem> cleanedItems() const;
    bool hasChanges() const;
    bool canSave(bool storeWorking) const;
    // What an update sends: only what differs from the stored template.
    std::optional<QString> changedName() const;
    std::optional<QList<ChecklistTemplateItem>> changedItems() const;

    // Adds the lines of typed or pasted text as rows, as many as fit under the row limit; the
    // rest is dropped. Answers how many were added.
    qsizetype addLines(const QString &text);
    bool hasRoom() const;
    void removeRow(const QUuid &id);
    void moveRow(qsizetype from, qsizetype to);

private:
    ChecklistPermissions m_permissions;
    std::optional<ChecklistTemplate> m_stored;
};
