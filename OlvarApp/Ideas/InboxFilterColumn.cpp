/*
 * Mirrors the store's search, filter, platform and tag as rows of buttons, and writes each click
 * or keystroke back to the store. Nothing here listens to the store, so its owner has to call
 * refresh() after a change, or refreshSearch() when only the search text changed. refresh() throws
 * away all rows and builds them again from the store, while refreshSearch() keeps them and finds
 * the filter rows by their text. Pointers to rows are therefore good only until the next
 * refresh().
 */
#include "OlvarApp/Ideas/InboxFilterColumn.h"

#include "OlvarApp/Ideas/IdeaControls.h"
#include "OlvarApp/Ideas/InboxRowButton.h"
#include "OlvarApp/Ideas/InboxRules.h"

#include "OlvarData/Ideas/IdeasStore.h"

#include "OlvarUI/Components/OSearchField.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Presentation/PipelineStage.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

InboxFilterColumn::InboxFilterColumn(IdeasStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(16);

    auto *search = new OSearchField(QStringLiteral("Search"), this);
    m_search = search->field();
    m_search->setText(m_store->search());
    m_clear = search->clearButton();
    column->addWidget(search);
    // Every keystroke reaches the store as typed.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { m_store->setSearch(text); });
    // Only the store is cleared here; the field follows when showSearch() runs next.
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_store->setSearch(QString()); });

    m_groups = new QWidget(this);
    m_groupsLayout = new QVBoxLayout(m_groups);
    m_groupsLayout->setContentsMargins(0, 0, 0, 0);
    m_groupsLayout->setSpacing(16);
    column->addWidget(m_groups);
    column->addStretch(1);
    refresh();
}

void InboxFilterColumn::showSearch()
{
    // Setting an equal text would still move the cursor to the end, which would disturb typing in
    // the middle of a word. setText() doesn't emit textEdited, so this never writes back to the
    // store.
    if (m_search->text() != m_store->search())
        m_search->setText(m_store->search());
    // The clear button's test is on the text as typed: spaces alone still show it.
    m_clear->setVisible(!m_store->search().isEmpty());
}

// Updates the counts in place, so the rows and their keyboard focus survive each keystroke.
// Selection marks and the platform and tag groups are left as the last refresh() made them.
void InboxFilterColumn::refreshSearch()
{
    showSearch();
    for (const IdeasFilter filter : allCases<IdeasFilter>()) {
        if (InboxRowButton *row = filterRow(IdeasFilters::title(filter)))
            row->setTrailing(InboxRules::countText(m_store->count(filter)));
    }
}

void InboxFilterColumn::refresh()
{
    showSearch();

    // The row that was clicked may be the one being replaced: it goes once its signal is done.
    while (QLayoutItem *item = m_groupsLayout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            // Deletion is delayed, so the old group is detached at once. Otherwise findChild()
            // could still return it, and rowIn() would hand out a row that is about to go.
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt() passes ownership of the layout item to the caller; deleting it doesn't delete
        // the widget it held.
        delete item;
    }

    auto *filters = new QWidget(m_groups);
    filters->setObjectName(QStringLiteral("filters"));
    auto *filterRows = new QVBoxLayout(filters);
    filterRows->setContentsMargins(0, 0, 0, 0);
    filterRows->setSpacing(3);
    for (const IdeasFilter filter : allCases<IdeasFilter>()) {
        auto *button = new InboxRowButton(InboxRowButton::Kind::Filter, IdeasFilters::title(filter), filters);
        button->setSymbol(IdeasFilters::symbol(filter), 12);
        button->setTrailing(InboxRules::countText(m_store->count(filter)));
        button->setSelected(m_store->filter() == filter);
        // The click changes only the store; the highlight moves when refresh() rebuilds the rows.
        connect(button, &QAbstractButton::clicked, this, [this, filter] { m_store->setFilter(filter); });
        filterRows->addWidget(button);
    }
    m_groupsLayout->addWidget(filters);

    // Builds an empty group with its caption and adds it to the column straight away, so the order
    // of calls is the order on screen. The object name is the key by which rowIn() finds the group
    // later.
    const auto group = [this](const QString &name, const QString &header) {
        auto *box = new QWidget(m_groups);
        box->setObjectName(name);
        auto *rows = new QVBoxLayout(box);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        QLabel *caption = IdeaControls::caption(header, box);
        caption->setContentsMargins(8, 0, 8, 2);
        rows->addWidget(caption);
        m_groupsLayout->addWidget(box);
        return std::pair{box, rows};
    };

    const QList<ContentPlatform> platforms = m_store->availablePlatforms();
    // Without platforms the whole group is left out, caption included, and showsPlatformGroup()
    // relies on that.
    if (!platforms.isEmpty()) {
        auto [box, rows] = group(QStringLiteral("platforms"), QStringLiteral("Platform"));
        auto *all = new InboxRowButton(InboxRowButton::Kind::Choice, QStringLiteral("All platforms"), box);
        all->setSymbol(QStringLiteral("square.grid.2x2"), 11);
        all->setSelected(!m_store->platform());
        connect(all, &QAbstractButton::clicked, this, [this] { m_store->setPlatform(std::nullopt); });
        rows->addWidget(all);
        for (const ContentPlatform platform : platforms) {
            auto *button = new InboxRowButton(InboxRowButton::Kind::Choice, CardMeta::label(platform), box);
            button->setSymbol(CardMeta::symbol(platform), 11);
            button->setSelected(m_store->platform() == platform);
            connect(button, &QAbstractButton::clicked, this, [this, platform] { m_store->setPlatform(platform); });
            rows->addWidget(button);
        }
    }

    // Made even when there are no tags, because "Manage tags" has to stay within reach.
    auto [box, rows] = group(QStringLiteral("tags"), QStringLiteral("Tags"));
    // Reads the current tag at the time of the click, not when the row was built. Clicking the
    // selected tag again clears the filter, while clicking another one replaces it.
    const auto clickTag = [this](std::optional<QString> id) {
        m_store->setTagID(InboxRules::tagFilterAfterClick(m_store->tagID(), id));
    };
    if (!m_store->tags().isEmpty()) {
        auto *all = new InboxRowButton(InboxRowButton::Kind::Choice, QStringLiteral("All tags"), box);
        all->setSymbol(QStringLiteral("tag"), 11);
        all->setSelected(!m_store->tagID());
        connect(all, &QAbstractButton::clicked, this, [clickTag] { clickTag(std::nullopt); });
        rows->addWidget(all);
        for (const PlannerTag &tag : m_store->tags()) {
            auto *button = new InboxRowButton(InboxRowButton::Kind::Choice, tag.name, box);
            button->setDot(PipelineStage::colorForKey(tag.color));
            button->setSelected(m_store->tagID() == tag.id);
            // The handler outlives the loop's reference to the tag, so it keeps its own copy of
            // the ID.
            const QString id = tag.id;
            connect(button, &QAbstractButton::clicked, this, [clickTag, id] { clickTag(id); });
            rows->addWidget(button);
        }
    }
    auto *manage = new InboxRowButton(InboxRowButton::Kind::Action, QStringLiteral("Manage tags\u2026"), box);
    manage->setSymbol(QStringLiteral("slider.horizontal.3"), 11);
    connect(manage, &QAbstractButton::clicked, this, &InboxFilterColumn::manageTagsRequested);
    rows->addWidget(manage);
    // Rows added to a shown column would appear only after the next pass of the event loop.
    for (QWidget *row : m_groups->findChildren<QWidget *>())
        row->show();
}

// Looks only inside the named group, so a tag and a platform with the same text don't get mixed
// up. Returns null when the group or the row is missing; of two rows with equal text, the first
// one found is returned.
InboxRowButton *InboxFilterColumn::rowIn(const QString &group, const QString &text) const
{
    const QWidget *box = m_groups->findChild<QWidget *>(group);
    if (!box)
        return nullptr;
    for (InboxRowButton *row : box->findChildren<InboxRowButton *>())
        if (row->text() == text)
            return row;
    return nullptr;
}

InboxRowButton *InboxFilterColumn::filterRow(const QString &title) const
{
    return rowIn(QStringLiteral("filters"), title);
}

InboxRowButton *InboxFilterColumn::platformRow(const QString &label) const
{
    return rowIn(QStringLiteral("platforms"), label);
}

InboxRowButton *InboxFilterColumn::tagRow(const QString &name) const
{
    return rowIn(QStringLiteral("tags"), name);
}

bool InboxFilterColumn::showsPlatformGroup() const
{
    return m_groups->findChild<QWidget *>(QStringLiteral("platforms")) != nullptr;
}
