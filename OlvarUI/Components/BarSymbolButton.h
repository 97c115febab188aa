#pragma once

#include <QString>

class OSymbolButton;
class QWidget;

// The borderless symbol button of a screen's or a page's bar: back, new, history. `name` is its
// tooltip and its accessible name.
OSymbolButton *barSymbolButton(const QString &symbol, const QString &name, QWidget *parent);
