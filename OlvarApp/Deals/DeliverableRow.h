#pragma once

#include "OlvarCore/Model/DealDeliverable.h"

#include <QAbstractButton>
#include <QUuid>
#include <QWidget>

class ChecklistCheckbox;
class OptionalDayField;
class OSymbolButton;
class QLabel;

// One promised deliverable: its tick, title, compact due day and (for editors) remove. It reports
// what the user did by the deliverable's id; the section applies it to the deal as stored then.
class DeliverableRow : public QWidget
{
    Q_OBJECT

public:
    DeliverableRow(const DealDeliverable &deliverable, bool canEdit, QWidget *parent = nullptr);

    const QUuid &deliverableID() const { return m_id; }
    QAbstractButton *tick() const { return m_tick; }
    QLabel *title() const { return m_title; }
    OptionalDayField *dueField() const { return m_due; }
    OSymbolButton *removeButton() const { return m_remove; }

signals:
    void toggleRequested(const QUuid &id);
    void dueDayChosen(const QUuid &id, const std::optional<QString> &day);
    void removeRequested(const QUuid &id);

private:
    QUuid m_id;
    QAbstractButton *m_tick;
    QLabel *m_title;
    OptionalDayField *m_due;
    OSymbolButton *m_remove = nullptr;
};
