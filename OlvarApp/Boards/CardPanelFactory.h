#pragma once

#include <QString>

#include <functional>

class QWidget;

// What the boards screen shows for the selected card in its side panel. The screen owns the widget
// it gets and deletes it when another card is selected or the panel closes.
using CardPanelFactory = std::function<QWidget *(const QString &cardId, QWidget *parent)>;

// What "Open in New Window" does with a card: the card window lives with the inspector.
using CardWindowOpener = std::function<void(const QString &cardId)>;
