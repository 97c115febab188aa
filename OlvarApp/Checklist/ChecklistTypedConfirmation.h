#pragma once

#include "OlvarUI/Components/OAlert.h"

class QLineEdit;
class QPushButton;

// The alert that asks for the word "delete" before something that cannot be undone: a title, a
// message, a field with "Type delete" and the destructive button. The caller checks the word
// again when the button is pressed, since the field can change up to that moment.
class ChecklistTypedConfirmation : public OAlert
{
    Q_OBJECT

public:
    // With `gated`, the destructive button is enabled only while the word is typed.
    ChecklistTypedConfirmation(const QString &title, const QString &message, const QString &action, bool gated,
                               QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    bool isConfirmed() const;

signals:
    // The destructive button was pressed with the word typed.
    void confirmed();

private:
    QLineEdit *m_field;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
};
