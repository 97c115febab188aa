/*
 * An alert that reports confirmation when its destructive button closes it with the word typed.
 * Gating changes just whether that button is disabled beforehand; both modes end in the same check
 * in the finished handler.
 */
#include "OlvarApp/Checklist/ChecklistTypedConfirmation.h"

#include "OlvarApp/Checklist/ChecklistSectionRules.h"

#include <QLineEdit>
#include <QPushButton>

ChecklistTypedConfirmation::ChecklistTypedConfirmation(const QString &title, const QString &message,
                                                       const QString &action, bool gated, QWidget *parent)
    : OAlert(title, message, parent)
    , m_field(addField(QStringLiteral("Type delete")))
    , m_confirm(addButton(action, Role::Destructive))
    , m_cancel(addButton(QStringLiteral("Cancel"), Role::Cancel))
{
    m_field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    if (gated) {
        // textChanged reports edits from here on, so the starting state has to be set by hand.
        m_confirm->setEnabled(false);
        connect(m_field, &QLineEdit::textChanged, this, [this] { m_confirm->setEnabled(isConfirmed()); });
    }
    // The word is read as the button closes the alert: the field may change up to that moment.
    connect(this, &QDialog::finished, this, [this] {
        if (clickedButton() == m_confirm && isConfirmed())
            emit confirmed();
    });
}

bool ChecklistTypedConfirmation::isConfirmed() const
{
    return ChecklistSectionRules::isConfirmWord(m_field->text());
}
