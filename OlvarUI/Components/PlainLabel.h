#pragma once

#include "OlvarUI/Theme/Appearance.h"

#include <QString>

class QFont;
class QLabel;
class QWidget;

// A label that shows its text as given, never as markup: titles and messages may hold user text.
QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent);

// Gives a widget's text the theme colour for the current appearance; screens call it again when
// the appearance changes.
void tint(QWidget *widget, const ODynamicColor &color);
