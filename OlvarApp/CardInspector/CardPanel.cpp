/*
 * Shows one card by its id on a stack of three pages, with m_showing naming the current one. The
 * first show starts load(), which waits for the store's answer in a coroutine, then builds the
 * inspector, ties it to the store and switches to its page. Since the panel, the session or the
 * store can go away during that wait, each is held through a QPointer and looked at again
 * afterwards, and a counter drops answers that a newer load has overtaken. When the session loses
 * its store, the inspector is dropped at once.
 */
#include "OlvarApp/CardInspector/CardPanel.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarApp/CardInspector/CardDetailInspector.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarUI/Components/SpinnerDot.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QLabel>
#include <QMetaMethod>
#include <QPainter>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

// An id that fails isCardID() is kept as no id at all, so load() ends on "Card not found" without
// asking the store.
CardPanel::CardPanel(AuthSession *session, std::optional<QString> cardID, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_cardID(cardID && isCardID(*cardID) ? cardID : std::nullopt)
    , m_stack(new QStackedLayout(this))
    , m_loading(new QWidget(this))
    , m_notFound(new QWidget(this))
{
    setObjectName(QStringLiteral("cardPanel"));
    InspectorStyle::fill(this, OColors::paper);

    auto *loading = new QVBoxLayout(m_loading);
    loading->addWidget(new SpinnerDot(m_loading, 28, OColors::ink), 0, Qt::AlignCenter);
    auto *missing = new QVBoxLayout(m_notFound);
    missing->addStretch();
    auto *icon = new QLabel(m_notFound);
    icon->setAlignment(Qt::AlignCenter);
    // The symbol's colour is fixed in the pixmap when it is made, so a theme change needs a new
    // pixmap.
    const auto recolour = [icon] {
        icon->setPixmap(Symbols::pixmap(QStringLiteral("doc.text"), 30, oColor(OColors::inkTertiary),
                                        icon->devicePixelRatioF()));
    };
    recolour();
    connect(&Theme::instance(), &Theme::appearanceChanged, icon, recolour);
    missing->addWidget(icon);
    missing->addSpacing(8);
    auto *text = InspectorStyle::label(QStringLiteral("Card not found"), OFont::callout(), OColors::inkSecondary,
                                       m_notFound);
    text->setObjectName(QStringLiteral("cardNotFound"));
    text->setAlignment(Qt::AlignCenter);
    missing->addWidget(text);
    missing->addStretch();
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_notFound);
    present(Showing::Loading);

    if (session) {
        // Signing out takes the card away at once; signing in again brings it back only on a new load.
        connect(session, &AuthSession::boardsStoreChanged, this, [this] {
            if (!m_session || !m_session->boardsStore()) {
                if (m_inspector)
                    m_inspector->deleteLater();
                // deleteLater() leaves the object alive until the event loop runs, so the pointer
                // is cleared by hand to make inspector() return null right away.
                m_inspector = nullptr;
                present(Showing::NotFound);
            }
        });
    }
}

void CardPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a window is restored; they do
    // not start a read.
    if (!event->spontaneous() && !m_loaded) {
        m_loaded = true;
        load();
    }
}

void CardPanel::present(Showing showing)
{
    // The state is set before the signal, so a listener that asks showing() gets the new value,
    // though the stack still has the previous page.
    m_showing = showing;
    emit showingChanged();
    switch (showing) {
    case Showing::Loading:
        m_stack->setCurrentWidget(m_loading);
        break;
    case Showing::NotFound:
        m_stack->setCurrentWidget(m_notFound);
        break;
    case Showing::Inspector:
        if (m_inspector)
            m_stack->setCurrentWidget(m_inspector);
        break;
    }
}

CardDetailInspector *CardPanel::inspector() const
{
    return m_inspector;
}

void CardPanel::followStore()
{
    // A reload comes through here again; without this, one cardsChanged would reach the inspector
    // once for each load.
    disconnect(m_storeConnection);
    BoardsStore *store = m_session ? m_session->boardsStore() : nullptr;
    if (!store || !m_inspector)
        return;
    // The host's copy of the card reaches the inspector as it changes; its draft stays its own.
    m_storeConnection = connect(store, &BoardsStore::cardsChanged, this, [this, store] {
        if (!m_inspector)
            return;
        for (const PlannerCard &card : store->cards()) {
            if (card.id == m_inspector->editor()->card().id) {
                m_inspector->setCard(card);
                return;
            }
        }
    });
}

void CardPanel::load()
{
    BoardsStore *store = m_session ? m_session->boardsStore() : nullptr;
    if (!store || !m_cardID) {
        present(Showing::NotFound);
        return;
    }
    // Each load takes the next number. If load 2 starts while load 1 is waiting, load 1 comes back
    // with 1 against 2 and stops.
    const int generation = ++m_loadGeneration;
    QPointer<CardPanel> self(this);
    QPointer<BoardsStore> guard(store);
    // The lambda is a temporary that is gone before the coroutine resumes, so it captures nothing:
    // its values come as parameters, which the coroutine keeps.
    [](QPointer<CardPanel> self, QPointer<BoardsStore> store, QString id, int generation) -> QCoro::Task<void> {
        const std::optional<PlannerCard> card = co_await store->fetchCard(id);
        if (!self || generation != self->m_loadGeneration)
            co_return;
        BoardsStore *current = self->m_session ? self->m_session->boardsStore() : nullptr;
        // A card read from a store that has since been replaced is not shown under the new one.
        if (!card || !current || current != store) {
            self->present(Showing::NotFound);
            co_return;
        }
        if (self->m_inspector)
            self->m_inspector->deleteLater();
        QPointer<CardPanel> panel = self;
        self->m_inspector = new CardDetailInspector(self->m_session, current, *card, [panel] {
            if (!panel)
                return;
            // A host that listens decides; a window of its own that does not is simply closed.
            if (panel->isSignalConnected(QMetaMethod::fromSignal(&CardPanel::closeRequested)))
                emit panel->closeRequested();
            else if (panel->window() != panel)
                panel->window()->close();
        }, self);
        // The inspector must be in the stack before present() can make it current, and
        // followStore() needs m_inspector already set.
        self->m_stack->addWidget(self->m_inspector);
        self->followStore();
        self->present(Showing::Inspector);
    }(self, guard, *m_cardID, generation);
}

bool CardPanel::isCardID(const QString &text)
{
    // Only a well-formed id reaches a filter.
    return !QUuid::fromString(text).isNull() && text.size() == 36;
}
