/*
 * Draws a card's sponsorship as a capsule that opens an add form, as that form, or as the block
 * with the deal, and hides itself when the rules say there is nothing to show. The widgets are
 * built once in the constructor; refresh then reads the store, the access and the brand draft and
 * brings the widgets in line. Edits travel the other way: a handler looks up the current store and
 * calls it, and the store's change signals lead back to refresh. Calls that are awaited keep
 * QPointers, because the section or a field can be destroyed before they finish.
 */
#include "OlvarApp/Deals/CardSponsorshipSection.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/Checklist/ChecklistSectionParts.h"
#include "OlvarApp/Deals/CommitField.h"
#include "OlvarApp/Deals/DealMoneyBlock.h"
#include "OlvarApp/Deals/DeliverableRow.h"
#include "OlvarApp/Deals/OptionalDayField.h"
#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Rules/DealRules.h"
#include "OlvarData/CardDeals/CardDealStore.h"
#include "OlvarData/CardDraft/CardFeaturesModel.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Frame and background are taken off so that the field blends into what holds it, an OFieldFrame
// for the brand and a bare row for a new deliverable. The placeholder doubles as the accessible
// name because no label stands beside the field. syncDeliverables later swaps the placeholder of
// the deliverable field, and the accessible name stays as set here.
QLineEdit *bareField(const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    InspectorStyle::dress(field, OFont::callout(), OColors::ink);
    return field;
}

// The same deliverables drawn: titles, days, ticks and the ids the rows report.
bool sameRows(const QList<DealDeliverable> &a, const QList<DealDeliverable> &b)
{
    // The ids are compared on top of ==, because a row's signals carry the id. If an item is
    // replaced by one with the same title, day and tick but a new id, the rows must be rebuilt, or
    // a click would report an id that the list no longer has.
    return a == b
        && std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const DealDeliverable &x, const DealDeliverable &y) { return x.id == y.id; });
}

} // namespace

CardSponsorshipSection::CardSponsorshipSection(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("sponsorshipSection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The entry: caption and the dashed "Add sponsorship" capsule.
    m_addEntry = new QWidget(this);
    auto *entry = new QHBoxLayout(m_addEntry);
    entry->setContentsMargins(0, 0, 0, 0);
    entry->setSpacing(12);
    entry->addWidget(InspectorStyle::sectionCaption(QStringLiteral("Sponsorship"), m_addEntry));
    auto *addEntry = new ChecklistCapsuleButton({QStringLiteral("megaphone"), 10, QStringLiteral("Add sponsorship"),
                                                 InspectorStyle::weighted(OFont::caption(), QFont::Medium),
                                                 OColors::inkSecondary, OColors::surface, {9, 5}, true},
                                                m_addEntry);
    addEntry->setObjectName(QStringLiteral("addSponsorship"));
    m_addEntryButton = addEntry;
    entry->addWidget(addEntry);
    entry->addStretch(1);
    connect(addEntry, &QAbstractButton::clicked, this, &CardSponsorshipSection::openAddForm);
    outer->addWidget(m_addEntry);

    // The form: the brand field, "Add" and cancel.
    m_addForm = new QWidget(this);
    auto *form = new QVBoxLayout(m_addForm);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    form->addWidget(InspectorStyle::sectionCaption(QStringLiteral("Sponsorship"), m_addForm));
    auto *formRow = new QHBoxLayout;
    formRow->setSpacing(8);
    m_brandDraft = bareField(QStringLiteral("Brand name, e.g. Boat or Mamaearth"), m_addForm);
    m_brandDraft->setObjectName(QStringLiteral("brandDraft"));
    formRow->addWidget(new OFieldFrame(m_brandDraft, QMargins(10, 7, 10, 7), 9, m_addForm), 1);
    m_addButton = new OButton(OButton::Style::Primary, QStringLiteral("Add"), m_addForm);
    m_addButton->setObjectName(QStringLiteral("addDeal"));
    formRow->addWidget(m_addButton);
    m_cancelAdd = new OSymbolButton(symbolLook(QStringLiteral("xmark"), 12, OColors::inkTertiary, QSizeF(24, 24)), m_addForm);
    m_cancelAdd->setAccessibleName(QStringLiteral("Cancel"));
    m_cancelAdd->setToolTip(QStringLiteral("Cancel"));
    formRow->addWidget(m_cancelAdd);
    form->addLayout(formRow);
    outer->addWidget(m_addForm);
    // Typing runs the full refresh, since whether "Add" is enabled depends on the draft as well as
    // on the store. Anything added to refresh therefore also runs for each edit of this field.
    connect(m_brandDraft, &QLineEdit::textChanged, this, &CardSponsorshipSection::refresh);
    // Return submits even while "Add" is off: the store decides.
    connect(m_brandDraft, &QLineEdit::returnPressed, this, &CardSponsorshipSection::submitBrand);
    connect(m_addButton, &QAbstractButton::clicked, this, &CardSponsorshipSection::submitBrand);
    connect(m_cancelAdd, &QAbstractButton::clicked, this, &CardSponsorshipSection::cancelAdding);

    buildDealBlock();
    outer->addWidget(m_dealBlock);

    // features may be null, and store() then gives null too. Otherwise this signal is what makes
    // refresh look the store up again when the features model swaps its stores; the connections
    // made in followStore cover just the store already followed.
    if (m_inputs.features)
        connect(m_inputs.features, &CardFeaturesModel::storesChanged, this, &CardSponsorshipSection::refresh);
    // This has to come last: refresh touches the entry, the form and the deal block, so all of
    // them must exist. It also picks the first face to show and starts following the store.
    refresh();
}

// The fields are created empty, and no deal is read here; showDeal fills them in. The handlers
// connected below ask store() when they fire and do not capture a store, so they go on working
// after the features model brings in another one.
void CardSponsorshipSection::buildDealBlock()
{
    auto *block = new InspectorBox(12, this);
    block->setObjectName(QStringLiteral("dealBlock"));
    m_dealBlock = block;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    header->addWidget(new SymbolLabel(QStringLiteral("megaphone.fill"), QString(), OFont::system(10), OColors::sponsorInk, block));
    header->addWidget(InspectorStyle::sectionCaption(QStringLiteral("Sponsorship"), block));
    header->addStretch(1);
    m_deadline = InspectorStyle::label(QString(), OFont::caption(), OColors::inkSecondary, block);
    m_deadline->setObjectName(QStringLiteral("dealDeadline"));
    header->addWidget(m_deadline);
    m_options = new OSymbolButton(symbolLook(QStringLiteral("ellipsis"), 13, OColors::inkTertiary, QSizeF(28, 24)), block);
    m_options->setAccessibleName(QStringLiteral("Sponsorship options"));
    m_options->setToolTip(QStringLiteral("Sponsorship options"));
    // popup returns at once and leaves the menu open, so the menu cannot be a local object. It is
    // built anew for each click and deletes itself on closing; without that attribute the menus
    // would pile up as children of the section.
    connect(m_options, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = optionsMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_options->mapToGlobal(QPoint(0, m_options->height())));
    });
    header->addWidget(m_options);
    column->addLayout(header);

    // Brand and contact.
    auto *people = new QVBoxLayout;
    people->setSpacing(8);
    m_brand = new CommitField({QStringLiteral("Brand"), QStringLiteral("Brand name"), std::nullopt, OFont::headline(),
                               CommitField::Kind::Text, false},
                              QString(), block);
    people->addWidget(m_brand);
    m_contact = new CommitField({QStringLiteral("Contact"), QStringLiteral("Contact name"), QStringLiteral("person"),
                                 OFont::callout(), CommitField::Kind::Text, false},
                                QString(), block);
    people->addWidget(m_contact);
    auto *reach = new QHBoxLayout;
    reach->setSpacing(8);
    m_email = new CommitField({QStringLiteral("Email"), QStringLiteral("Email"), QStringLiteral("envelope"),
                               OFont::callout(), CommitField::Kind::Email, false},
                              QString(), block);
    m_phone = new CommitField({QStringLiteral("Phone"), QStringLiteral("Phone"), QStringLiteral("phone"),
                               OFont::callout(), CommitField::Kind::Phone, false},
                              QString(), block);
    reach->addWidget(m_email, 3);
    reach->addWidget(m_phone, 2);
    people->addLayout(reach);
    column->addLayout(people);
    // The text is copied into the inner lambda because the signal's reference need not outlive
    // this handler, while the save may still be waiting. The contact, email, phone and notes
    // handlers follow the same pattern.
    connect(m_brand, &CommitField::committed, this, [this](const QString &text) {
        commitThenSettle(m_brand, [text](CardDealStore &store) { return store.setBrandName(text); });
    });
    connect(m_contact, &CommitField::committed, this, [this](const QString &text) {
        commitThenSettle(m_contact,
                         [text](CardDealStore &store) { return store.setContact(text, std::nullopt, std::nullopt); });
    });
    connect(m_email, &CommitField::committed, this, [this](const QString &text) {
        commitThenSettle(m_email,
                         [text](CardDealStore &store) { return store.setContact(std::nullopt, text, std::nullopt); });
    });
    connect(m_phone, &CommitField::committed, this, [this](const QString &text) {
        commitThenSettle(m_phone,
                         [text](CardDealStore &store) { return store.setContact(std::nullopt, std::nullopt, text); });
    });

    // The dates.
    auto *dates = new QHBoxLayout;
    dates->setSpacing(16);
    m_draftDay = new OptionalDayField({QStringLiteral("Draft to brand"), false}, std::nullopt, false, block);
    m_publishDay = new OptionalDayField({QStringLiteral("Goes live"), false}, std::nullopt, false, block);
    dates->addWidget(m_draftDay, 0, Qt::AlignTop);
    dates->addWidget(m_publishDay, 0, Qt::AlignTop);
    dates->addStretch(1);
    column->addLayout(dates);
    // A day goes straight to the store without the settle step that the text fields use. The
    // optional is handed on as it comes, so nullopt, meaning no day, reaches the store too. The
    // publish day works the same way.
    connect(m_draftDay, &OptionalDayField::changed, this, [this](const std::optional<QString> &day) {
        if (CardDealStore *deal = store())
            deal->setDraftDueOn(day);
    });
    connect(m_publishDay, &OptionalDayField::changed, this, [this](const std::optional<QString> &day) {
        if (CardDealStore *deal = store())
            deal->setPublishOn(day);
    });

    // The deliverables.
    auto *deliverables = new QVBoxLayout;
    deliverables->setSpacing(4);
    deliverables->addWidget(InspectorStyle::label(QStringLiteral("Deliverables"), OFont::caption(), OColors::inkSecondary, block));
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(4);
    deliverables->addLayout(m_rowsLayout);
    m_noneYet = InspectorStyle::label(QStringLiteral("None yet"), OFont::footnote(), OColors::inkTertiary, block);
    deliverables->addWidget(m_noneYet);
    m_addRow = new QWidget(block);
    auto *addRow = new QHBoxLayout(m_addRow);
    addRow->setContentsMargins(0, 4, 0, 4);
    addRow->setSpacing(8);
    addRow->addWidget(new SymbolLabel(QStringLiteral("plus"), QString(), OFont::system(11), OColors::inkTertiary, m_addRow));
    m_newDeliverable = bareField(QStringLiteral("Add a deliverable"), m_addRow);
    m_newDeliverable->setObjectName(QStringLiteral("newDeliverable"));
    addRow->addWidget(m_newDeliverable, 1);
    connect(m_newDeliverable, &QLineEdit::returnPressed, this,
            [this] { addDeliverable(m_newDeliverable->text()); });
    deliverables->addWidget(m_addRow);
    // The chips scroll sideways without visible bars, so a narrow panel does not have to fit them
    // all at once.
    auto *scroll = new QScrollArea(block);
    scroll->setAccessibleName(QStringLiteral("Deliverable suggestions"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *chips = new QWidget(scroll);
    chips->setAutoFillBackground(false);
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    for (const QString &suggestion : DealRules::deliverableSuggestions()) {
        auto *chip = new ChecklistCapsuleButton({QString(), 0, suggestion, OFont::caption(), OColors::inkSecondary,
                                                 OColors::paper, {9, 5}},
                                                chips);
        // suggestion is captured by value because the loop variable refers into a list that is
        // gone once the loop ends, while the chip can be clicked long after. A chip takes the same
        // path as typed text, with the same checks.
        connect(chip, &QAbstractButton::clicked, this, [this, suggestion] { addDeliverable(suggestion); });
        chipRow->addWidget(chip);
    }
    // The content widget is stretched to the viewport when there is room to spare; this stretch
    // takes up the extra width and keeps the chips at the left at their own size.
    chipRow->addStretch(1);
    scroll->setWidget(chips);
    // The height is taken after the chips are in the row, since an empty row would give a hint too
    // small to show them. With both bars off, none of this height is lost to a scroll bar.
    scroll->setFixedHeight(chips->sizeHint().height());
    m_suggestions = scroll;
    deliverables->addWidget(m_suggestions);
    column->addLayout(deliverables);

    // The notes.
    auto *notes = new QVBoxLayout;
    notes->setSpacing(4);
    notes->addWidget(InspectorStyle::label(QStringLiteral("Notes"), OFont::caption(), OColors::inkSecondary, block));
    m_notes = new CommitField({QStringLiteral("Notes"), QStringLiteral("Brief, do\u2019s and don\u2019ts, links\u2026"),
                               std::nullopt, OFont::callout(), CommitField::Kind::Text, true},
                              QString(), block);
    notes->addWidget(m_notes);
    column->addLayout(notes);
    connect(m_notes, &CommitField::committed, this, [this](const QString &text) {
        commitThenSettle(m_notes, [text](CardDealStore &store) { return store.setNotes(text); });
    });

    // The money block gets functions and not values, so it can ask for the store, the card's title
    // and the invoice base at the moment it needs them. invoiceBase may be left unset in the
    // inputs; calling an empty std::function throws, so an empty QUrl stands in for it.
    m_money = new DealMoneyBlock({[this] { return store(); }, [this] { return m_inputs.card().title; },
                                  [this] { return m_inputs.invoiceBase ? m_inputs.invoiceBase() : QUrl(); }},
                                 block);
    column->addWidget(m_money);
}

// Gives the deal store only if it belongs to the card shown now. If the inputs name card A while
// the features model still holds the store of card B, the result is null and the section acts as
// if there were no store, so an edit cannot land on the wrong card. Callers must handle null, and
// should ask again after any wait instead of keeping the pointer.
CardDealStore *CardSponsorshipSection::store() const
{
    CardDealStore *deal = m_inputs.features ? m_inputs.features->deal() : nullptr;
    return deal && deal->cardID() == m_inputs.card().id ? deal : nullptr;
}

QAbstractButton *CardSponsorshipSection::cancelAddButton() const
{
    return m_cancelAdd;
}

QList<QAbstractButton *> CardSponsorshipSection::suggestionButtons() const
{
    // findChildren searches the whole tree below the scroll area, which is needed because the
    // chips sit in a content widget inside the viewport and are not its direct children.
    return m_suggestions->findChildren<QAbstractButton *>();
}

void CardSponsorshipSection::followStore()
{
    CardDealStore *current = store();
    // refresh calls this on every run and is itself connected to the signals below. Without this
    // return each run would connect them once more, and a single change would then set off more
    // and more refreshes.
    if (current == m_followed)
        return;
    // The two nullptrs stand for any signal and any slot, so this cuts all that the old store
    // sends to this section and leaves its other listeners alone. Otherwise a store no longer
    // shown would still cause refreshes.
    if (m_followed)
        disconnect(m_followed, nullptr, this, nullptr);
    m_followed = current;
    if (!current)
        return;
    // The braced list needs all its signals to have the same type. A signal with other parameters
    // has to be connected separately.
    for (auto signal : {&CardDealStore::dealChanged, &CardDealStore::paymentChanged, &CardDealStore::isLoadedChanged,
                        &CardDealStore::isUnavailableChanged, &CardDealStore::isSavingChanged,
                        &CardDealStore::lastErrorChanged})
        connect(current, signal, this, &CardSponsorshipSection::refresh);
}

// The single place where state becomes visible. It works everything out afresh and does not rely
// on which signal arrived, so it can be called at any time and any number of times. Following the
// store comes first, so that changes after this run are heard.
void CardSponsorshipSection::refresh()
{
    followStore();
    CardDealStore *current = store();
    const CardFeatureAccess access = m_inputs.access();
    DealSectionRules::Visibility visibility;
    // Without a store each fact about it is false, and the rules decide from hasStore and canEdit
    // alone.
    visibility.hasStore = current != nullptr;
    visibility.isLoaded = current && current->isLoaded();
    visibility.isUnavailable = current && current->isUnavailable();
    visibility.hasDeal = current && current->deal().has_value();
    visibility.canEdit = access.canEdit;
    m_display = DealSectionRules::display(visibility);
    const bool entry = m_display == DealSectionRules::Display::AddEntry;
    // m_adding chooses between capsule and form, and counts only while the rules ask for an entry.
    // With AddEntry and m_adding true the form shows; with Deal both stay hidden whatever m_adding
    // says.
    m_addEntry->setVisible(entry && !m_adding);
    m_addForm->setVisible(entry && m_adding);
    m_dealBlock->setVisible(m_display == DealSectionRules::Display::Deal);
    setVisible(m_display != DealSectionRules::Display::Nothing);
    // Text that tidyLine reduces to nothing keeps "Add" off, and so does a save under way, which
    // prevents a second click from adding twice. With no store the saving test is skipped and the
    // text alone decides.
    OButton::setEnabledFaded(m_addButton, !DealRules::tidyLine(m_brandDraft->text()).isEmpty()
                                               && !(current && current->isSaving()));
    if (m_display == DealSectionRules::Display::Deal)
        showDeal(access);
    // The removal question is about a deal in the store. Once the store is gone or belongs to
    // another card, an open question has nothing left to act on.
    if (!current && m_confirmation)
        m_confirmation->close();
    // The callback may run much later, when another store is current or this one is destroyed. It
    // clears the error on the store that raised it, and does nothing if that store no longer
    // exists.
    const QPointer<CardDealStore> owner(current);
    OAlert::showError(
        m_errorAlert, current ? current->lastError() : std::nullopt, QStringLiteral("Sponsorship"), current,
        [owner] {
            if (owner)
                owner->setLastError(std::nullopt);
        },
        this);
}

// Expects a store that holds a deal: both are dereferenced without a test. refresh calls it just
// for Display::Deal, so the display rules must not give that value when hasStore or hasDeal is
// false.
void CardSponsorshipSection::showDeal(const CardFeatureAccess &access)
{
    CardDealStore *current = store();
    const CardDeal &deal = *current->deal();
    const std::optional<DealSectionRules::DeadlineText> next =
        DealSectionRules::nextDeadline(current->deadlines(), OptionalDayField::todayKey());
    // With no deadline ahead the label is hidden and keeps its old text. With one, the colour is
    // set on each run, since a label that was overdue must lose the warning colour once the
    // deadline has been moved.
    m_deadline->setVisible(next.has_value());
    if (next) {
        m_deadline->setText(next->text);
        InspectorStyle::dress(m_deadline, OFont::caption(), next->overdue ? OColors::priorityHigh : OColors::inkSecondary);
    }
    m_options->setVisible(access.canEdit);
    m_brand->setValue(deal.brandName);
    m_contact->setValue(deal.contactName);
    m_email->setValue(deal.contactEmail);
    m_phone->setValue(deal.contactPhone);
    m_notes->setValue(deal.notes);
    for (CommitField *field : {m_brand, m_contact, m_email, m_phone, m_notes})
        field->setEditable(access.canEdit);
    // To someone who can edit, the empty field suggests what to write; to a reader the same hint
    // would look like an invitation, so it says that there are no notes.
    m_notes->setPlaceholder(access.canEdit ? QStringLiteral("Brief, do\u2019s and don\u2019ts, links\u2026")
                                           : QStringLiteral("No notes"));
    m_draftDay->setEditable(access.canEdit);
    m_draftDay->setDay(deal.draftDueOn);
    m_publishDay->setEditable(access.canEdit);
    m_publishDay->setDay(deal.publishOn);
    syncDeliverables(access);
    m_money->setVisible(access.canSeeMoney);
    // The payment is read from the store and handed on only for someone who may see money.
    if (access.canSeeMoney)
        m_money->showDeal(deal, current->payment(), access);
}

// Which helpers show depends on the right to edit and the length of the list. An editor with an
// empty list gets the input row and the suggestions; with one item, just the input row, as long as
// the maximum is above one; at the maximum, neither. A reader gets "None yet" for an empty list
// and the rows alone otherwise.
void CardSponsorshipSection::syncDeliverables(const CardFeatureAccess &access)
{
    const QList<DealDeliverable> &list = store()->deal()->deliverables;
    const bool empty = list.isEmpty();
    m_noneYet->setVisible(!access.canEdit && empty);
    m_addRow->setVisible(access.canEdit && list.size() < DealRules::deliverablesMax);
    m_suggestions->setVisible(access.canEdit && empty);
    m_newDeliverable->setPlaceholderText(empty ? QStringLiteral("What did you promise? e.g. 1 Reel")
                                               : QStringLiteral("Add a deliverable"));
    // Many refreshes have nothing to do with this list, such as a save starting or a payment
    // changing. Keeping the rows then spares the one the user is working in from being destroyed.
    // A change in the right to edit does force a rebuild, because rows take that right when they
    // are created.
    if (sameRows(list, m_rowsShown) && m_rowsEditable == access.canEdit && m_rows.size() == list.size())
        return;
    m_rowsShown = list;
    m_rowsEditable = access.canEdit;
    // A row may be the sender of what led here: it goes once control is back in the event loop.
    for (DeliverableRow *row : std::as_const(m_rows)) {
        m_rowsLayout->removeWidget(row);
        // Deletion waits for the event loop, and a widget removed from its layout is still a
        // visible child of the block. Hiding it keeps the old row from being painted over the new
        // ones until then.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    for (const DealDeliverable &deliverable : list) {
        auto *row = new DeliverableRow(deliverable, access.canEdit, m_dealBlock);
        connect(row, &DeliverableRow::toggleRequested, this, &CardSponsorshipSection::toggleDeliverable);
        connect(row, &DeliverableRow::dueDayChosen, this, &CardSponsorshipSection::setDeliverableDue);
        connect(row, &DeliverableRow::removeRequested, this, &CardSponsorshipSection::removeDeliverable);
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

void CardSponsorshipSection::openAddForm()
{
    m_adding = true;
    // refresh makes the form visible first, so the brand field is on screen when it gets the
    // focus.
    refresh();
    m_brandDraft->setFocus(Qt::OtherFocusReason);
}

void CardSponsorshipSection::cancelAdding()
{
    // The flag goes down before the text is cleared, because clearing a filled field runs refresh
    // through textChanged, and that run should already hide the form. A field that was empty sends
    // no signal, so refresh is also called directly.
    m_adding = false;
    m_brandDraft->clear();
    refresh();
}

// The returned task is dropped and runs on by itself; add deals with its own result, so nothing
// here waits for it.
void CardSponsorshipSection::submitBrand()
{
    add(m_brandDraft->text());
}

// typed is taken by value so that the coroutine owns it. A reference to the caller's temporary
// string would dangle as soon as the coroutine was suspended.
QCoro::Task<void> CardSponsorshipSection::add(QString typed)
{
    const QPointer<CardDealStore> current(store());
    if (!current)
        co_return;
    const QPointer<CardSponsorshipSection> self(this);
    // The section may be destroyed during this wait, so what follows goes through self and tests
    // it first. If the store reports that nothing was added, the form stays open with its text,
    // ready for another try.
    const bool added = co_await current->add(typed);
    if (!self || !added)
        co_return;
    self->m_adding = false;
    self->m_brandDraft->clear();
    self->refresh();
}

QMenu *CardSponsorshipSection::optionsMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The section is the receiver of the action, whatever parent the menu has, so the connection
    // ends with the section. The parent owns the menu, unless the caller arranges for it to be
    // deleted earlier, as the options button does.
    QAction *remove = menu->addAction(QStringLiteral("Remove sponsorship"), this, &CardSponsorshipSection::confirmRemoval);
    remove->setIcon(Symbols::icon(QStringLiteral("trash"), oColor(OColors::priorityHigh)));
    return menu;
}

void CardSponsorshipSection::confirmRemoval()
{
    // At most one removal question is open at a time: an earlier one is closed before its pointer
    // is replaced. refresh uses the same pointer to close the question when the store goes away.
    if (m_confirmation)
        m_confirmation->close();
    m_confirmation = OAlert::confirm(this, QStringLiteral("Remove the sponsorship?"),
                                     DealSectionRules::removalMessage(m_inputs.access().canSeeMoney),
                                     QStringLiteral("Remove sponsorship"), OAlert::Role::Destructive, [this] {
                                         // The store is looked up when the user confirms, not when
                                         // the question opens, since it may have changed while the
                                         // alert was up.
                                         if (CardDealStore *current = store())
                                             current->remove();
                                     });
}

// All four deliverable edits pass through here, so the right to edit is checked again at the
// moment of writing. change gets the current list and returns the new one, or nullopt when nothing
// should be written. If the rows show A and B but the store already holds A, B and C, ticking A
// works on all three items, and C is not lost.
void CardSponsorshipSection::editDeliverables(
    const std::function<std::optional<QList<DealDeliverable>>(const QList<DealDeliverable> &)> &change)
{
    CardDealStore *current = store();
    if (!current || !current->deal() || !m_inputs.access().canEdit)
        return;
    // The list as the store holds it at this moment, not as the rows were drawn.
    if (std::optional<QList<DealDeliverable>> next = change(current->deal()->deliverables))
        current->setDeliverables(std::move(*next));
}

void CardSponsorshipSection::addDeliverable(const QString &text)
{
    // Blank input ends here and leaves the field as it is. Return in the input row and a click on
    // a chip both arrive here.
    if (DealRules::tidyLine(text).isEmpty())
        return;
    m_newDeliverable->clear();
    editDeliverables([text](const QList<DealDeliverable> &list) { return DealSectionRules::appended(list, text); });
}

void CardSponsorshipSection::toggleDeliverable(const QUuid &id)
{
    // The item is found by id and not by position, because the list may have changed since the row
    // was drawn. The due day and removal handlers do the same.
    editDeliverables([id](const QList<DealDeliverable> &list) { return DealSectionRules::toggled(list, id); });
}

void CardSponsorshipSection::setDeliverableDue(const QUuid &id, const std::optional<QString> &day)
{
    editDeliverables(
        [id, day](const QList<DealDeliverable> &list) { return DealSectionRules::withDueDay(list, id, day); });
}

void CardSponsorshipSection::removeDeliverable(const QUuid &id)
{
    editDeliverables([id](const QList<DealDeliverable> &list) { return DealSectionRules::without(list, id); });
}

// Sends one field's text to the store and tells the field once the call is over. settle runs
// whatever the outcome, because the WriteOutcome is not looked at. Without a store nothing is sent
// and the field is not settled.
void CardSponsorshipSection::commitThenSettle(CommitField *field, std::function<QCoro::Task<WriteOutcome>(CardDealStore &)> call)
{
    CardDealStore *current = store();
    if (!current)
        return;
    // The lambda captures nothing on purpose: it is destroyed at the end of this statement, and
    // captures used after the wait would go with it. Parameters are copied into the coroutine's
    // own frame, so call, with the text it holds, lives until the save has finished.
    [](QPointer<CardDealStore> store, QPointer<CommitField> field,
       std::function<QCoro::Task<WriteOutcome>(CardDealStore &)> call) -> QCoro::Task<void> {
        // A QCoro task starts running at once, so the store is still the one checked above. After
        // the wait just the field is used, and it may have been destroyed by then.
        co_await call(*store);
        if (field)
            field->settle();
    }(current, field, std::move(call));
}
