/*
 * Shows the archived cards as a scrolling list of month sections, or a page with a short text when
 * there are none, and hands restore and delete to the store. A change of the search text or of the
 * store's cards runs rebuild, which makes the whole list anew. Rows call back into the sheet with
 * their own copy of the card. Neither restore nor delete touches the list here; a row goes when
 * the store signals cardsChanged.
 */
#include "OlvarApp/Boards/ArchiveSheet.h"

#include "OlvarApp/Boards/ArchiveSections.h"
#include "OlvarApp/Boards/BoardPrompts.h"
#include "OlvarApp/Boards/SheetLook.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Boards/BoardsStore.h"

#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/Hairline.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Components/OAlert.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// One archived card: its title and badge (a tap opens it), restore and delete.
class ArchiveRow : public QWidget
{
public:
    ArchiveRow(const PlannerCard &card, ArchiveSheet *sheet, QWidget *parent)
        : QWidget(parent)
        , m_card(card)
        , m_sheet(sheet)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        auto *text = new QVBoxLayout;
        text->setSpacing(3);
        auto *title = SheetLook::label(card.title, OFont::callout(), OColors::ink, this);
        // The title's own width is ignored, so a long title can't widen the row past the fixed
        // sheet, where horizontal scrolling is off.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        text->addWidget(title);
        const bool published = ArchiveSections::isPublished(card);
        auto *badgeRow = new QHBoxLayout;
        badgeRow->setSpacing(4);
        if (published) {
            badgeRow->addWidget(SheetLook::symbol(QStringLiteral("checkmark.circle"), 12, OColors::inkSecondary, this));
        }
        badgeRow->addWidget(SheetLook::label(ArchiveSections::badge(card), OFont::caption(),
                                  published ? OColors::inkSecondary : OColors::inkTertiary, this));
        badgeRow->addStretch(1);
        text->addLayout(badgeRow);
        row->addLayout(text, 1);
        auto *restore
            = button(QStringLiteral("arrow.uturn.backward"), OColors::inkSecondary, QStringLiteral("Restore to board"));
        auto *remove = button(QStringLiteral("trash"), OColors::priorityHigh, QStringLiteral("Delete permanently"));
        row->addWidget(restore);
        row->addWidget(remove);
        // Both handlers hold a copy of the card and use nothing of the row, which a rebuild
        // deletes.
        QObject::connect(restore, &QAbstractButton::clicked, sheet, [sheet, card] { sheet->restore(card); });
        QObject::connect(remove, &QAbstractButton::clicked, sheet, [sheet, card] { sheet->askToDelete(card); });
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Painting::roundedRect(p, rect(), 12, oColor(OColors::surface), oColor(OColors::hairline), 1);
    }
    // A press that is dragged off the row before release opens nothing. Clicks on the two buttons
    // are taken by the buttons and don't reach this handler.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_sheet->openAndClose(m_card);
    }

private:
    OSymbolButton *button(const QString &symbol, const ODynamicColor &tint, const QString &help)
    {
        return SheetLook::symbolButton(symbol, 14, tint, 26, help, this);
    }

    PlannerCard m_card;
    // Not owned. The row sits inside the sheet's widget tree, so the sheet outlives it.
    ArchiveSheet *m_sheet;
};

} // namespace

// The two pages are created with m_body as parent, so m_body must stay declared before them in the
// class: members are initialised in the order of declaration.
ArchiveSheet::ArchiveSheet(BoardsStore *store, AuthSession *session, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_session(session)
    , m_search(new QLineEdit(this))
    , m_body(new QStackedWidget(this))
    , m_scroll(new QScrollArea(m_body))
    , m_empty(new QWidget(m_body))
{
    setWindowTitle(QStringLiteral("Archive"));
    SheetPresenter::attach(this);
    m_scroll->setAccessibleName(QStringLiteral("Archived cards"));
    setFixedSize(540, 580);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addLayout(SheetLook::titleRow(this, QStringLiteral("Archive"), QMargins(16, 12, 16, 4)));

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 12);
    searchRow->setSpacing(8);
    searchRow->addWidget(SheetLook::symbol(QStringLiteral("magnifyingglass"), 16, OColors::inkTertiary, this));
    m_search->setPlaceholderText(QStringLiteral("Search archive"));
    m_search->setAccessibleName(QStringLiteral("Search archive"));
    m_search->setFrame(false);
    m_search->setFont(OFont::body());
    searchRow->addWidget(m_search, 1);
    column->addLayout(searchRow);
    column->addWidget(new Hairline(this));

    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    QLabel *box = SheetLook::symbol(QStringLiteral("archivebox"), 30, OColors::inkTertiary, m_empty);
    box->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(box);
    auto *emptyText = SheetLook::label(QString(), OFont::callout(), OColors::inkSecondary, m_empty);
    // The label is no member; rebuild and emptyText find it by this name and use the result
    // unchecked, so the name must be the same in all three places.
    emptyText->setObjectName(QStringLiteral("archiveEmptyText"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    m_body->addWidget(m_scroll);
    m_body->addWidget(m_empty);
    column->addWidget(m_body, 1);

    connect(m_search, &QLineEdit::textChanged, this, &ArchiveSheet::rebuild);
    connect(store, &BoardsStore::cardsChanged, this, &ArchiveSheet::rebuild);
    // Fills the sheet at once, since the signals above report only later changes.
    rebuild();
}

// Filters, groups and then builds a fresh widget tree. m_shown is filled beside the widgets and
// cleared first, so it stays empty when the empty page shows.
void ArchiveSheet::rebuild()
{
    if (!m_store)
        return;
    const QString search = m_search->text();
    const QList<PlannerCard> archived = ArchiveSections::archivedCards(m_store->cards(), search);
    m_shown.clear();
    if (archived.isEmpty()) {
        // The wording depends on the search text alone: with any text typed, even a space, it is
        // "No matches", also when the archive holds no cards at all.
        m_empty->findChild<QLabel *>(QStringLiteral("archiveEmptyText"))
            ->setText(search.isEmpty() ? QStringLiteral("Nothing archived yet") : QStringLiteral("No matches"));
        m_body->setCurrentWidget(m_empty);
        // The previous list stays in the hidden scroll page until a later rebuild has cards to
        // show.
        return;
    }
    // Read before the list is replaced and put back afterwards, so a restore or delete doesn't
    // throw the reader to the top. The scroll bar limits the value to its range, which matters
    // when the new list is shorter.
    const int scroll = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    auto *host = new QWidget;
    auto *list = new QVBoxLayout(host);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(16);
    QFont captionFont = OFont::caption();
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    for (const ArchiveSections::Section &section : ArchiveSections::sections(archived)) {
        auto *sectionColumn = new QVBoxLayout;
        sectionColumn->setSpacing(8);
        sectionColumn->addWidget(SheetLook::label(section.title.toUpper(), captionFont, OColors::inkSecondary, host));
        m_shown.append(section.title.toUpper());
        for (const PlannerCard &card : section.cards) {
            sectionColumn->addWidget(new ArchiveRow(card, this, host));
            // Two leading spaces set a card apart from its section: "MARCH 2025", then "  Title".
            m_shown.append(QStringLiteral("  ") + card.title);
        }
        list->addLayout(sectionColumn);
    }
    list->addStretch(1);
    host->setAutoFillBackground(false);
    // The scroll area takes ownership of the new host and deletes the old one with all its rows.
    m_scroll->setWidget(host);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setValue(scroll);
    m_body->setCurrentWidget(m_scroll);
}

QStringList ArchiveSheet::shownSections() const
{
    return m_shown;
}

bool ArchiveSheet::showsEmptyState() const
{
    return m_body->currentWidget() == m_empty;
}

QString ArchiveSheet::emptyText() const
{
    return m_empty->findChild<QLabel *>(QStringLiteral("archiveEmptyText"))->text();
}

// The signal goes out before the dialog closes, so directly connected receivers have run by the
// time accept is called.
void ArchiveSheet::openAndClose(const PlannerCard &card)
{
    emit openCard(card);
    accept();
}

// The lambda captures nothing and takes its values as parameters, because those are copied into
// the coroutine and live as long as it does. Captures would die with the temporary lambda at the
// end of the statement, while the coroutine may still be waiting. The task is not awaited, so the
// call returns at the first suspension.
void ArchiveSheet::restore(const PlannerCard &card)
{
    [](QPointer<BoardsStore> store, PlannerCard card) -> QCoro::Task<void> {
        if (store)
            co_await store->restoreCard(card);
    }(m_store, card);
}

// The permission is read once, when the prompt opens; that one value both shapes the prompt and
// decides whether confirming does anything. Without a session it counts as given.
void ArchiveSheet::askToDelete(const PlannerCard &card)
{
    const bool allowed = !m_session || m_session->canDeleteInApp();
    QPointer<ArchiveSheet> self(this);
    // Closing an earlier prompt first keeps at most one open for this sheet.
    if (m_prompt)
        m_prompt->close();
    m_prompt = BoardPrompts::show(
        this, BoardPrompts::deleteForever(allowed, card.title),
        [self, card, allowed] {
            // The prompt may be answered much later, when the sheet or the store could be gone, so
            // both are checked here and not when asking.
            if (!self || !allowed || !self->m_store)
                return;
            [](QPointer<ArchiveSheet> self, QPointer<BoardsStore> store, PlannerCard card) -> QCoro::Task<void> {
                // Cleared first, so that an error read after the wait can't be one left by an
                // earlier action.
                store->setLastError(std::nullopt);
                const bool deleted = co_await store->deleteCard(card);
                // Sheet and store may have been destroyed during the wait, so both are checked
                // again before either is used. A successful delete needs nothing more here.
                if (deleted || !self || !store)
                    co_return;
                const std::optional<QString> error = store->lastError();
                self->m_deleteError = error.value_or(QStringLiteral("Couldn't delete the card. Please try again."));
                // m_deleteError holds the text while the alert is up; the callback clears it, if
                // the sheet still exists.
                BoardPrompts::showError(self, QStringLiteral("Couldn't delete"), *self->m_deleteError, [self] {
                    if (self)
                        self->m_deleteError.reset();
                });
            }(self, self->m_store, card);
        },
        nullptr);
}
