/*
 * Builds a small dialog around one text field and turns Create, or Return in the field, into
 * createRequested(). The dialog can be shown again, since both of its buttons empty the field on
 * the way out.
 */
#include "OlvarApp/Boards/NewBoardPrompt.h"

#include "OlvarApp/Boards/BoardPrompts.h"

#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

NewBoardPrompt::NewBoardPrompt(QWidget *parent)
    : QDialog(parent)
    , m_field(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("New board"));
    SheetPresenter::attach(this);
    setFixedWidth(380);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("New board"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(OFont::title3());
    column->addWidget(title);
    auto *message = new QLabel(BoardPrompts::newBoardMessage(), this);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setFont(OFont::footnote());
    QPalette p = message->palette();
    p.setColor(QPalette::WindowText, oColor(OColors::inkSecondary));
    message->setPalette(p);
    column->addWidget(message);
    m_field->setPlaceholderText(QStringLiteral("Board name"));
    m_field->setAccessibleName(QStringLiteral("Board name"));
    column->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new OButton(OButton::Style::Secondary, QStringLiteral("Cancel"), this);
    auto *create = new OButton(OButton::Style::Primary, QStringLiteral("Create"), this);
    cancel->setMinimumWidth(96);
    create->setMinimumWidth(96);
    buttons->addWidget(cancel);
    buttons->addWidget(create);
    column->addLayout(buttons);
    // Cancel empties the field as Create does, but closes without a signal, so the typed text goes
    // nowhere.
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        m_field->clear();
        reject();
    });
    connect(create, &QAbstractButton::clicked, this, &NewBoardPrompt::create);
    connect(m_field, &QLineEdit::returnPressed, this, &NewBoardPrompt::create);
}

// The text is copied before clear() wipes it, and the signal goes last, so a receiver finds the
// prompt already closed and may open something of its own. An empty title, or one of spaces alone,
// is sent like any other.
void NewBoardPrompt::create()
{
    const QString title = m_field->text();
    m_field->clear();
    accept();
    emit createRequested(title);
}
