#include "OlvarApp/Script/ScriptTextView.h"

#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptImageIntake.h"
#include "OlvarApp/Script/ScriptPendingMarks.h"
#include "OlvarApp/Script/ScriptTextFormat.h"
#include "OlvarApp/Script/ScriptTextHeight.h"

#include <QAbstractTextDocumentLayout>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>

using namespace ScriptText;

namespace {

// What one key would replace, as the text system would do it.
struct KeyEdit
{
    int from = 0;
    int to = 0;
    QString replacement;
};

QTextCursor moved(QTextCursor cursor, QTextCursor::MoveOperation operation)
{
    cursor.clearSelection();
    cursor.movePosition(operation, QTextCursor::KeepAnchor);
    return cursor;
}

std::optional<KeyEdit> keyEdit(QKeyEvent *event, const QTextCursor &cursor)
{
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const auto deletion = [&](QTextCursor::MoveOperation operation) -> KeyEdit {
        if (cursor.hasSelection())
            return {start, end, {}};
        const QTextCursor range = moved(cursor, operation);
        return {range.selectionStart(), range.selectionEnd(), {}};
    };
    if (event == QKeySequence::Delete)
        return deletion(QTextCursor::NextCharacter);
    if (event == QKeySequence::DeleteEndOfWord)
        return deletion(QTextCursor::EndOfWord);
    if (event == QKeySequence::DeleteStartOfWord)
        return deletion(QTextCursor::StartOfWord);
    if (event == QKeySequence::DeleteEndOfLine)
        return deletion(QTextCursor::EndOfBlock);
    if (event == QKeySequence::DeleteCompleteLine) {
        QTextCursor line = cursor;
        line.select(QTextCursor::BlockUnderCursor);
        return KeyEdit{line.selectionStart(), line.selectionEnd(), {}};
    }
    if (event->key() == Qt::Key_Backspace)
        return deletion(QTextCursor::PreviousCharacter);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return KeyEdit{start, end,
                       event->modifiers() & Qt::ShiftModifier ? QString(QChar(0x2028)) : QStringLiteral("\n")};
    if (event == QKeySequence::Cut)
        return KeyEdit{start, end, {}};
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier))
        return KeyEdit{start, end, text};
    if (event->key() == Qt::Key_Tab && !(event->modifiers() & ~Qt::KeypadModifier))
        return KeyEdit{start, end, QStringLiteral("\t")};
    return std::nullopt;
}

} // namespace

ScriptTextView::ScriptTextView(ScriptEditorController *controller, QWidget *parent)
    : QTextEdit(parent)
    , m_controller(controller)
{
    setDocument(controller->document());
    controller->addView(this);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(6, 10, 6, 10);
    setTabChangesFocus(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Links are shown, never followed from here.
    setTextInteractionFlags(Qt::TextEditorInteraction);
    controller->setTextView(this);
    connect(this, &QTextEdit::cursorPositionChanged, controller, [this] {
        // A mention's identity and colour belong to its characters, never to what is typed after it.
        QTextCursor cursor = textCursor();
        const QTextCharFormat format = ScriptPendingMarks::charFormat(cursor);
        if (!cursor.hasSelection() && isMention(format)) {
            QTextCharFormat typing = charFormat(blockStyle(cursor.blockFormat()), marks(format), std::nullopt,
                                                std::nullopt, m_controller->scale());
            cursor.setCharFormat(typing);
            setTextCursor(cursor);
        }
        m_controller->refreshActiveMarks();
    });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ScriptTextView::fitHeight);
}

const QStringList &ScriptTextView::imageMimeTypes()
{
    return ScriptImageIntake::imageTypes();
}

QSize ScriptTextView::sizeHint() const
{
    const int content = int(std::ceil(ScriptTextHeight::estimate(*document()))) + 20;
    return {QTextEdit::sizeHint().width(), std::max(m_minHeight, content)};
}

QSize ScriptTextView::minimumSizeHint() const
{
    return {80, m_minHeight};
}

void ScriptTextView::setMinimumEditorHeight(int height)
{
    m_minHeight = height;
    updateGeometry();
}

void ScriptTextView::fitHeight()
{
    updateGeometry();
}

void ScriptTextView::resizeEvent(QResizeEvent *event)
{
    if (event->oldSize().width() == event->size().width()) {
        QTextEdit::resizeEvent(event);
    } else {
        // QTextEdit would lay the text out at once down to the bottom of the view, and this view
        // is as tall as the whole script. The new width alone lets Qt lay out what is shown first
        // and the rest in steps; the base class then only sets its scrolling.
        const QSizeF page(viewport()->width(), -1);
        if (document()->pageSize() != page)
            document()->setPageSize(page);
        QResizeEvent sameWidth(event->size(), QSize(event->size().width(), event->oldSize().height()));
        QTextEdit::resizeEvent(&sameWidth);
    }
    updateGeometry();
}

void ScriptTextView::paintEvent(QPaintEvent *event)
{
    // Qt lays out what it paints, down to the bottom of it: the marks of a long script's paragraphs
    // there are written first, so none is ever painted in its plain look.
    if (ScriptPendingMarks *marks = ScriptPendingMarks::of(document()))
        marks->writeThrough(event->rect().bottom() + 1 + verticalScrollBar()->value());
    QTextEdit::paintEvent(event);
}

void ScriptTextView::keyPressEvent(QKeyEvent *event)
{
    if (!m_controller || isReadOnly()) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Ctrl+Return ticks the caret line's box before Return's own handling sees the key.
    if (isReturn && mods == Qt::ControlModifier) {
        m_controller->toggleCheckbox(textCursor().position());
        return;
    }
    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        const bool shift = mods & Qt::ShiftModifier;
        std::optional<InlineMarks> mark;
        if (!shift && event->key() == Qt::Key_B)
            mark = InlineMarks::bold;
        else if (!shift && event->key() == Qt::Key_I)
            mark = InlineMarks::italic;
        else if (!shift && event->key() == Qt::Key_U)
            mark = InlineMarks::underline;
        else if (shift && event->key() == Qt::Key_X)
            mark = InlineMarks::strikethrough;
        if (mark) {
            m_controller->toggleMark(*mark);
            return;
        }
    }
    if (event == QKeySequence::Undo) {
        m_controller->undo();
        return;
    }
    if (event == QKeySequence::Redo) {
        m_controller->redo();
        return;
    }
    if (event == QKeySequence::Paste) {
        paste();
        return;
    }
    const std::optional<KeyEdit> edit = keyEdit(event, textCursor());
    if (!edit) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (event == QKeySequence::Cut) {
        if (m_controller->gateEdit(edit->from, edit->to - edit->from, {}, false))
            cut();
        return;
    }
    if (!m_controller->gateEdit(edit->from, edit->to - edit->from, edit->replacement, false))
        return;
    if (isReturn && !(mods & Qt::ShiftModifier) && m_controller->handleReturn(textCursor()))
        return;
    if (isReturn && (mods & Qt::ShiftModifier)) {
        textCursor().insertText(QString(QChar(0x2028)));
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ScriptTextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!m_controller) {
        QTextEdit::inputMethodEvent(event);
        return;
    }
    const QTextCursor cursor = textCursor();
    const QString composed = event->preeditString();
    if (!event->commitString().isEmpty() && composed.isEmpty()) {
        int from = cursor.selectionStart();
        int to = cursor.selectionEnd();
        if (event->replacementLength() > 0) {
            from = cursor.position() + event->replacementStart();
            to = from + event->replacementLength();
        }
        // The composition drawn at the caret ends with this commit. It is cleared before the gate
        // acts: the gate may refuse the text or put it on a line of its own, and the composition
        // would then stay drawn where the text never went.
        if (!cursor.block().layout()->preeditAreaText().isEmpty()) {
            QInputMethodEvent ended;
            QTextEdit::inputMethodEvent(&ended);
        }
        if (!m_controller->gateEdit(from, to - from, event->commitString(), false)) {
            event->accept();
            return;
        }
    } else if (!composed.isEmpty() && cursor.hasSelection()) {
        // The first letter composed over a selection takes the selection away.
        if (!m_controller->gateEdit(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), composed,
                                    true)) {
            event->accept();
            return;
        }
    }
    QTextEdit::inputMethodEvent(event);
}

bool ScriptTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText() || ScriptImageIntake::classify(*source).has_value();
}

void ScriptTextView::insertFromMimeData(const QMimeData *source)
{
    if (!m_controller || isReadOnly())
        return;
    if (const std::optional<ScriptImageIntake::Input> input = ScriptImageIntake::classify(*source)) {
        const auto refuse = [this](const QString &message) {
            if (m_controller->imageInputErrorHandler)
                m_controller->imageInputErrorHandler(message);
        };
        if (m_controller->isUploadingImage()) {
            refuse(ScriptImageIntake::uploadRunningText());
            return;
        }
        switch (input->kind) {
        case ScriptImageIntake::Input::Kind::Rejected:
            refuse(input->message);
            return;
        case ScriptImageIntake::Input::Kind::File:
            if (m_controller->imageInputHandler)
                m_controller->imageInputHandler(input->path, {});
            return;
        case ScriptImageIntake::Input::Kind::Image: {
            const QByteArray data = source->data(input->mimeType);
            if (data.isEmpty())
                refuse(ScriptImageIntake::unreadableImageText());
            else if (m_controller->imageInputHandler)
                m_controller->imageInputHandler({}, data);
            return;
        }
        }
        return;
    }
    // Whatever the source offers, only its plain text enters the script.
    if (!source->hasText())
        return;
    const QString text = source->text();
    replaceSelection(text);
}

void ScriptTextView::dropEvent(QDropEvent *event)
{
    // Text dragged within the view is taken from where it was before it is put down, and Qt takes
    // it away itself, past the gate: the gate hears of that removal first.
    const QTextCursor cursor = textCursor();
    if (m_controller && event->dropAction() == Qt::MoveAction && event->source() == viewport() && cursor.hasSelection()
        && !m_controller->gateEdit(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), {},
                                   false)) {
        // Refused, the drag ends as if it had left the view: no marker of where it would land stays.
        QDragLeaveEvent left;
        QTextEdit::dragLeaveEvent(&left);
        event->ignore();
        return;
    }
    QTextEdit::dropEvent(event);
}

bool ScriptTextView::replaceSelection(const QString &text)
{
    QTextCursor cursor = textCursor();
    if (!m_controller->gateEdit(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), text, false))
        return false;
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

QMimeData *ScriptTextView::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(textCursor().selection().toPlainText().remove(QChar(QChar::ObjectReplacementCharacter)));
    return data;
}

std::optional<int> ScriptTextView::checkboxAt(const QPoint &point) const
{
    const QTextCursor hit = cursorForPosition(point);
    const QTextBlock block = hit.block();
    if (!block.isValid() || blockStyle(block.blockFormat()) != BlockStyle::Todo || block.text().isEmpty())
        return std::nullopt;
    const QChar first = block.text().at(0);
    if (first != checkedPrefix[0] && first != uncheckedPrefix[0])
        return std::nullopt;
    QTextCursor box(document());
    box.setPosition(block.position());
    const QRect left = cursorRect(box);
    box.setPosition(block.position() + 1);
    const QRect right = cursorRect(box);
    const QRect area = QRect(left.topLeft(), right.bottomLeft()).adjusted(-10, -6, 10, 6);
    return area.contains(point) ? std::optional(block.position()) : std::nullopt;
}

void ScriptTextView::mousePressEvent(QMouseEvent *event)
{
    // A click on a box ticks it and leaves the caret where it was.
    if (m_controller && event->button() == Qt::LeftButton && !isReadOnly()) {
        if (const std::optional<int> box = checkboxAt(event->position().toPoint())) {
            m_controller->toggleCheckbox(*box);
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void ScriptTextView::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    if (m_controller) {
        m_controller->setTextView(this);
        m_controller->setEditing(true);
    }
}

void ScriptTextView::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    // A menu or the toolbar taking the keyboard for a moment is not the end of editing.
    if (m_controller && event->reason() != Qt::PopupFocusReason && m_controller->textView() == this)
        m_controller->setEditing(false);
}

void ScriptTextView::showEvent(QShowEvent *event)
{
    QTextEdit::showEvent(event);
    if (m_controller && !m_controller->textView())
        m_controller->setTextView(this);
}

void ScriptTextView::hideEvent(QHideEvent *event)
{
    QTextEdit::hideEvent(event);
    if (m_controller && m_controller->textView() == this) {
        m_controller->commitHTML();
        if (m_controller->cancelImageInput)
            m_controller->cancelImageInput();
    }
}

void ScriptTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    // Undo and redo go through the controller, which knows a placeholder may come back with them.
    for (QAction *action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-undo")) {
            disconnect(action, nullptr, nullptr, nullptr);
            connect(action, &QAction::triggered, m_controller, &ScriptEditorController::undo);
        } else if (action->objectName() == QLatin1String("edit-redo")) {
            disconnect(action, nullptr, nullptr, nullptr);
            connect(action, &QAction::triggered, m_controller, &ScriptEditorController::redo);
        } else if (action->objectName() == QLatin1String("edit-cut")
                   || action->objectName() == QLatin1String("edit-delete")) {
            const QTextCursor cursor = textCursor();
            disconnect(action, nullptr, nullptr, nullptr);
            const bool isCut = action->objectName() == QLatin1String("edit-cut");
            connect(action, &QAction::triggered, this, [this, cursor, isCut] {
                if (!m_controller->gateEdit(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(),
                                            {}, false))
                    return;
                if (isCut)
                    cut();
                else
                    textCursor().removeSelectedText();
            });
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
