/*
 * Wraps a one-line or multi-line editor in a frame and keeps two texts apart: the value last given
 * by the owner and the draft in the editor. Return or a loss of focus leads to commit(), which
 * emits the draft but leaves the value as it is. The owner answers with setValue() and then
 * settle(), which brings the draft back in line once the field is unfocused.
 */
#include "OlvarApp/Deals/CommitField.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarUI/Components/GrowingTextEdit.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>

CommitField::CommitField(Config config, QString value, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_value(std::move(value))
{
    auto *inner = new QWidget(this);
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (m_config.systemImage) {
        QFont symbol;
        symbol.setPixelSize(11);
        auto *image = new SymbolLabel(*m_config.systemImage, QString(), symbol, OColors::inkTertiary, inner);
        image->setFixedWidth(14);
        // A multi-line editor can grow, so its icon stays at the top, beside the first line.
        row->addWidget(image, 0, m_config.multiline ? Qt::AlignTop : Qt::AlignVCenter);
    }
    QWidget *field;
    if (m_config.multiline) {
        m_text = new GrowingTextEdit(2, 8, false, inner);
        m_text->setPlainText(m_value);
        m_text->setPlaceholderText(m_config.placeholder);
        field = m_text;
    } else {
        m_line = new QLineEdit(m_value, inner);
        m_line->setFrame(false);
        m_line->setPlaceholderText(m_config.placeholder);
        m_line->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
        // Only the one-line editor is wired to Return; the multi-line one sends on focus loss
        // alone.
        connect(m_line, &QLineEdit::returnPressed, this, &CommitField::commit);
        field = m_line;
    }
    // Addresses and numbers are not words: nothing corrects them.
    if (m_config.kind != Kind::Text)
        field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    field->setAccessibleName(m_config.label);
    InspectorStyle::dress(field, m_config.font, OColors::ink);
    // Focus events go to the inner editor, not to this widget, so they have to be watched there.
    field->installEventFilter(this);
    row->addWidget(field, 1);
    auto *column = new QHBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new OFieldFrame(inner, QMargins(10, 7, 10, 7), 9, this));
}

QWidget *CommitField::editor() const
{
    // The constructor creates exactly one of the two editors, and the other pointer stays null.
    return m_line ? static_cast<QWidget *>(m_line) : m_text;
}

QString CommitField::draft() const
{
    return m_line ? m_line->text() : m_text->toPlainText();
}

void CommitField::setDraft(const QString &text)
{
    // Setting the same text again would still move the cursor and drop the undo history.
    if (draft() == text)
        return;
    if (m_line)
        m_line->setText(text);
    else
        m_text->setPlainText(text);
}

bool CommitField::isFocused() const
{
    return editor()->hasFocus();
}

void CommitField::setValue(const QString &value)
{
    // An unchanged value leaves the draft alone. If "Acme  " is stored as "Acme" again, only
    // settle() removes the extra spaces.
    if (value == m_value)
        return;
    m_value = value;
    if (!isFocused())
        setDraft(value);
}

void CommitField::setEditable(bool editable)
{
    m_editable = editable;
    if (m_line)
        m_line->setReadOnly(!editable);
    else
        m_text->setReadOnly(!editable);
    editor()->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
}

void CommitField::setPlaceholder(const QString &placeholder)
{
    if (m_line)
        m_line->setPlaceholderText(placeholder);
    else
        m_text->setPlaceholderText(placeholder);
}

void CommitField::commit()
{
    // Editing can be switched off while the editor has focus, and the later focus loss must then
    // send nothing.
    if (!m_editable)
        return;
    const QString typed = draft();
    if (typed != m_value)
        emit committed(typed);
}

void CommitField::settle()
{
    if (!isFocused())
        setDraft(m_value);
}

bool CommitField::eventFilter(QObject *watched, QEvent *event)
{
    // Qt also reports a focus loss when the window is deactivated, so switching to another window
    // commits too.
    if (watched == editor() && event->type() == QEvent::FocusOut)
        commit();
    return QWidget::eventFilter(watched, event);
}
