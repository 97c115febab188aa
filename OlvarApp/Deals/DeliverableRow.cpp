/*
 * Draws one deliverable as a tick, a title, a due day and, for editors, a remove button. The row
 * saves nothing itself: the controls emit signals carrying the deliverable's id, and whoever
 * listens makes the change. The tick and title are drawn from the deliverable passed to the
 * constructor.
 */
#include "OlvarApp/Deals/DeliverableRow.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/Checklist/ChecklistSectionParts.h"
#include "OlvarApp/Deals/OptionalDayField.h"
#include "OlvarUI/Components/ChecklistCheckbox.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

DeliverableRow::DeliverableRow(const DealDeliverable &deliverable, bool canEdit, QWidget *parent)
    : QWidget(parent)
    , m_id(deliverable.id)
{
    setObjectName(QStringLiteral("deliverableRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto *tick = new QToolButton(this);
    tick->setAutoRaise(true);
    tick->setCursor(Qt::PointingHandCursor);
    tick->setFixedSize(22, 22);
    tick->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    auto *box = new ChecklistCheckbox(deliverable.done, 20, tick);
    // The box only draws the state; clicks must pass through it to the tool button.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A box of 20 in a button of 22 leaves one pixel on each side.
    box->move(1, 1);
    // The name says what a click will do, not the present state: a finished "Reel" reads "Mark
    // Reel not done".
    tick->setAccessibleName(QStringLiteral("Mark ") + deliverable.title
                            + (deliverable.done ? QStringLiteral(" not done") : QStringLiteral(" done")));
    tick->setEnabled(canEdit);
    connect(tick, &QAbstractButton::clicked, this, [this] { emit toggleRequested(m_id); });
    m_tick = tick;
    row->addWidget(tick);

    QFont font = OFont::callout();
    font.setStrikeOut(deliverable.done);
    m_title = InspectorStyle::label(deliverable.title, font, deliverable.done ? OColors::inkTertiary : OColors::ink, this);
    m_title->setWordWrap(true);
    // Caps the title at two lines: with a line spacing of 16 the limit is 34 pixels.
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * 2 + 2);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);

    m_due = new OptionalDayField({std::nullopt, true}, deliverable.dueOn, canEdit, this);
    connect(m_due, &OptionalDayField::changed, this,
            [this](const std::optional<QString> &day) { emit dueDayChosen(m_id, day); });
    row->addWidget(m_due);

    // Without the right to edit the tick stays visible but disabled, while the remove button is
    // not created.
    if (canEdit) {
        m_remove = new OSymbolButton(symbolLook(QStringLiteral("xmark"), 11, OColors::inkTertiary, QSizeF(20, 20)), this);
        m_remove->setAccessibleName(QStringLiteral("Remove ") + deliverable.title);
        m_remove->setToolTip(QStringLiteral("Remove ") + deliverable.title);
        connect(m_remove, &QAbstractButton::clicked, this, [this] { emit removeRequested(m_id); });
        row->addWidget(m_remove);
    }
}
