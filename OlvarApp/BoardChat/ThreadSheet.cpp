/*
 * Shows one message of a chat with its replies in a dialog, above a composer that sends further
 * replies. The store holds the data: refresh reads the root and its replies from it and rebuilds
 * the entry list, and the store's change signals call refresh again. Sending goes the other way,
 * from the composer through sendReply to the store, and the sheet adds no reply to its list
 * itself. The store is held by guarded pointers and may go away while the sheet is open.
 */
#include "OlvarApp/BoardChat/ThreadSheet.h"

#include "OlvarApp/BoardChat/ChatComposer.h"
#include "OlvarApp/BoardChat/ChatComposerField.h"
#include "OlvarApp/BoardChat/ChatMessageColumn.h"
#include "OlvarApp/BoardChat/ChatViewRules.h"
#include "OlvarApp/Boards/SheetLook.h"

#include "OlvarData/BoardChat/ChatStore.h"

#include "OlvarUI/Components/Hairline.h"
#include "OlvarUI/Components/QuietScrollBar.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Only the start of the key: with three replies the row's key is "reply-count3".
const QString countKey = QStringLiteral("reply-count");

QString countText(qsizetype count)
{
    // Always the count and the noun here, also for no replies.
    return count < 1 ? QCoreApplication::translate("ThreadSheet", "%n replies", nullptr, 0)
                     : ChatViewRules::replyText(count);
}

} // namespace

ThreadSheet::ThreadSheet(ChatStore *store, QString rootID, std::function<void(const QString &)> onOpenCard,
                         QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_rootID(std::move(rootID))
    , m_messages(new ChatMessageColumn(store, false, std::move(onOpenCard), {}))
    , m_scroll(new QScrollArea(this))
{
    setWindowTitle(QStringLiteral("Thread"));
    setFixedSize(520, 600);
    // A thread is a page of the chat: it takes the chat sheet's whole place while it shows.
    SheetPresenter::attach(this, SheetPresenter::Stacking::CoversSheetBelow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(SheetLook::titleRow(this, QStringLiteral("Thread"), QMargins(16, 12, 16, 8)));

    QPointer<ChatStore> guarded(store);
    m_messages->setExtraLine(
        [guarded, this](QWidget *parent) -> QWidget * {
            auto *line = new QWidget(parent);
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(0, 4, 0, 4);
            row->setSpacing(8);
            // The text is read once, when the row is made; nothing updates this label later.
            row->addWidget(SheetLook::label(replyCountText(), OFont::caption(), OColors::inkTertiary, line));
            row->addWidget(new Hairline(line), 1, Qt::AlignVCenter);
            return line;
        },
        [] { return 24; });

    auto *host = new QWidget;
    auto *hostColumn = new QVBoxLayout(host);
    hostColumn->setContentsMargins(16, 6, 16, 6);
    // The message column was made without a parent. This layout puts it under the host, which the
    // scroll area then owns.
    hostColumn->addWidget(m_messages);
    // Takes up the spare height, so a short thread stays at the top.
    hostColumn->addStretch(1);
    m_scroll->setWidget(host);
    // The host follows the viewport's width, which lets the messages wrap, as there is no
    // horizontal scroll bar.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QuietScrollBar::install(m_scroll);
    m_scroll->setAccessibleName(QStringLiteral("Thread messages"));
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    // A copy for the send function, which captures no pointer to the sheet, so a reply under way
    // does not depend on the sheet still being there.
    const QString root = m_rootID;
    m_composer = new ChatComposer(
        store, QStringLiteral("Reply\u2026"), nullptr, false,
        [guarded, root](QString text, QList<ChatMention> mentions) {
            return sendReply(guarded, root, std::move(text), std::move(mentions));
        },
        this);
    column->addWidget(m_composer);

    if (store) {
        for (auto signal : {&ChatStore::messagesChanged, &ChatStore::reactionsByMessageChanged,
                            &ChatStore::authorsChanged, &ChatStore::cardTitlesChanged})
            connect(store, signal, this, &ThreadSheet::refresh);
    }
    // The signals report only later changes, so the first fill is done by hand.
    refresh();
    m_composer->field()->setFocus();
}

QString ThreadSheet::replyCountText() const
{
    if (!m_store || !m_store->message(m_rootID))
        return QString();
    return countText(m_store->replyCount(m_rootID));
}

void ThreadSheet::refresh()
{
    if (!m_store)
        return;
    QList<ChatMessageColumn::Entry> entries;
    // Without the root in the store, both its bubble and the count line are left out, and any
    // replies found are still listed.
    if (const std::optional<PlannerBoardChatMessage> root = m_store->message(m_rootID)) {
        entries.append({root, root->id});
        // The key carries the count, so the line is made again when it changes.
        entries.append({std::nullopt, countKey + QString::number(m_store->replyCount(m_rootID))});
    }
    for (const PlannerBoardChatMessage &reply : m_store->replies(m_rootID))
        entries.append({reply, reply.id});
    m_messages->setEntries(std::move(entries));
}

// The parameters are taken by value because a coroutine keeps its own copies of them while it is
// suspended; references could outlive what they point to.
QCoro::Task<bool> ThreadSheet::sendReply(QPointer<ChatStore> store, QString rootID, QString text,
                                         QList<ChatMention> mentions)
{
    if (!store)
        co_return false;
    store->clearLastError();
    // The store is not touched after this wait, only the outcome, so it may be gone by the time
    // the coroutine resumes.
    const WriteOutcome outcome = co_await store->send(text, rootID, std::nullopt, false, mentions);
    co_return outcome.isDone();
}
