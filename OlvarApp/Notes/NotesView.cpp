#include "OlvarApp/Notes/NotesView.h"

#include "OlvarApp/Notes/NoteList.h"
#include "OlvarApp/Notes/NotesRules.h"

#include "OlvarData/Notes/NotesStore.h"

#include "OlvarUI/Components/BarSymbolButton.h"
#include "OlvarUI/Components/Hairline.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The rounded well around the search field.
class SearchBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Painting::roundedRect(painter, QRectF(rect()), 8, oColor(OColors::surface), oColor(OColors::hairline), 1);
    }
};

// A symbol alone, at a size, in a token's colour.
SymbolLabel *glyph(const QString &symbol, qreal size, QWidget *parent)
{
    auto *label = new SymbolLabel(symbol, QString(), OFont::system(size), OColors::inkTertiary, parent);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QVBoxLayout *centredStack(QWidget *parent, int spacing, int margin)
{
    auto *stack = new QVBoxLayout(parent);
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->setSpacing(spacing);
    stack->setAlignment(Qt::AlignCenter);
    return stack;
}

} // namespace

NotesView::NotesView(NotesStore *store, std::optional<NoteEditor::Saving> saving, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_saving(saving ? std::move(*saving) : NoteEditor::Saving::through(store))
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_searching(store ? store->searchTexts() : nullptr)
{
    setAccessibleName(QStringLiteral("Notes"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The screen's own header stands in for a toolbar: its title and "New note".
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 12, 12);
    auto *title = plainLabel(QStringLiteral("Notes"), OFont::title3(), this);
    title->setObjectName(QStringLiteral("screenTitle"));
    header->addWidget(title);
    header->addStretch(1);
    m_new = barSymbolButton(QStringLiteral("square.and.pencil"), QStringLiteral("New note"), this);
    connect(m_new, &QAbstractButton::clicked, this, [this] { createNote(true); });
    header->addWidget(m_new);
    outer->addLayout(header);
    outer->addWidget(new Hairline(this));

    auto *panes = new QHBoxLayout;
    panes->setSpacing(0);
    outer->addLayout(panes, 1);

    // The list pane: an empty state, or the search and the list.
    m_listPane = new QStackedWidget(this);
    m_listPane->setFixedWidth(listWidth);
    auto *empty = new QWidget(m_listPane);
    auto *emptyStack = centredStack(empty, 12, 16);
    emptyStack->addWidget(glyph(QStringLiteral("note.text"), 26, empty), 0, Qt::AlignHCenter);
    auto *noNotes = plainLabel(QStringLiteral("No notes yet"), OFont::callout(), empty);
    noNotes->setObjectName(QStringLiteral("secondaryText"));
    emptyStack->addWidget(noNotes, 0, Qt::AlignHCenter);
    auto *emptyNew = new OButton(OButton::Style::Primary, QStringLiteral("New note"), empty);
    emptyNew->setMaximumWidth(160);
    emptyNew->setAccessibleName(QStringLiteral("New note"));
    m_emptyNew = emptyNew;
    connect(m_emptyNew, &QAbstractButton::clicked, this, [this] { createNote(false); });
    emptyStack->addWidget(emptyNew, 0, Qt::AlignHCenter);
    m_listPane->addWidget(empty);

    auto *listPage = new QWidget(m_listPane);
    auto *listStack = new QVBoxLayout(listPage);
    listStack->setContentsMargins(0, 0, 0, 0);
    listStack->setSpacing(0);
    m_searchBox = new SearchBox(listPage);
    auto *searchRow = new QHBoxLayout(m_searchBox);
    searchRow->setContentsMargins(8, 6, 8, 6);
    searchRow->setSpacing(6);
    searchRow->addWidget(glyph(QStringLiteral("magnifyingglass"), 11, m_searchBox));
    m_search = new QLineEdit(m_searchBox);
    m_search->setPlaceholderText(QStringLiteral("Search notes"));
    m_search->setAccessibleName(QStringLiteral("Search notes"));
    m_search->setFrame(false);
    m_search->setFont(OFont::footnote());
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchRow->addWidget(m_search, 1);
    OSymbolButton::Look clearLook;
    clearLook.symbol = QStringLiteral("xmark.circle.fill");
    clearLook.symbolSize = 13;
    clearLook.tint = OColors::inkTertiary;
    m_clear = new OSymbolButton(clearLook, m_searchBox);
    m_clear->setToolTip(QStringLiteral("Clear search"));
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    connect(m_clear, &QAbstractButton::clicked, m_search, &QLineEdit::clear);
    searchRow->addWidget(m_clear);
    auto *searchMargin = new QVBoxLayout;
    searchMargin->setContentsMargins(8, 8, 8, 4);
    searchMargin->addWidget(m_searchBox);
    listStack->addLayout(searchMargin);
    m_model = new NoteListModel(this);
    m_list = new NoteListView(m_model, listPage);
    listStack->addWidget(m_list, 1);
    m_listPane->addWidget(listPage);
    panes->addWidget(m_listPane);

    auto *divider = new Hairline(this);
    divider->setFixedWidth(1);
    divider->setMaximumHeight(QWIDGETSIZE_MAX);
    divider->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    panes->addWidget(divider);

    m_detail = new QStackedWidget(this);
    m_emptyDetail = new QWidget(m_detail);
    auto *detailStack = centredStack(m_emptyDetail, 8, 0);
    detailStack->addWidget(glyph(QStringLiteral("note.text"), 30, m_emptyDetail), 0, Qt::AlignHCenter);
    auto *jot = plainLabel(QStringLiteral("Jot things down"), OFont::callout(), m_emptyDetail);
    jot->setObjectName(QStringLiteral("secondaryText"));
    detailStack->addWidget(jot, 0, Qt::AlignHCenter);
    auto *yours = plainLabel(QStringLiteral("Notes are yours across every workspace."), OFont::caption(), m_emptyDetail);
    yours->setObjectName(QStringLiteral("tertiaryText"));
    detailStack->addWidget(yours, 0, Qt::AlignHCenter);
    m_detail->addWidget(m_emptyDetail);
    panes->addWidget(m_detail, 1);

    connect(m_search, &QLineEdit::textChanged, this, &NotesView::refresh);
    connect(m_list, &NoteListView::noteChosen, this, &NotesView::select);
    connect(m_list, &NoteListView::deleteAsked, this, &NotesView::askToDelete);
    connect(m_list, &NoteListView::menuAsked, this, &NotesView::showMenu);
    if (m_store)
        connect(m_store, &NotesStore::notesChanged, this, &NotesView::refresh);
    // The editor says whether the open note's text waits for the backend.
    if (m_store)
        connect(m_store, &NotesStore::unsavedChanged, this, &NotesView::refresh);
    if (m_store)
        connect(m_store, &NotesStore::lastErrorChanged, this, &NotesView::showError);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &NotesView::restyle);
    restyle();
    refresh();
}

NotesView::~NotesView()
{
    // The editor saves what is pending as it goes; it must go while the store is still known.
    delete m_editor;
    m_editor = nullptr;
}

void NotesView::setClock(NoteEditor::Clock clock)
{
    m_clock = std::move(clock);
    if (m_editor)
        m_editor->setClock(m_clock);
    refresh();
}

QAbstractButton *NotesView::clearSearchButton() const
{
    return m_clear;
}

QAbstractButton *NotesView::newNoteButton() const
{
    return m_new;
}

bool NotesView::showsEmptyList() const
{
    return m_listPane->currentIndex() == 0;
}

bool NotesView::showsEmptyDetail() const
{
    return m_detail->currentWidget() == m_emptyDetail;
}

void NotesView::refresh()
{
    const QList<PlannerNote> notes = m_store ? m_store->notes() : QList<PlannerNote>();
    m_listPane->setCurrentIndex(notes.isEmpty() ? 0 : 1);
    // The clear button follows the field as typed: spaces alone still show it.
    m_clear->setVisible(!m_search->text().isEmpty());

    const std::optional<PlannerNote> shown = NotesRules::shownNote(notes, m_selectedID);
    const NotesRules::Listing listing = NotesRules::split(notes, m_searching.visible(notes, m_search->text()));
    // A note added, removed or moved springs the list; a query or an edit in place does not.
    bool reordered = false;
    if (notes.constData() != m_seenNotes.constData() || notes.size() != m_seenNotes.size()) {
        QStringList order;
        order.reserve(notes.size());
        for (const PlannerNote &note : notes)
            order.append(note.id);
        reordered = m_storeOrder && *m_storeOrder != order;
        m_storeOrder = std::move(order);
        m_seenNotes = notes;
    }
    const QList<NoteListModel::Entry> before = m_model->entries();
    const QList<PlannerNote> notesBefore = m_model->notes();
    m_model->setNow(m_clock());
    m_model->show(notes, listing, shown ? shown->id : QString());
    if (reordered)
        m_list->moveFrom(before, notesBefore);
    if (shown) {
        const int row = m_model->rowOf(shown->id);
        if (row >= 0)
            m_list->showCurrent(row);
    }

    // One editor for one note: another note gets a fresh one, and the old one saves as it goes.
    if (m_editor && (!shown || m_editor->note().id != shown->id)) {
        // The change may come from the editor's own button (a pin that re-sorts the list): it
        // saves now and goes once that click is over.
        m_detail->removeWidget(m_editor);
        m_editor->hide();
        m_editor->saveNow();
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    if (shown && !m_editor) {
        m_editor = new NoteEditor(*shown, m_saving, m_detail);
        m_editor->setClock(m_clock);
        connect(m_editor, &NoteEditor::deleteRequested, this, &NotesView::askToDelete);
        m_detail->addWidget(m_editor);
    } else if (shown) {
        m_editor->setNote(*shown);
    }
    m_detail->setCurrentWidget(m_editor ? static_cast<QWidget *>(m_editor) : m_emptyDetail);
}

void NotesView::select(const PlannerNote &note)
{
    m_selectedID = note.id;
    refresh();
}

void NotesView::createNote(bool clearSearch)
{
    // Until the server answers with the note, keys go to its pane: left on the button, a space
    // typed as the title begins pressed it again and made a second note.
    if (QWidget *focused = focusWidget(); focused == m_new || focused == m_emptyNew)
        m_detail->setFocus(Qt::OtherFocusReason);
    [](QPointer<NotesView> self, QPointer<NotesStore> store, bool clearSearch) -> QCoro::Task<void> {
        if (!store)
            co_return;
        const std::optional<PlannerNote> created = co_await store->create();
        if (!self || !created)
            co_return;
        self->m_selectedID = created->id;
        if (clearSearch)
            self->m_search->clear();
        self->refresh();
        // The keyboard goes on with the new note's title. Left where it was, it typed into the
        // search (which the list took over from the empty state's button) or pressed the button
        // again with a space, making a second note.
        if (self->m_editor && self->m_editor->note().id == created->id)
            self->m_editor->titleField()->setFocus(Qt::OtherFocusReason);
    }(this, m_store, clearSearch);
}

void NotesView::togglePin(const PlannerNote &note)
{
    [](QPointer<NotesStore> store, PlannerNote note) -> QCoro::Task<void> {
        if (!store)
            co_return;
        // A refusal is the store's last error, which the screen shows.
        co_await store->togglePin(std::move(note));
    }(m_store, note);
}

void NotesView::showError()
{
    const std::optional<QString> error = m_store ? m_store->lastError() : std::nullopt;
    // A load that failed leaves the list as it was: what shows is still the user's notes, and the
    // sync line tells that the backend cannot be reached.
    if (error == NotesStore::loadFailure() && !m_store->notes().isEmpty())
        return;
    const QPointer<NotesStore> owner(m_store);
    OAlert::showError(m_errorAlert, error, QStringLiteral("Notes"), m_store,
                      [owner] {
                          if (owner)
                              owner->setLastError(std::nullopt);
                      },
                      this);
}

void NotesView::askToDelete(const PlannerNote &note)
{
    if (m_confirmation)
        return;
    // Any way of closing other than the destructive button leaves the note.
    m_confirmation = OAlert::confirm(this, QStringLiteral("Delete this note?"), QStringLiteral("This can't be undone."),
                                     NotesRules::deleteButtonText(note), OAlert::Role::Destructive,
                                     [this, note] { deleteConfirmed(note); });
}

void NotesView::deleteConfirmed(const PlannerNote &note)
{
    [](QPointer<NotesView> self, QPointer<NotesStore> store, PlannerNote note) -> QCoro::Task<void> {
        if (!store)
            co_return;
        co_await store->remove(note);
        if (!self)
            co_return;
        if (self->m_selectedID == note.id)
            self->m_selectedID.reset();
        self->refresh();
    }(this, m_store, note);
}

void NotesView::showMenu(const PlannerNote &note, const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor tint = oColor(OColors::ink);
    menu->addAction(Symbols::icon(QStringLiteral("pin"), tint), note.isPinned ? QStringLiteral("Unpin")
                                                                              : QStringLiteral("Pin"),
                    this, [this, note] { togglePin(note); });
    menu->addAction(Symbols::icon(QStringLiteral("trash"), oColor(OColors::priorityHigh)), QStringLiteral("Delete"),
                    this, [this, note] { askToDelete(note); });
    menu->popup(globalPos);
}

void NotesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    [](QPointer<NotesStore> store) -> QCoro::Task<void> {
        if (store)
            co_await store->refreshIfStale(60);
    }(m_store);
}

void NotesView::restyle()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, oColor(OColors::paper));
    setPalette(palette);
    tint(findChild<QLabel *>(QStringLiteral("screenTitle")), OColors::ink);
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("secondaryText")))
        tint(label, OColors::inkSecondary);
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("tertiaryText")))
        tint(label, OColors::inkTertiary);
    tint(m_search, OColors::ink);
    QPalette field = m_search->palette();
    field.setColor(QPalette::PlaceholderText, oColor(OColors::inkTertiary));
    m_search->setPalette(field);
    m_list->viewport()->update();
}
