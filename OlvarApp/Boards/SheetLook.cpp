/*
 * Builds widgets that the boards sheets share by setting up OlvarUI components. Text and symbols
 * go straight to ThemedLabel, the title row puts one such label beside a Done button, and enabling
 * goes through OButton. The parent passed in is handed to each widget made here.
 */
#include "OlvarApp/Boards/SheetLook.h"

#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Components/ThemedLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>

namespace SheetLook {

QLabel *label(const QString &text, const QFont &font, const ODynamicColor &color, QWidget *parent)
{
    return ThemedLabel::text(text, font, color, parent);
}

QLabel *symbol(const QString &symbol, qreal size, const ODynamicColor &color, QWidget *parent)
{
    return ThemedLabel::symbol(symbol, size, color, parent);
}

// The row itself gets no parent, so the caller has to add it to the sheet's layout; the label and
// the button already belong to the sheet.
QHBoxLayout *titleRow(QDialog *sheet, const QString &title, const QMargins &margins)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(margins);
    row->addWidget(label(title, OFont::title3(), OColors::ink, sheet));
    // The stretch takes up the spare width, which pushes Done to the right edge.
    row->addStretch(1);
    auto *done = new OButton(OButton::Style::Secondary, QStringLiteral("Done"), sheet);
    done->setMinimumWidth(80);
    QObject::connect(done, &QAbstractButton::clicked, sheet, &QDialog::accept);
    row->addWidget(done);
    return row;
}

OSymbolButton *symbolButton(const QString &symbol, qreal symbolSize, const ODynamicColor &tint, qreal side,
                            const QString &help, QWidget *parent)
{
    OSymbolButton::Look look;
    look.symbol = symbol;
    look.symbolSize = symbolSize;
    look.tint = tint;
    look.frame = QSizeF(side, side);
    auto *button = new OSymbolButton(look, parent);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

void setEnabled(QAbstractButton *button, bool enabled)
{
    OButton::setEnabledFaded(button, enabled);
}

} // namespace SheetLook
