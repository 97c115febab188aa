/*
 * Gives out a function that builds a CardPanel for an id; a session destroyed before the call
 * arrives as null, and the panel then shows "Card not found".
 */
#include "OlvarApp/CardInspector/CardPanelFactory.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarApp/CardInspector/CardPanel.h"

#include <QPointer>

std::function<QWidget *(const QString &cardID, QWidget *parent)> cardPanelFactory(AuthSession *session)
{
    QPointer<AuthSession> guard(session);
    return [guard](const QString &cardID, QWidget *parent) -> QWidget * {
        return new CardPanel(guard, cardID, parent);
    };
}
