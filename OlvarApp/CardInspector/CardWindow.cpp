/*
 * Shows a card in a top-level window that deletes itself on close, and keeps the windows made
 * through open in a table by card ID, so that a second request raises the first window.
 */
#include "OlvarApp/CardInspector/CardWindow.h"

#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarApp/CardInspector/CardDetailInspector.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/Script/ScriptFocusHost.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHash>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QHash<QString, QPointer<CardWindow>> &windows()
{
    // The entries are guarded pointers: a closed window deletes itself and its entry turns null,
    // so the next open finds nothing and puts a new window in its place.
    static QHash<QString, QPointer<CardWindow>> open;
    return open;
}
} // namespace

CardWindow::CardWindow(AuthSession *session, std::optional<QString> cardID, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_panel(new CardPanel(session, std::move(cardID), this))
{
    setObjectName(QStringLiteral("cardWindow"));
    setWindowTitle(QStringLiteral("Card"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(440, 520);
    resize(520, 660);
    InspectorStyle::fill(this, OColors::paper);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
    ScriptFocusHost::install(this);
    // Queued, so the panel finishes the code that asked for the close before the window begins to
    // close.
    connect(m_panel, &CardPanel::closeRequested, this, &QWidget::close, Qt::QueuedConnection);
    connect(m_panel, &CardPanel::showingChanged, this, [this] {
        // A blank title, or a panel without an inspector, leaves the window named Card.
        const QString title = m_panel->inspector() ? m_panel->inspector()->editor()->card().title : QString();
        setWindowTitle(title.trimmed().isEmpty() ? QStringLiteral("Card") : title);
    });
}

CardWindow *CardWindow::open(AuthSession *session, const QString &cardID)
{
    if (QPointer<CardWindow> existing = windows().value(cardID)) {
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    auto *window = new CardWindow(session, cardID);
    windows().insert(cardID, window);
    window->show();
    return window;
}

std::function<void(const QString &cardID)> CardWindow::opener(AuthSession *session)
{
    return [session](const QString &cardID) { open(session, cardID); };
}
