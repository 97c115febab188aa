#pragma once

#include <QString>

class OSymbolButton;
class QWidget;

// Small pieces the version history's pages share.
namespace SheetPieces {

// A borderless symbol button; `name` is its tooltip and its accessible name.
OSymbolButton *symbolButton(const QString &symbol, const QString &name, QWidget *parent);

} // namespace SheetPieces
