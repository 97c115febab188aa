/*
 * Sorts Return presses in a field of one to four lines into a submit signal or a line feed, and
 * passes every other key to the base class.
 */
#include "OlvarApp/BoardChat/ChatComposerField.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

ChatComposerField::ChatComposerField(QWidget *parent)
    : GrowingTextEdit(1, 4, false, parent)
{
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
}

void ChatComposerField::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && !m_composing) {
        if (event->modifiers() & Qt::ShiftModifier) {
            insertPlainText(QStringLiteral("\n"));
            return;
        }
        // Return with Control, Alt or Meta does not submit; it falls through to the base class.
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            emit submitted();
            return;
        }
    }
    GrowingTextEdit::keyPressEvent(event);
}

void ChatComposerField::inputMethodEvent(QInputMethodEvent *event)
{
    // An empty preedit string means that no composition is open, so Return submits again.
    m_composing = !event->preeditString().isEmpty();
    GrowingTextEdit::inputMethodEvent(event);
}
