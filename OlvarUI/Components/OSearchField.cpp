/*
 * Assembles a search box from a symbol, a line edit and a clear button in one row, then wraps the
 * row in an OFieldFrame. The line edit's text drives everything: each change shows or hides the
 * button, and a click on the button clears the text, which hides the button again through the same
 * signal.
 */
#include "OlvarUI/Components/OSearchField.h"

#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/ThemedLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

OSearchField::OSearchField(const QString &placeholder, QWidget *parent)
    : QWidget(parent)
{
    auto *capsule = new QWidget;
    auto *row = new QHBoxLayout(capsule);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(ThemedLabel::symbol(QStringLiteral("magnifyingglass"), 12, OColors::inkTertiary, capsule));
    m_field = new QLineEdit(capsule);
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(placeholder);
    m_field->setFont(OFont::callout());
    // The line edit draws neither frame nor background, so the surface behind it shows through.
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("background: transparent;"));
    row->addWidget(m_field, 1);
    OSymbolButton::Look clear;
    clear.symbol = QStringLiteral("xmark.circle.fill");
    clear.symbolSize = 13;
    clear.tint = OColors::inkTertiary;
    clear.frame = QSizeF(18, 18);
    auto *button = new OSymbolButton(clear, capsule);
    button->setToolTip(QStringLiteral("Clear search"));
    button->setAccessibleName(QStringLiteral("Clear search"));
    // A new field is empty and has sent no textChanged yet, so the starting state must be set by
    // hand.
    button->hide();
    row->addWidget(button);
    m_clear = button;
    // Spaces alone are text too: they show the button.
    connect(m_field, &QLineEdit::textChanged, m_clear, [this](const QString &text) { m_clear->setVisible(!text.isEmpty()); });
    connect(m_clear, &QAbstractButton::clicked, m_field, &QLineEdit::clear);

    auto *frame = new QHBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    // The row has no parent until here; the frame's layout adopts it, and this widget owns the
    // frame.
    frame->addWidget(new OFieldFrame(capsule, QMargins(12, 8, 12, 8), 16, this));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}
