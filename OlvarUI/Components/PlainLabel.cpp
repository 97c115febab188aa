/*
 * Creates labels that show markup as plain characters, and colours a widget's text through its
 * palette.
 */
#include "OlvarUI/Components/PlainLabel.h"

#include "OlvarUI/Theme/Theme.h"

#include <QLabel>

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

void tint(QWidget *widget, const ODynamicColor &color)
{
    // Works on a copy of the current palette, so the other colour roles keep their values.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, oColor(color));
    palette.setColor(QPalette::Text, oColor(color));
    widget->setPalette(palette);
}
