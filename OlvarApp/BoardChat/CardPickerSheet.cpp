/*
 * Lets the user search a board's cards and pick one, whose ID goes to the onPick callback before
 * the dialog closes. A stack holds four pages, and setState() shows the one for loading, failure,
 * list or no cards. load() reads the cards once into m_cards; rebuildList() then filters that copy
 * for each change of the search text without another read. The constructor only shows the spinner:
 * whoever opens the picker must call load().
 */
#include "OlvarApp/BoardChat/CardPickerSheet.h"

#include "OlvarApp/BoardChat/ChatPaintedButton.h"
#include "OlvarApp/BoardChat/ChatViewRules.h"
#include "OlvarApp/Boards/SheetLook.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsRepository.h"

#include "Platform/BackendClient/BackendClient.h"

#include "OlvarUI/Components/Hairline.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlatformChip.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Components/SpinnerDot.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// One card: its stage's dot, its title on one line and its platform.
ChatPaintedButton *pickerRow(const PlannerCard &card, QWidget *parent)
{
    const QString title = card.title;
    const QColor dot = CardMeta::dotColor(card.status);
    const OChip::Look chip = PlatformChip::lookFor(card.platform);
    // The painter captures copies of the title, dot and chip because it runs long after the card,
    // an element of rebuildList()'s local list, is gone.
    auto *row = new ChatPaintedButton(
        title, QSize(300, 44),
        [title, dot, chip](QPainter &painter, const QRectF &box) {
            Painting::roundedRect(painter, box, 10, oColor(OColors::surface));
            const QRectF inner = box.adjusted(14, 0, -12, 0);
            painter.setPen(Qt::NoPen);
            painter.setBrush(dot);
            // Centred on the row's height: in a box 44 pixels high the 7-pixel dot runs from 18.5
            // to 25.5.
            painter.drawEllipse(QRectF(inner.left(), inner.center().y() - 3.5, 7, 7));
            const QSize chipSize = OChip::measure(chip);
            const QRectF chipBox(inner.right() - chipSize.width(), inner.center().y() - chipSize.height() / 2.0,
                                 chipSize.width(), chipSize.height());
            OChip::paint(painter, chipBox, chip);
            // The title starts 15 pixels in, past the 7-pixel dot and a gap of 8, and stops 8
            // short of the chip. In a box 300 wide with a 60-pixel chip, the inner area runs from
            // 14 to 288, the chip starts at 228 and the title spans 29 to 220.
            Painting::text(painter, QRectF(inner.left() + 15, inner.top(), chipBox.left() - inner.left() - 23, inner.height()),
                           title, OFont::body(), oColor(OColors::ink));
        },
        parent);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setFocusRadius(10);
    return row;
}

QWidget *centred(QWidget *parent, const QList<QWidget *> &children)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setSpacing(8);
    column->addStretch(1);
    for (QWidget *child : children) {
        // The page takes over the widgets, so callers can make them without a parent.
        child->setParent(page);
        column->addWidget(child, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

} // namespace

CardPickerSheet::CardPickerSheet(QString boardID, std::shared_ptr<OlvarSupabase> supabase,
                                 std::function<void(const QString &)> onPick, QWidget *parent)
    : QDialog(parent)
    , m_boardID(std::move(boardID))
    , m_supabase(std::move(supabase))
    , m_onPick(std::move(onPick))
    , m_body(new QStackedWidget(this))
    , m_search(new QLineEdit)
    , m_scroll(new QScrollArea)
{
    setWindowTitle(QStringLiteral("Attach card"));
    setFixedSize(460, 520);
    // Picking a card is a step inside the chat: the picker takes the chat sheet's whole place.
    SheetPresenter::attach(this, SheetPresenter::Stacking::CoversSheetBelow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 12, 16, 8);
    auto *cancel = new OButton(OButton::Style::Secondary, QStringLiteral("Cancel"), this);
    cancel->setMinimumWidth(80);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(cancel);
    titleRow->addStretch(1);
    titleRow->addWidget(SheetLook::label(QStringLiteral("Attach card"), OFont::headline(), OColors::ink, this));
    titleRow->addStretch(1);
    // Balances the Cancel button's minimum width of 80, so the title sits in the middle of the
    // row.
    titleRow->addSpacing(80);
    column->addLayout(titleRow);
    column->addWidget(m_body, 1);

    m_loading = centred(m_body, {new SpinnerDot(nullptr, 22, OColors::ink)});
    auto *retry = new OButton(OButton::Style::Secondary, QStringLiteral("Retry"));
    connect(retry, &QAbstractButton::clicked, this, &CardPickerSheet::retry);
    m_failed = centred(m_body, {SheetLook::label(QStringLiteral("Couldn't load cards."), OFont::callout(),
                                                 OColors::inkSecondary, nullptr),
                                retry});
    m_noCards = centred(m_body, {SheetLook::label(QStringLiteral("No cards on this board yet."), OFont::callout(),
                                                  OColors::inkSecondary, nullptr)});

    m_listPage = new QWidget(m_body);
    auto *listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 4, 16, 10);
    searchRow->setSpacing(8);
    searchRow->addWidget(SheetLook::symbol(QStringLiteral("magnifyingglass"), 16, OColors::inkTertiary, m_listPage));
    // The search field and the scroll area were made in the initializer list, before this page
    // existed, so they join it only now.
    m_search->setParent(m_listPage);
    m_search->setPlaceholderText(QStringLiteral("Search cards"));
    m_search->setAccessibleName(QStringLiteral("Search cards"));
    m_search->setFrame(false);
    m_search->setFont(OFont::body());
    searchRow->addWidget(m_search, 1);
    listColumn->addLayout(searchRow);
    listColumn->addWidget(new Hairline(m_listPage));
    m_scroll->setParent(m_listPage);
    m_scroll->setAccessibleName(QStringLiteral("Cards"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listColumn->addWidget(m_scroll, 1);

    // Being children of the stack does not make these widgets its pages; setCurrentWidget() needs
    // them added, so this comes before the first setState().
    for (QWidget *page : {m_loading, m_failed, m_listPage, m_noCards})
        m_body->addWidget(page);
    connect(m_search, &QLineEdit::textChanged, this, &CardPickerSheet::rebuildList);
    setState(State::Loading);
}

void CardPickerSheet::setState(State state)
{
    m_state = state;
    switch (state) {
    case State::Loading:
        m_body->setCurrentWidget(m_loading);
        break;
    case State::Failed:
        m_body->setCurrentWidget(m_failed);
        break;
    case State::List:
        m_body->setCurrentWidget(m_listPage);
        break;
    case State::NoCards:
        m_body->setCurrentWidget(m_noCards);
        break;
    }
}

QCoro::Task<void> CardPickerSheet::load(QPointer<CardPickerSheet> sheet)
{
    if (!sheet)
        co_return;
    sheet->setState(State::Loading);
    // The repository and the board ID live in the coroutine's frame, so the pending read does not
    // reach back into a sheet that may have been deleted.
    const BoardsRepository repository(sheet->m_supabase->client());
    const QString boardID = sheet->m_boardID;
    std::optional<QList<PlannerCard>> cards;
    // A failed read leaves the optional without a value, which keeps it apart from a successful
    // read of an empty board: the first leads to Retry, the second to the page without cards.
    try {
        cards = co_await repository.cards(boardID);
    } catch (const std::exception &) {
    }
    // The user may have cancelled during the read; nothing of the sheet may be touched before this
    // check.
    if (!sheet)
        co_return;
    if (!cards) {
        sheet->setState(State::Failed);
        co_return;
    }
    sheet->m_cards = std::move(*cards);
    // Filled before the page is switched, so the list does not appear without its rows.
    sheet->rebuildList();
    // Judged by the cards read, not by the rows shown: a search without a match stays on the list
    // page, where the user can still change the text.
    sheet->setState(sheet->m_cards.isEmpty() ? State::NoCards : State::List);
}

void CardPickerSheet::retry()
{
    // load() switches to the spinner before its first suspension, which takes the Retry button off
    // screen and keeps a second click from starting another read.
    load(QPointer<CardPickerSheet>(this));
}

void CardPickerSheet::rebuildList()
{
    // Filters the full list each time, so shortening the search text brings cards back.
    const QList<PlannerCard> shown = ChatViewRules::pickerCards(m_cards, m_search->text());
    m_shown.clear();
    auto *host = new QWidget;
    auto *list = new QVBoxLayout(host);
    list->setContentsMargins(16, 12, 16, 12);
    list->setSpacing(6);
    for (const PlannerCard &card : shown) {
        ChatPaintedButton *row = pickerRow(card, host);
        // The click handler needs its own copy of the ID, since the card goes away with the local
        // list at the end of this method.
        const QString id = card.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { pick(id); });
        list->addWidget(row);
        // Kept in the order of the rows, so shownTitles() answers what the list shows without
        // looking into the widgets.
        m_shown.append(card.title);
    }
    list->addStretch(1);
    // The scroll area deletes its previous widget here, and with it the old rows and their
    // connections. The new host already has its layout, as QScrollArea expects.
    m_scroll->setWidget(host);
    m_scroll->viewport()->setAutoFillBackground(false);
}

QStringList CardPickerSheet::shownTitles() const
{
    return m_shown;
}

void CardPickerSheet::pick(const QString &cardID)
{
    // The choice is delivered while the picker is still open, so the chat has its card before
    // accept() closes the dialog. The test matters because calling an empty std::function throws.
    if (m_onPick)
        m_onPick(cardID);
    accept();
}
