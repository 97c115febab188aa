#pragma once

#include "OlvarApp/CardInspector/CardPanel.h"

#include <QWidget>

#include <functional>
#include <optional>

class AuthSession;

// One card in a window of its own, beside the main window. Every close request of its
// inspector ("Done", a published or deleted card) closes this window.
class CardWindow : public QWidget
{
    Q_OBJECT

public:
    using Showing = CardPanel::Showing;

    CardWindow(AuthSession *session, std::optional<QString> cardID, QWidget *parent = nullptr);

    CardPanel *panel() const { return m_panel; }
    Showing showing() const { return m_panel->showing(); }
    CardDetailInspector *inspector() const { return m_panel->inspector(); }

    // Opens the window of a card, or brings it to the front when one is open.
    static CardWindow *open(AuthSession *session, const QString &cardID);
    // The same, as the boards screen's "Open in New Window" asks for it.
    static std::function<void(const QString &cardID)> opener(AuthSession *session);

private:
    CardPanel *m_panel;
};
