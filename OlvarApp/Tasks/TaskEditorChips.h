#pragma once

#include "OlvarCore/Model/CoreEnums.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class TaskButton;

// The small buttons of the task editor, drawn by the editor's own rules: the priority choices,
// the quiet delete, the preset chips and the wrapping row that holds them.
namespace TaskEditorChips {

TaskButton *priorityChip(TodoPriority option, bool selected, QWidget *parent);
void setPriorityChipSelected(TaskButton *chip, TodoPriority option, bool selected);
TaskButton *quietDeleteButton(QWidget *parent);
TaskButton *presetChip(const QString &label, QWidget *parent);
// A capsule text button on the surface with a hairline edge, as the popover's day presets and
// the editor's "Move to today" wear it.
TaskButton *outlinedCapsule(const QString &label, const QString &symbol, qreal paddingX, qreal paddingY,
                            QWidget *parent);

} // namespace TaskEditorChips

// Preset chips one after another, wrapping into lines 6 apart; a click reports the chip's text.
class FlowChips : public QWidget
{
    Q_OBJECT

public:
    explicit FlowChips(QWidget *parent = nullptr);

    // Rebuilds the chips only when the texts changed.
    void setItems(const QStringList &items);
    const QStringList &items() const { return m_items; }
    TaskButton *chip(const QString &label) const;

signals:
    void tapped(const QString &label);

private:
    QStringList m_items;
    QList<TaskButton *> m_chips;
};
