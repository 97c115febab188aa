/*
 * Turns a list of entries into rows of a lazy column that asks back for what it needs. setEntries
 * stores the entries and hands over their keys with three callbacks: one makes a row's widget, one
 * guesses its height, one tells whether an existing widget still fits. The callbacks find their
 * entry by index in m_entries, so keys and entries must stay in the same order.
 */
#include "OlvarApp/BoardChat/ChatMessageColumn.h"

#include "OlvarApp/BoardChat/ChatBubble.h"

#include "OlvarData/BoardChat/ChatStore.h"

#include "OlvarUI/Components/LazyRowColumn.h"

#include <QVBoxLayout>

ChatMessageColumn::ChatMessageColumn(ChatStore *store, bool showReplyAffordance,
                                     std::function<void(const QString &)> onOpenCard,
                                     std::function<void(const PlannerBoardChatMessage &)> onReply, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_showReplyAffordance(showReplyAffordance)
    , m_onOpenCard(std::move(onOpenCard))
    , m_onReply(std::move(onReply))
    , m_rows(new LazyRowColumn(this))
{
    m_rows->setDividersShown(false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_rows);
}

void ChatMessageColumn::setExtraLine(std::function<QWidget *(QWidget *)> make, std::function<int()> height)
{
    // Both functions are read when a row is made or measured. Without them an extra line is a bare
    // widget with an estimate of 24.
    m_makeExtra = std::move(make);
    m_extraHeight = std::move(height);
}

void ChatMessageColumn::setEntries(QList<Entry> entries)
{
    m_entries = std::move(entries);
    LazyRowColumn::Rows rows;
    for (const Entry &entry : std::as_const(m_entries))
        rows.keys.append(entry.key);
    rows.make = [this](qsizetype index, QWidget *parent) -> QWidget * {
        const Entry &entry = m_entries.at(index);
        if (!entry.message)
            return m_makeExtra ? m_makeExtra(parent) : new QWidget(parent);
        return new ChatBubble(m_store, *entry.message, m_showReplyAffordance, m_onOpenCard, m_onReply, parent);
    };
    rows.estimate = [this](qsizetype index, int width) {
        const Entry &entry = m_entries.at(index);
        if (!entry.message)
            return m_extraHeight ? m_extraHeight() : 24;
        // About one line of text per 40 characters at the bubble's width, and the chrome around it.
        const qsizetype perLine = std::max(10, (width - 90) / 9);
        // At width 490 a line holds (490 - 90) / 9 = 44 characters, so 100 characters give 100 /
        // 44 + 1 = 3 lines and, with nothing else shown, 12 + 20 + 60 = 92. The minimum of 10
        // keeps the divisor above zero in a narrow column.
        const int lines = int(entry.message->bodyText.size() / perLine) + 1;
        return 12 + 20 + lines * 20 + (entry.message->relatedCardId ? 46 : 0) + (entry.message->isApproval() ? 60 : 0)
            + (m_showReplyAffordance ? 25 : 0);
    };
    rows.shows = [this](qsizetype index, const QWidget *widget) {
        const Entry &entry = m_entries.at(index);
        const auto *bubble = qobject_cast<const ChatBubble *>(widget);
        // A line that is not a message carries what it shows in its key.
        if (!entry.message)
            return bubble == nullptr;
        if (!bubble)
            return false;
        // Compares what the bubble was built from with what the store would give now; once the
        // store is gone, no bubble counts as current.
        return m_store && bubble->shown() == ChatBubble::shownFrom(*m_store, *entry.message, m_showReplyAffordance);
    };
    m_rows->setRows(std::move(rows));
}

QList<ChatBubble *> ChatMessageColumn::bubbles() const
{
    QList<ChatBubble *> shown;
    for (QWidget *widget : m_rows->rowWidgets()) {
        if (auto *bubble = qobject_cast<ChatBubble *>(widget))
            shown.append(bubble);
    }
    return shown;
}

ChatBubble *ChatMessageColumn::bubble(const QString &messageID)
{
    // The cast gives null for the key of an extra line, so callers must check the result.
    return qobject_cast<ChatBubble *>(m_rows->rowWidget(messageID));
}
