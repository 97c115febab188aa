#pragma once

#include <QString>

#include <functional>

class AuthSession;
class QWidget;

// What the boards screen shows for the selected card: the card's panel, read by its id.
std::function<QWidget *(const QString &cardID, QWidget *parent)> cardPanelFactory(AuthSession *session);
