/*
 * Builds the panel for editing one card and carries its edits to the store. Fields write into a
 * shared draft editor, whose signals drive the save chip, the publish button and the error alert,
 * while the section stack calls back here for section widgets. The card's board is resolved
 * separately and announced by `boardChanged`. Closing and publishing first commit pending typing
 * and ask the editor whether the panel may close; deleting skips that and discards the draft once
 * the store confirms. The panel may be destroyed while these steps wait, so they check a guarded
 * pointer after each wait.
 */
#include "OlvarApp/CardInspector/CardDetailInspector.h"

#include "OlvarCore/Rules/BoardColumnRules.h"
#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardDraft/CardBoardLookup.h"
#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarData/CardDraft/CardFeaturesModel.h"
#include "OlvarData/CardVoiceNotes/CardVoiceNotesStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarApp/CardInspector/CardPendingSaves.h"
#include "OlvarApp/CardInspector/CardPostGroup.h"
#include "OlvarApp/CardInspector/CardPropertyControls.h"
#include "OlvarApp/SectionLook/CardReferenceLinks.h"
#include "OlvarApp/CardInspector/CardScriptFields.h"
#include "OlvarApp/CardInspector/CardSectionStack.h"
#include "OlvarApp/CardInspector/CardTaxonomyRow.h"
#include "OlvarUI/Components/GrowingTextEdit.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarApp/SectionLook/InspectorPills.h"
#include "OlvarApp/CardInspector/InspectorPlaceholders.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/Checklist/CardChecklistSection.h"
#include "OlvarApp/Deals/CardSponsorshipSection.h"
#include "OlvarApp/LivePosts/CardLivePostsSection.h"
#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/ScriptComments/CardScriptCommentsButton.h"
#include "OlvarApp/Services/CardModes.h"
#include "OlvarApp/VoiceNotes/CardVoiceNotesSection.h"
#include "OlvarUI/Components/QuietScrollBar.h"
#include "OlvarUI/Layout/OFlowLayout.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The numbers only mark which sections can share one widget, and they must match the cases in
// `sectionGroupView`. Types and Tags both give 1 and can share a taxonomy row; Checklist gives
// nothing and stands alone.
std::optional<int> sectionGroupKind(CardSection section)
{
    switch (section) {
    case CardSection::DueDate:
    case CardSection::Priority:
        return 0;
    case CardSection::Types:
    case CardSection::Tags:
        return 1;
    case CardSection::Caption:
    case CardSection::Hashtags:
        return 2;
    default:
        return std::nullopt;
    }
}

// Items are moved under the new host whatever parent they were built with, so they are destroyed
// together with the row.
QWidget *flowOf(const QList<QWidget *> &items, QWidget *parent)
{
    auto *host = new QWidget(parent);
    auto *flow = new OFlowLayout(8, host);
    for (QWidget *item : items) {
        item->setParent(host);
        flow->addWidget(item);
    }
    return host;
}

} // namespace

// A session's own client wins over the `supabase` argument, which counts only when there is no
// session. The editor's writer is built from `m_supabase`, so that member has to be declared
// before `m_editor`.
CardDetailInspector::CardDetailInspector(AuthSession *session, BoardsStore *store, PlannerCard card,
                                         CloseAction onClose, QWidget *parent, std::shared_ptr<OlvarSupabase> supabase)
    : QWidget(parent)
    , m_session(session)
    , m_supabase(session ? session->supabase() : std::move(supabase))
    , m_store(store)
    , m_onClose(std::move(onClose))
    , m_editor(new CardDraftEditor(card, std::make_shared<BoardsCardWriter>(store, m_supabase), cardPendingSaveHooks(),
                                   this))
    , m_features(new CardFeaturesModel(this))
    , m_scriptController(new ScriptEditorController(this))
    , m_notesController(new ScriptEditorController(this))
{
    setObjectName(QStringLiteral("cardInspector"));
    InspectorStyle::fill(this, OColors::paper);
    m_modes = CardModes::install(this);
    auto *body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    // Top bar.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(16, 12, 16, 12);
    top->setSpacing(8);
    top->addWidget(InspectorStyle::label(QStringLiteral("Card"), OFont::headline(), OColors::ink, this));
    top->addStretch();
    m_chip = new SaveChip(this);
    m_chip->setObjectName(QStringLiteral("saveChip"));
    connect(m_chip, &QAbstractButton::clicked, m_editor, &CardDraftEditor::saveFromChip);
    top->addWidget(m_chip);
    m_done = new InkCapsuleButton(QStringLiteral("Done"), QString(),
                                  InspectorStyle::weighted(OFont::caption(), QFont::DemiBold), QSizeF(12, 6), false, this);
    m_done->setObjectName(QStringLiteral("doneButton"));
    connect(m_done, &QAbstractButton::clicked, this, &CardDetailInspector::done);
    top->addWidget(m_done);
    body->addLayout(top);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    InspectorStyle::fill(divider, OColors::hairline);
    body->addWidget(divider);

    // Scrolling content.
    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Card details"));
    scroll->setObjectName(QStringLiteral("inspectorScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QuietScrollBar::install(scroll);
    auto *content = new QWidget(scroll);
    InspectorStyle::fill(content, OColors::paper);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(24);

    m_title = new GrowingTextEdit(1, 3, true, content);
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setPlaceholder(QStringLiteral("Card title"));
    m_title->setAccessibleName(QStringLiteral("Card title"));
    InspectorStyle::dress(m_title, OFont::title3(), OColors::ink);
    // The field is filled before its signal is connected, so showing the stored title does not
    // count as an edit.
    m_title->setTextIfChanged(m_editor->draft().title);
    connect(m_title, &QTextEdit::textChanged, this, [this] {
        const QString text = m_title->text();
        m_editor->edit([&](CardDraft &d) { d.title = text; });
    });
    column->addWidget(m_title);

    // Controls get a function instead of the board itself, because `m_board` is still empty while
    // they are built; `resolveBoard` runs at the end of the constructor and may have to fetch.
    const CardPropertyControls::BoardProvider boardOf = [this] { return m_board; };
    CardScriptCommentsButton::Inputs commentsInputs;
    commentsInputs.features = m_features;
    commentsInputs.card = [this] { return m_editor->card(); };
    commentsInputs.session = session;
    commentsInputs.openURL = [](const QUrl &url) { CardReferenceLinks::openMailLink(url); };
    // The comments button shows itself once this card's comments have loaded.
    QWidget *header = flowOf({CardPropertyControls::statusMenu(m_editor, boardOf, content),
                              CardPropertyControls::platformMenu(m_editor, content),
                              new CardScriptCommentsButton(commentsInputs, content)},
                             content);
    header->setObjectName(QStringLiteral("headerRow"));
    connect(this, &CardDetailInspector::boardChanged, header, [this, header] {
        // The stage pill reads the board when it redraws.
        emit m_editor->cardChanged();
        header->update();
    });
    column->addWidget(header);

    // The stack is given callbacks rather than finished widgets. `sectionView` and
    // `sectionGroupView` build a section when asked, and the final stage and note count are worked
    // out afresh on each call.
    CardSectionStack::Inputs inputs;
    inputs.session = session;
    inputs.editor = m_editor;
    inputs.features = m_features;
    inputs.isFinalStage = [this] { return isFinalStage(); };
    inputs.voiceNoteCount = [this] { return voiceNoteCount(); };
    inputs.sections = allCases<CardSection>();
    inputs.groupKind = sectionGroupKind;
    inputs.group = [this](const QList<CardSection> &sections, QWidget *parent) {
        return sectionGroupView(sections, parent);
    };
    inputs.content = [this](CardSection section, QWidget *parent) { return sectionView(section, parent); };
    m_stack = new CardSectionStack(inputs, content);
    column->addWidget(m_stack);
    // The callbacks for the final stage and the note count depend on the board and the voice
    // notes, so a change in either has to refresh the stack.
    connect(this, &CardDetailInspector::boardChanged, m_stack, &CardSectionStack::refresh);
    if (session) {
        if (CardVoiceNotesStore *voice = session->cardVoiceNotesStore())
            connect(voice, &CardVoiceNotesStore::notesByCardChanged, m_stack, &CardSectionStack::refresh);
    }

    m_publish = new InkCapsuleButton(QStringLiteral("Mark as Published"), QStringLiteral("checkmark.circle.fill"),
                                     OFont::headline(), QSizeF(16, 11), true, content);
    m_publish->setObjectName(QStringLiteral("publishButton"));
    connect(m_publish, &QAbstractButton::clicked, this, &CardDetailInspector::requestPublish);
    column->addWidget(m_publish);
    const auto followStatus = [this] {
        m_publish->setVisible(m_editor->draft().status == CardStatus::inEditing());
    };
    // `draftChanged` reports later changes only, so the button's first state is set by hand.
    followStatus();
    connect(m_editor, &CardDraftEditor::draftChanged, this, followStatus);

    auto *remove = new QuietDestructiveButton(QStringLiteral("Delete card"), content);
    remove->setObjectName(QStringLiteral("deleteButton"));
    connect(remove, &QAbstractButton::clicked, this, &CardDetailInspector::requestDelete);
    column->addWidget(remove);
    column->addStretch();
    scroll->setWidget(content);
    body->addWidget(scroll, 1);

    connect(m_editor, &CardDraftEditor::saveStateChanged, this, [this] { m_chip->setState(m_editor->saveState()); });
    connect(m_editor, &CardDraftEditor::saveErrorChanged, this, &CardDetailInspector::showSaveError);
    if (store)
        connect(store, &BoardsStore::boardsChanged, this, &CardDetailInspector::resolveBoard);
    // This comes last because a board already in the store's list makes `boardChanged` fire at
    // once, and the header and stack above must be connected by then to hear it.
    resolveBoard();
}

// `disappear` is called here because a hide that happens inside the base class's destructor no
// longer reaches this class's `hideEvent`. If the panel was hidden earlier, `m_onScreen` is
// already false and nothing is stored twice.
CardDetailInspector::~CardDetailInspector()
{
    // The modes open on the card hand what was typed to the draft while it is still here.
    closeModes(isGoneFromBoard());
    // A host that drops the inspector while it shows still gets the unsaved edits stored.
    if (m_onScreen)
        disappear();
}

bool CardDetailInspector::isGoneFromBoard() const
{
    // Only the active board's cards are listed: a card of another board is never missed.
    if (!m_store || m_editor->card().boardId != m_store->activeBoardID())
        return false;
    const QList<PlannerCard> &cards = m_store->cards();
    const QString id = m_editor->card().id;
    return std::none_of(cards.cbegin(), cards.cend(), [&id](const PlannerCard &card) { return card.id == id; });
}

void CardDetailInspector::closeModes(bool deleted)
{
    // The promise that typing is kept is made only while the card still exists; for a deleted card
    // the second text is empty.
    if (deleted)
        m_modes->closeAll(QStringLiteral("The card was deleted"), QString());
    else
        m_modes->closeAll(QStringLiteral("The card was closed"), QStringLiteral("What you typed is kept on the card."));
}

// Takes a newer copy of the same card. The id stays the same for the panel's whole life, and
// widgets given the id once, such as the script lock banner, rely on that.
void CardDetailInspector::setCard(PlannerCard card)
{
    if (card.id != m_editor->card().id)
        return; // another card gets an inspector of its own
    m_editor->setCard(std::move(card));
}

void CardDetailInspector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Together with `m_onScreen` this test keeps `appear` and `disappear` strictly in
    // pairs.
    if (!event->spontaneous() && !m_onScreen)
        appear();
}

void CardDetailInspector::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window still shows the card; only being taken away is a disappearance.
    if (!event->spontaneous() && m_onScreen)
        disappear();
}

// Runs each time the panel is shown again, not just the first time. Voice notes and features are
// loaded on every run, but tags only while the list is empty, so a user without tags asks again
// each time. Without a session only the editor is told.
void CardDetailInspector::appear()
{
    m_onScreen = true;
    m_editor->appear();
    const PlannerCard card = m_editor->card();
    QPointer<AuthSession> session = m_session;
    if (session) {
        if (IdeasStore *ideas = session->ideasStore(); ideas && ideas->tags().isEmpty())
            ideas->loadTags();
        if (CardVoiceNotesStore *voice = session->cardVoiceNotesStore()) {
            voice->watchBoard(card.boardId);
            voice->load(card.id);
        }
        m_features->load(card, session);
    }
}

// The script and the shoot notes hold typing back for a moment before it reaches the draft. This
// hands it over now, and has to run before the draft is saved or the last words would be left out.
// A controller with nothing pending is skipped.
void CardDetailInspector::commitScripts()
{
    for (ScriptEditorController *controller : {m_scriptController, m_notesController}) {
        if (controller->hasPendingCommit())
            controller->commitHTML();
    }
}

bool CardDetailInspector::anyImageUploading() const
{
    return m_scriptController->isUploadingImage() || m_notesController->isUploadingImage();
}

// Reached from `hideEvent` and from the destructor. Clearing `m_onScreen` is what stops the second
// from repeating the work of the first.
void CardDetailInspector::disappear()
{
    // The last pause of typing reaches the draft before it is stored.
    commitScripts();
    m_onScreen = false;
    m_editor->disappear();
    m_features->stop();
}

// The store's list is preferred, and `boardChanged` is emitted only if the listed board differs
// from the one held, so repeated list updates cause no redraw. A board missing from the list is
// fetched only while none is held, one request at a time. If the fetch finds nothing, the flag is
// cleared and the next call tries again.
void CardDetailInspector::resolveBoard()
{
    const QString boardID = m_editor->card().boardId;
    if (std::optional<PlannerBoard> listed = CardBoardLookup::listed(m_store, boardID)) {
        if (listed != m_board) {
            m_board = std::move(listed);
            emit boardChanged();
        }
        return;
    }
    if (m_board || m_fetchingBoard || !m_supabase)
        return;
    // A card of a board this store has not listed (another workspace's, opened from a link):
    // its own board is read, so that its stages and types are the ones offered.
    m_fetchingBoard = true;
    QPointer<CardDetailInspector> self(this);
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine and live as long as it does, whereas captures would die with the temporary
    // lambda at the first wait.
    [](QPointer<CardDetailInspector> self, std::shared_ptr<OlvarSupabase> supabase, QString boardID) -> QCoro::Task<void> {
        const std::optional<PlannerBoard> board = co_await CardBoardLookup::fetch(supabase, boardID);
        if (!self)
            co_return;
        self->m_fetchingBoard = false;
        // The store may have listed the board during the wait; that copy stays and the fetched one
        // is dropped.
        if (board && !self->m_board) {
            self->m_board = board;
            emit self->boardChanged();
        }
    }(self, m_supabase, boardID);
}

// True when the card sits in the last active column. With columns A, B and C, only a card in C
// qualifies. An unresolved board gives false, so users of this answer must ask again after
// `boardChanged`.
bool CardDetailInspector::isFinalStage() const
{
    if (!m_board)
        return false;
    const QList<CardStatus> statuses = BoardColumnRules::activeStatuses(m_board);
    return !statuses.isEmpty() && statuses.last() == m_editor->card().status;
}

// Worked out again on every call and never kept, so a section redrawn after a change of rights
// sees the new ones.
CardFeatureAccess CardDetailInspector::featureAccess() const
{
    const PlannerCard card = m_editor->card();
    // Without a session (a test's inspector) the card counts as one outside any listed workspace.
    return m_session ? CardFeatureAccess::resolve(card, *m_session) : CardFeatureAccess::resolve(card, {}, true);
}

// The section is the context of every connection, so Qt drops them when it is destroyed. The
// redraw functions hold a bare pointer to the section and depend on this.
void CardDetailInspector::followCard(QWidget *section, const std::function<void()> &redraw)
{
    // Publishing, a move to the last column, a new board or new rights change what it shows.
    connect(m_editor, &CardDraftEditor::cardChanged, section, redraw);
    connect(this, &CardDetailInspector::boardChanged, section, redraw);
    if (m_session) {
        connect(m_session, &AuthSession::workspacesChanged, section, redraw);
        connect(m_session, &AuthSession::stateChanged, section, redraw);
    }
}

QList<QString> CardDetailInspector::typeSuggestions() const
{
    if (!m_board || !m_board->settings || !m_board->settings->customTags)
        return {};
    return *m_board->settings->customTags;
}

// Keeps the tags that fit this card. For a card of workspace A owned by user U, it keeps the tags
// of A and U's tags that belong to no workspace; tags of workspace B and other users' personal
// tags are left out.
QList<PlannerTag> CardDetailInspector::tagCatalog() const
{
    IdeasStore *ideas = m_session ? m_session->ideasStore() : nullptr;
    if (!ideas)
        return {};
    const PlannerCard card = m_editor->card();
    QList<PlannerTag> kept;
    for (const PlannerTag &tag : ideas->tags()) {
        const bool workspaceTag = tag.organizationId && card.organizationId && *tag.organizationId == *card.organizationId;
        const bool ownTag = !tag.organizationId && tag.userId == card.userId;
        if (workspaceTag || ownTag)
            kept.append(tag);
    }
    return kept;
}

// Zero also covers a missing session, a missing store and notes that have not loaded yet, so it
// does not prove that the card has none.
qint64 CardDetailInspector::voiceNoteCount() const
{
    CardVoiceNotesStore *voice = m_session ? m_session->cardVoiceNotesStore() : nullptr;
    return voice ? voice->notesByCard().value(m_editor->card().id).size() : 0;
}

// Controls appear in the order of `sections`; anything other than priority and due date is passed
// over.
QWidget *CardDetailInspector::propertyRow(const QList<CardSection> &sections, QWidget *parent)
{
    QList<QWidget *> items;
    for (const CardSection section : sections) {
        if (section == CardSection::Priority)
            items.append(CardPropertyControls::priorityMenu(m_editor, parent));
        else if (section == CardSection::DueDate)
            items.append(new DueDateControl(m_editor, parent));
    }
    QWidget *row = flowOf(items, parent);
    row->setObjectName(QStringLiteral("propertyRow"));
    return row;
}

QWidget *CardDetailInspector::taxonomyRow(bool types, bool tags, QWidget *parent)
{
    CardTaxonomyRow::Inputs inputs;
    // Suggestions and tags are handed over as functions because both may arrive after the row is
    // built, once the board is resolved or the tags are loaded.
    inputs.typeSuggestions = [this] { return typeSuggestions(); };
    inputs.tagCatalog = [this] { return tagCatalog(); };
    inputs.showsTypes = types;
    inputs.showsTags = tags;
    return new CardTaxonomyRow(m_editor, inputs, parent);
}

// The list must not be empty, since its first section decides the kind for all of them. A section
// without a kind becomes -1 and falls to the default, which builds just that one section.
QWidget *CardDetailInspector::sectionGroupView(const QList<CardSection> &sections, QWidget *parent)
{
    switch (sectionGroupKind(sections.first()).value_or(-1)) {
    case 0:
        return propertyRow(sections, parent);
    case 1:
        return taxonomyRow(sections.contains(CardSection::Types), sections.contains(CardSection::Tags), parent);
    case 2:
        return new CardPostGroup(m_editor, sections, parent);
    default:
        return sectionView(sections.first(), parent);
    }
}

// Builds the widget for a single section and may return null, as it does for voice notes without a
// store to read them from.
QWidget *CardDetailInspector::sectionView(CardSection section, QWidget *parent)
{
    switch (section) {
    case CardSection::DueDate:
    case CardSection::Priority:
    case CardSection::Types:
    case CardSection::Tags:
    case CardSection::Caption:
    case CardSection::Hashtags:
        // Grouped sections go to `sectionGroupView` as a list of one: DueDate gives kind 0 and so
        // a property row with one control. Each section listed here must have a kind in
        // `sectionGroupKind`; without one, the two methods would call each other without end.
        return sectionGroupView({section}, parent);
    case CardSection::Checklist:
        return new CardChecklistSection(m_session, m_editor->card(), parent, m_supabase);
    case CardSection::Sponsorship: {
        // The card, the access rights and the address are passed as functions, so the `refresh`
        // that `followCard` triggers reads current values rather than those from when the section
        // was built.
        auto *section = new CardSponsorshipSection(
            {m_features, [this] { return m_editor->card(); }, [this] { return featureAccess(); },
             [this] { return m_supabase ? m_supabase->config().apiBaseURL : QUrl(); }},
            parent);
        followCard(section, [section] { section->refresh(); });
        return section;
    }
    case CardSection::Script: {
        auto *script = new QWidget(parent);
        auto *column = new QVBoxLayout(script);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(24);
        auto *banner = new ScriptLockBanner(m_store, m_editor->card().id, script);
        // The banner is repainted on each change of save state, and the connection ends with the
        // banner.
        connect(m_editor, &CardDraftEditor::saveStateChanged, banner, [banner] { banner->update(); });
        column->addWidget(banner);
        column->addWidget(CardScriptFields::script(m_editor, m_scriptController, m_store, m_supabase, script));
        return script;
    }
    case CardSection::ShootNotes:
        return CardScriptFields::shootNotes(m_editor, m_notesController, m_supabase, parent);
    case CardSection::VoiceNotes:
        if (!m_session || !m_session->cardVoiceNotesStore())
            return nullptr;
        return CardVoiceNotesSection::forSession(m_session, m_editor->card(), parent);
    case CardSection::Performance: {
        auto *section = new CardLivePostsSection(
            {m_features, [this] { return m_editor->card(); }, [this] { return featureAccess(); },
             [this] { return isFinalStage(); }},
            parent);
        followCard(section, [section] { section->refresh(); });
        return section;
    }
    case CardSection::References:
        return new CardReferenceLinks(m_editor, parent);
    }
    return nullptr;
}

// Failed publishing and deleting also arrive here, because both put their message into the
// editor's save error. Dismissing the alert clears that error, and the editor is guarded since it
// may be gone by then.
void CardDetailInspector::showSaveError()
{
    QPointer<CardDraftEditor> editor = m_editor;
    OAlert::showError(m_errorAlert, m_editor->saveError(), QStringLiteral("Couldn't save card"), this,
                      [editor] {
                          if (editor)
                              editor->setSaveError(std::nullopt);
                      },
                      this);
    if (m_errorAlert)
        m_errorAlert->setObjectName(QStringLiteral("saveErrorAlert"));
}

// The order matters: typing goes into the draft first, then the editor decides whether the panel
// may close, and only then are the modes closed and the host told. If the editor says no, the
// panel and its modes stay open.
void CardDetailInspector::done()
{
    QPointer<CardDetailInspector> self(this);
    [](QPointer<CardDetailInspector> self) -> QCoro::Task<void> {
        // Typing in a mode over the card (focus mode) is the card's too.
        ScriptEditorController::commitAllPending();
        self->commitScripts();
        // Passed as a function so that uploads can be checked again during the wait; it answers
        // false once the panel is gone.
        const std::function<bool()> uploading = [self] { return self && self->anyImageUploading(); };
        const bool mayClose = co_await self->m_editor->prepareToClose(uploading);
        if (!mayClose || !self)
            co_return;
        self->closeModes(false);
        // The host may destroy the panel inside this call, so nothing may touch it afterwards.
        if (self->m_onClose)
            self->m_onClose();
    }(self);
}

void CardDetailInspector::requestPublish()
{
    OAlert *box = OAlert::confirm(this, QStringLiteral("Mark as published?"),
                                  QStringLiteral("This card will be marked published and moved to the archive, "
                                                 "leaving the board."),
                                  QStringLiteral("Mark as Published"), OAlert::Role::Default,
                                  [this] { confirmPublish(); });
    box->setObjectName(QStringLiteral("publishConfirmation"));
}

// Opens either a confirmation or a notice explaining who may delete; only the confirmation leads
// to `confirmDelete`. Without a session deleting is allowed. Both boxes get the same object name.
void CardDetailInspector::requestDelete()
{
    const bool allowed = !m_session || m_session->canDeleteInApp();
    OAlert *box = nullptr;
    if (allowed) {
        box = OAlert::confirm(this, QStringLiteral("Delete this card?"),
                              QStringLiteral("\u201C") + m_editor->card().title
                                  + QStringLiteral("\u201D will be permanently deleted. This can't be undone."),
                              QStringLiteral("Delete Card"), OAlert::Role::Destructive, [this] { confirmDelete(); });
    } else {
        box = OAlert::notice(this, QStringLiteral("You don\u2019t have permission to delete cards"),
                             QStringLiteral("Deleting is limited to the workspace owner, admins and managers. You can "
                                            "still edit everything on this card. Ask the owner or an admin to delete "
                                            "it, or ask the owner to make you a manager."));
    }
    box->setObjectName(QStringLiteral("deleteConfirmation"));
}

// Pending edits are settled first because the card sent for publishing is the editor's copy. The
// modes are closed before the request, so a failure leaves the panel open with an error but
// without them.
QCoro::Task<void> CardDetailInspector::confirmPublish()
{
    QPointer<CardDetailInspector> self(this);
    ScriptEditorController::commitAllPending();
    commitScripts();
    const std::function<bool()> uploading = [self] { return self && self->anyImageUploading(); };
    const bool mayClose = co_await m_editor->prepareToClose(uploading);
    if (!self || !mayClose)
        co_return;
    closeModes(false);
    QPointer<BoardsStore> store = m_store;
    if (!store)
        co_return;
    // An old error is cleared first, because after the wait any error found in the store is taken
    // as this publication's failure.
    store->setLastError(std::nullopt);
    co_await store->publishCard(m_editor->card());
    if (!self)
        co_return;
    // A store that went away meanwhile cannot say the publication went through.
    const std::optional<QString> error = store ? store->lastError() : QString();
    if (error) {
        m_editor->setSaveError(error->isEmpty() ? QStringLiteral("Couldn't publish the card. Please try again.")
                                                : *error);
        co_return;
    }
    if (m_onClose)
        m_onClose();
}

// Nothing is saved beforehand, since the edits would go with the card. Success is taken from the
// returned value; the store's last error only supplies the message, with a general text when there
// is none.
QCoro::Task<void> CardDetailInspector::confirmDelete()
{
    QPointer<CardDetailInspector> self(this);
    QPointer<BoardsStore> store = m_store;
    if (!store)
        co_return;
    store->setLastError(std::nullopt);
    const PlannerCard card = m_editor->card();
    const bool deleted = co_await store->deleteCard(card);
    if (!self)
        co_return;
    if (!deleted) {
        const std::optional<QString> error = store ? store->lastError() : std::nullopt;
        m_editor->setSaveError(error.value_or(QStringLiteral("Couldn't delete the card. Please try again.")));
        co_return;
    }
    // The card is gone: its unsaved edits can no longer be stored, here or at quit.
    closeModes(true);
    // The draft is discarded after the modes close, because closing them can still hand typing to
    // it, and before the host is told, because hiding the panel would otherwise have the editor
    // store edits of a deleted card.
    m_editor->discard();
    if (m_onClose)
        m_onClose();
}
