/*
 * Shows one board's chat and keeps it in step with a ChatStore: the store's signals call the
 * refresh methods, which redraw the messages, the error line and the composer from current state.
 * start() opens realtime, awaits the first read and only then lets new messages move the scroll
 * position. The attached card and the approval flag wait in the sheet until sendMessage() takes
 * them, and return if that send fails. The coroutines are static and hold the sheet weakly, so it
 * may be closed or deleted while they are suspended.
 */
#include "OlvarApp/BoardChat/BoardChatSheet.h"

#include "OlvarApp/BoardChat/CardPickerSheet.h"
#include "OlvarApp/BoardChat/ChatComposer.h"
#include "OlvarApp/BoardChat/ChatComposerField.h"
#include "OlvarApp/BoardChat/ChatMessageColumn.h"
#include "OlvarApp/BoardChat/ChatOutlinedSurface.h"
#include "OlvarApp/BoardChat/ThreadSheet.h"
#include "OlvarApp/Boards/SheetLook.h"

#include "OlvarData/BoardChat/ChatStore.h"

#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/QuietScrollBar.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A page in place of the messages: the chat is empty, or could not be read.
QWidget *chatStatePage(QWidget *parent, const QString &symbolName, const QString &titleText, const QString &hintText)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 100, 0, 0);
    column->setSpacing(8);
    QLabel *symbol = SheetLook::symbol(symbolName, 30, OColors::inkTertiary, page);
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    QLabel *title = SheetLook::label(titleText, OFont::headline(), OColors::ink, page);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *hint = SheetLook::label(hintText, OFont::callout(), OColors::inkSecondary, page);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    return page;
}

} // namespace

BoardChatSheet::BoardChatSheet(ChatStore *store, std::function<void(const QString &)> onOpenCard, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_onOpenCard(std::move(onOpenCard))
    , m_scroll(new QScrollArea(this))
{
    setWindowTitle(QStringLiteral("Board chat"));
    setFixedSize(540, 660);
    SheetPresenter::attach(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(SheetLook::titleRow(this, QStringLiteral("Board chat"), QMargins(16, 12, 16, 8)));

    // One scrolling layout holds both state pages and the message column; refreshMessages()
    // decides which page shows. The host has no parent until setWidget() below hands it to the
    // scroll area.
    auto *host = new QWidget;
    auto *list = new QVBoxLayout(host);
    list->setContentsMargins(16, 6, 16, 6);
    list->setSpacing(0);
    m_empty = chatStatePage(host, QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("No messages yet"),
                            QStringLiteral("Start the conversation, attach a card, or request approval."));
    list->addWidget(m_empty);
    // Until the chat has been read once, no messages means nothing is known, not an empty board.
    m_unreadable = chatStatePage(host, QStringLiteral("exclamationmark.circle"), QStringLiteral("Couldn't load the chat"),
                                 QStringLiteral("Check your connection and try again."));
    m_unreadable->setVisible(false);
    list->addWidget(m_unreadable);
    // The callbacks given to other widgets go through this weak pointer, so a late call finds null
    // rather than a deleted sheet.
    QPointer<BoardChatSheet> self(this);
    m_messages = new ChatMessageColumn(
        store, true, m_onOpenCard,
        [self](const PlannerBoardChatMessage &message) {
            if (self)
                self->openThread(message.id);
        },
        host);
    list->addWidget(m_messages);
    list->addStretch(1);
    m_scroll->setWidget(host);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QuietScrollBar::install(m_scroll);
    m_scroll->setAccessibleName(QStringLiteral("Messages"));
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    m_error = SheetLook::label(QString(), OFont::caption(), OColors::priorityHigh, this);
    m_error->setContentsMargins(16, 4, 16, 0);
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    // Made without a parent because it is handed to the composer below.
    m_plus = SheetLook::symbolButton(QStringLiteral("plus"), 15, OColors::ink, 32, QStringLiteral("Attach or request approval"),
                                     nullptr);
    OSymbolButton::Look look = m_plus->look();
    look.plate = OColorRef(OColors::surface);
    look.plateRadius = 16;
    m_plus->setLook(look);
    connect(m_plus, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = makePlusMenu(this);
        // popup() returns at once, so the menu has to delete itself; otherwise every click would
        // leave one more child on the sheet.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Placed its own height above the button's top edge: a menu 80 pixels high starts 80
        // pixels up and ends where the button begins.
        menu->popup(m_plus->mapToGlobal(QPoint(0, -menu->sizeHint().height())));
    });
    m_composer = new ChatComposer(
        store, QStringLiteral("Message"), m_plus, false,
        [self](QString text, QList<ChatMention> mentions) {
            return sendMessage(self, std::move(text), std::move(mentions));
        },
        this);
    column->addWidget(m_composer);

    if (store) {
        // The loading signal belongs here too: whether a state page shows depends on isLoading(),
        // even when the messages themselves did not change.
        for (auto signal : {&ChatStore::messagesChanged, &ChatStore::reactionsByMessageChanged,
                            &ChatStore::authorsChanged, &ChatStore::cardTitlesChanged, &ChatStore::isLoadingChanged})
            connect(store, signal, this, &BoardChatSheet::refreshMessages);
        connect(store, &ChatStore::lastErrorChanged, this, &BoardChatSheet::refreshError);
        // Card titles reach both the bubbles and the attached card's chip, hence a second
        // connection for the same signal.
        connect(store, &ChatStore::cardTitlesChanged, this, &BoardChatSheet::refreshComposer);
    }
    // Signals tell only of changes from now on, so what the store already holds is drawn once by
    // hand.
    refreshMessages();
    refreshError();
    refreshComposer();
    m_composer->field()->setFocus();
    // Comes last because a QCoro task runs at once up to its first suspension, still inside this
    // constructor, and signals sent meanwhile need the finished widgets and connections.
    start(self);
}

BoardChatSheet::~BoardChatSheet()
{
    // Covers a sheet deleted without passing through done(). A store that is the sheet's child
    // still exists here, as QObject deletes children only after this body.
    if (m_store)
        m_store->stopRealtime();
}

QCoro::Task<void> BoardChatSheet::start(QPointer<BoardChatSheet> sheet)
{
    if (!sheet || !sheet->m_store)
        co_return;
    // A pointer of its own, since the sheet may be gone when the read ends and could not be asked
    // for the store.
    QPointer<ChatStore> store = sheet->m_store;
    // Listening first, the first read waits for the channel's join and is the only one: read
    // before it, the join would read the chat once more, and a failed send's message meanwhile
    // would be cleared by that second read.
    store->startRealtime();
    co_await store->load();
    // A closed sheet can still exist for a while, so the weak pointer alone does not tell that the
    // chat is over.
    if (!sheet || !store || sheet->m_closed)
        co_return;
    // Set before the refresh so that refreshMessages() records the count. If the read brings 30
    // messages, m_rootCount goes from -1 to 30 without an animated scroll, and the plain jump
    // below shows the end.
    sheet->m_firstLoadDone = true;
    sheet->refreshMessages();
    sheet->scrollToBottom(false);
}

void BoardChatSheet::done(int result)
{
    // Set first, so a first read that finishes from here on leaves the sheet alone. QDialog's
    // accept() and reject() both come through this method.
    m_closed = true;
    if (m_store)
        m_store->stopRealtime();
    // The picker and the thread are dialogs above this sheet and would otherwise stay open over a
    // closed chat. Either pointer is null if its dialog is already deleted.
    if (m_picker)
        m_picker->reject();
    if (m_thread)
        m_thread->reject();
    QDialog::done(result);
}

bool BoardChatSheet::showsEmptyState() const
{
    // isHidden() reports the page's own flag. isVisible() would also be false whenever the sheet
    // itself is not on screen.
    return !m_empty->isHidden();
}

bool BoardChatSheet::showsLoadFailure() const
{
    return !m_unreadable->isHidden();
}

QString BoardChatSheet::errorLine() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void BoardChatSheet::refreshMessages()
{
    // Without a store the rows last drawn stay as they are.
    if (!m_store)
        return;
    const QList<PlannerBoardChatMessage> roots = m_store->rootMessages();
    // With no messages, neither page shows during a read. Once it ends, hasLoaded() picks between
    // them: true means an empty chat, false a chat that could not be read.
    const bool nothingShown = roots.isEmpty() && !m_store->isLoading();
    m_empty->setVisible(nothingShown && m_store->hasLoaded());
    m_unreadable->setVisible(nothingShown && !m_store->hasLoaded());
    QList<ChatMessageColumn::Entry> entries;
    for (const PlannerBoardChatMessage &message : roots)
        entries.append({message, message.id});
    m_messages->setEntries(std::move(entries));
    const qsizetype count = roots.size();
    // Only a changed number of top-level messages scrolls: going from 12 to 13 does, and so does a
    // removal, while a reaction or a new author name leaves the reader's position alone.
    if (m_firstLoadDone && m_rootCount >= 0 && count != m_rootCount)
        scrollToBottom(true);
    // Counts before the first load are not kept, so the messages that load brings are not taken
    // for new ones.
    if (m_firstLoadDone)
        m_rootCount = count;
}

void BoardChatSheet::refreshError()
{
    // A missing store and a store without an error both give an empty text, which hides the line
    // and frees its space.
    const QString error = m_store ? m_store->lastError().value_or(QString()) : QString();
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

void BoardChatSheet::scrollToBottom(bool animated)
{
    QPointer<QScrollArea> scroll(m_scroll);
    // After the layout has placed the new rows; rows made on the way down may move the end again.
    QTimer::singleShot(0, this, [scroll, animated] {
        if (!scroll)
            return;
        QScrollBar *bar = scroll->verticalScrollBar();
        if (!animated) {
            bar->setValue(bar->maximum());
            // The jump itself can bring up rows that change the content's height, so the end is
            // looked up once more on the next pass of the event loop.
            QTimer::singleShot(0, scroll, [scroll] { scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum()); });
            return;
        }
        // No start value is set, so the animation begins at the bar's current position. As a child
        // of the bar it cannot outlive it.
        auto *animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(250);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setEndValue(bar->maximum());
        // The end value is fixed when the animation starts. If the maximum grows from 900 to 960
        // during the 250 ms, this last step covers the remaining 60.
        QObject::connect(animation, &QPropertyAnimation::finished, bar, [bar] { bar->setValue(bar->maximum()); });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void BoardChatSheet::refreshComposer()
{
    // Everything here is derived from m_attachedCardID and m_approvalMode, so each change to
    // either must be followed by a call to this method. The banner is built anew rather than
    // updated.
    m_composer->setPlaceholder(m_approvalMode ? QStringLiteral("Add a note (optional)") : QStringLiteral("Message"));
    m_composer->setApprovalMode(m_approvalMode);
    // A card or an approval request is content enough, so the text may then stay empty.
    m_composer->setCanSendWhenEmpty(m_attachedCardID.has_value() || m_approvalMode);
    if (!m_attachedCardID && !m_approvalMode) {
        m_composer->setBanner(nullptr);
        return;
    }
    auto *banner = new QWidget;
    auto *stack = new QVBoxLayout(banner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    if (m_attachedCardID) {
        auto *chip = new ChatOutlinedSurface(12, banner);
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        row->addWidget(SheetLook::symbol(QStringLiteral("doc.text"), 12, OColors::inkSecondary, chip));
        // The title may not be known yet; when it arrives, cardTitlesChanged rebuilds the banner
        // with it.
        const QString title = m_store ? m_store->cardTitle(*m_attachedCardID) : QStringLiteral("Card");
        QLabel *titleLabel = SheetLook::label(title, OFont::caption(), OColors::ink, chip);
        titleLabel->setObjectName(QStringLiteral("attachedTitle"));
        // With its width hint ignored, a long title takes only the room left in the row instead of
        // widening the composer.
        titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(titleLabel, 1);
        OSymbolButton *clear = SheetLook::symbolButton(QStringLiteral("xmark.circle.fill"), 14, OColors::inkTertiary, 20,
                                                       QStringLiteral("Remove attached card"), chip);
        connect(clear, &QAbstractButton::clicked, this, &BoardChatSheet::clearAttachment);
        row->addWidget(clear);
        stack->addWidget(chip);
    }
    if (m_approvalMode) {
        auto *line = new QWidget(banner);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(SheetLook::symbol(QStringLiteral("checkmark.seal"), 12, OColors::inkSecondary, line));
        row->addWidget(SheetLook::label(QStringLiteral("Requesting approval"), OFont::caption(), OColors::inkSecondary, line));
        row->addStretch(1);
        stack->addWidget(line);
    }
    m_composer->setBanner(banner);
}

void BoardChatSheet::attachCard(const QString &cardID)
{
    m_attachedCardID = cardID;
    // Tells a send still under way that the user has chosen again, so its failure must not bring
    // back the older choice.
    ++m_choices;
    refreshComposer();
}

void BoardChatSheet::clearAttachment()
{
    m_attachedCardID.reset();
    ++m_choices;
    refreshComposer();
}

void BoardChatSheet::toggleApproval()
{
    // Independent of the attachment: a message can carry a card and ask for approval at once.
    m_approvalMode = !m_approvalMode;
    ++m_choices;
    refreshComposer();
}

QMenu *BoardChatSheet::makePlusMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const QColor tint = oColor(OColors::ink);
    menu->addAction(Symbols::icon(QStringLiteral("doc.text"), tint), QStringLiteral("Attach card"), this,
                    [this] { openCardPicker(); });
    // Icon and text are fixed when the menu is built, which is why the plus button makes a new
    // menu for each click.
    menu->addAction(Symbols::icon(m_approvalMode ? QStringLiteral("xmark.circle") : QStringLiteral("checkmark.seal"), tint),
                    m_approvalMode ? QStringLiteral("Cancel approval") : QStringLiteral("Request approval"), this,
                    [this] { toggleApproval(); });
    return menu;
}

CardPickerSheet *BoardChatSheet::openCardPicker()
{
    if (!m_store)
        return nullptr;
    // A second request gets the picker already open. Once closed it deletes itself, m_picker turns
    // null and the next call makes a new one.
    if (m_picker)
        return m_picker;
    QPointer<BoardChatSheet> self(this);
    auto *picker = new CardPickerSheet(m_store->boardID(), m_store->supabase(),
                                       [self](const QString &cardID) {
                                           if (self)
                                               self->attachCard(cardID);
                                       },
                                       this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(Qt::WindowModal);
    m_picker = picker;
    picker->open();
    // Reading starts once the picker is open, so the user sees its spinner meanwhile. The weak
    // pointer lets the read end quietly if the picker is closed first.
    CardPickerSheet::load(QPointer<CardPickerSheet>(picker));
    return picker;
}

ThreadSheet *BoardChatSheet::openThread(const QString &rootID)
{
    if (!m_store)
        return nullptr;
    // An open thread is replaced rather than reused, since it may belong to another message.
    if (m_thread)
        m_thread->reject();
    auto *thread = new ThreadSheet(m_store, rootID, m_onOpenCard, this);
    thread->setAttribute(Qt::WA_DeleteOnClose);
    thread->setWindowModality(Qt::WindowModal);
    m_thread = thread;
    thread->open();
    return thread;
}

QCoro::Task<bool> BoardChatSheet::sendMessage(QPointer<BoardChatSheet> sheet, QString text, QList<ChatMention> mentions)
{
    if (!sheet || !sheet->m_store)
        co_return false;
    QPointer<ChatStore> store = sheet->m_store;
    // The choices are copied and then cleared before the send, so the composer is free for the
    // next message while this one is under way.
    const std::optional<QString> card = sheet->m_attachedCardID;
    const bool approval = sheet->m_approvalMode;
    sheet->m_attachedCardID.reset();
    sheet->m_approvalMode = false;
    sheet->refreshComposer();
    // Read after the reset, which is not a choice of the user's and leaves the counter alone.
    const quint64 choices = sheet->m_choices;
    // An older error would otherwise stand above the composer as if it belonged to this message.
    store->clearLastError();
    // The text and mentions were passed by value and live in the coroutine's frame, so they last
    // through the wait even if the sheet does not.
    const WriteOutcome outcome = co_await store->send(text, std::nullopt, card, approval, mentions);
    if (outcome || !sheet)
        co_return outcome.isDone();
    // The attachment and approval come back only over no newer choice of the user's.
    if (sheet->m_choices == choices && !sheet->m_attachedCardID && !sheet->m_approvalMode) {
        sheet->m_attachedCardID = card;
        sheet->m_approvalMode = approval;
        sheet->refreshComposer();
    }
    co_return false;
}
