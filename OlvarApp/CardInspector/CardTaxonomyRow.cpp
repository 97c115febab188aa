/*
 * Shows a card's types and tags as chips that wrap over several lines, with menus to add or change
 * them and a field for typing a new type. The card's draft is the single source: chips and menus
 * change it through the editor, and draftChanged leads back to rebuild(), which replaces the chips
 * if either list differs. Menus are built at the moment of the click, so they reflect the draft
 * and the catalogs as they are then. The field lies outside the chip flow, so a rebuild leaves
 * half-typed text alone.
 */
#include "OlvarApp/CardInspector/CardTaxonomyRow.h"

#include "OlvarCore/Rules/PlannerTaxonomy.h"
#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarUI/Components/OChipButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/TagChip.h"
#include "OlvarUI/Layout/OFlowLayout.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

OChip::Look addLook()
{
    OChip::Look look;
    look.symbol = QStringLiteral("plus");
    look.symbolSize = 10;
    look.foreground = OColors::inkSecondary;
    look.fill = OColors::surface;
    look.dashed = true;
    look.paddingX = 7;
    look.paddingY = 4;
    return look;
}

// The cross trails the text because a click anywhere on the chip removes the type; it is not a
// button of its own.
OChip::Look typeLook(const QString &type)
{
    OChip::Look look;
    look.text = type;
    look.font = OFont::caption();
    look.symbol = QStringLiteral("xmark");
    look.symbolSize = 8;
    look.trailingSymbol = true;
    look.foreground = OColors::inkSecondary;
    look.fill = OColors::surface;
    return look;
}

// A group of the caption label and its first chip, kept together on one line.
QWidget *head(const QString &title, QWidget *first, qreal leading, QWidget *parent)
{
    // Chips are created as children of the flow host; the first one moves into this group, which
    // owns it from then on. When rebuild() deletes the group, caption and chip go with it. The
    // leading margin sets the group apart from chips before it on the line.
    auto *group = new QWidget(parent);
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(int(leading), 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(InspectorStyle::sectionCaption(title, group));
    first->setParent(group);
    row->addWidget(first);
    // Fixed in both directions, so the group keeps its natural size and caption and chip are not
    // pulled apart.
    group->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return group;
}

} // namespace

CardTaxonomyRow::CardTaxonomyRow(CardDraftEditor *editor, Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_inputs(std::move(inputs))
    , m_flowHost(new QWidget(this))
    , m_flow(new OFlowLayout(8, m_flowHost))
    , m_field(new InspectorBox(12, this))
    , m_newType(new QLineEdit(m_field))
    , m_addType(new QPushButton(QStringLiteral("Add"), m_field))
{
    setObjectName(QStringLiteral("taxonomyRow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Chips and field are separate rows of this column. rebuild() empties only the flow, so the
    // field's widgets live as long as the row does.
    column->addWidget(m_flowHost);

    auto *fieldRow = new QHBoxLayout(m_field);
    fieldRow->setContentsMargins(10, 7, 10, 7);
    fieldRow->setSpacing(6);
    m_newType->setObjectName(QStringLiteral("newTypeField"));
    m_newType->setPlaceholderText(QStringLiteral("New type"));
    m_newType->setFrame(false);
    InspectorStyle::dress(m_newType, OFont::callout(), OColors::ink);
    fieldRow->addWidget(m_newType, 1);
    m_addType->setObjectName(QStringLiteral("addTypeButton"));
    m_addType->setFlat(true);
    m_addType->setFont(InspectorStyle::weighted(OFont::caption(), QFont::DemiBold));
    fieldRow->addWidget(m_addType);
    auto *cancel = new QToolButton(m_field);
    cancel->setObjectName(QStringLiteral("cancelNewType"));
    cancel->setAutoRaise(true);
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    // The icon is drawn in one fixed colour, so it has to be made again when the appearance
    // changes. With the button as context the connection ends together with it.
    const auto recolour = [cancel] {
        cancel->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), oColor(OColors::inkTertiary), 15));
    };
    recolour();
    connect(&Theme::instance(), &Theme::appearanceChanged, cancel, recolour);
    fieldRow->addWidget(cancel);
    m_field->hide();
    column->addWidget(m_field);

    connect(m_newType, &QLineEdit::returnPressed, this, &CardTaxonomyRow::commitNewType);
    connect(m_addType, &QPushButton::clicked, this, &CardTaxonomyRow::commitNewType);
    connect(cancel, &QToolButton::clicked, this, &CardTaxonomyRow::cancelNewType);
    // Text of blanks alone keeps Add disabled. Clearing the field after a commit or cancel passes
    // through here too and disables the button again.
    connect(m_newType, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_addType->setEnabled(!text.trimmed().isEmpty()); });
    // The field starts empty without emitting textChanged, so the first state is set by hand.
    m_addType->setEnabled(false);
    connect(editor, &CardDraftEditor::draftChanged, this, &CardTaxonomyRow::rebuild);
    // The signal reports only later edits, so the first chips are made here. This needs a non-null
    // editor, as rebuild() reads its draft.
    rebuild();
}

// Leaves out suggestions the card already has, ignoring case: with the type "Bug" and the
// suggestions "bug" and "Idea", only "Idea" remains. Without a typeSuggestions callback the result
// is empty, and the menu offers just the entry for a new type.
QList<QString> CardTaxonomyRow::availableTypeSuggestions() const
{
    const QList<QString> types = m_editor->draft().types;
    QList<QString> available;
    const QList<QString> suggestions = m_inputs.typeSuggestions ? m_inputs.typeSuggestions() : QList<QString>();
    for (const QString &suggestion : suggestions) {
        const bool present = std::any_of(types.cbegin(), types.cend(), [&](const QString &type) {
            return type.compare(suggestion, Qt::CaseInsensitive) == 0;
        });
        if (!present)
            available.append(suggestion);
    }
    return available;
}

QMenu *CardTaxonomyRow::buildTypeMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("typeMenu"));
    const QList<QString> suggestions = availableTypeSuggestions();
    for (const QString &suggestion : suggestions) {
        QAction *action = menu->addAction(MenuText::asTyped(suggestion));
        connect(action, &QAction::triggered, this, [this, suggestion] {
            // The type is added to the draft as it stands when the entry is chosen, not to the
            // copy read while building the menu. The suggestion is captured by value because the
            // local list is gone by then.
            m_editor->edit([&](CardDraft &d) { d.types = PlannerTaxonomy::addingBoardType(suggestion, d.types); });
        });
    }
    if (!suggestions.isEmpty())
        menu->addSeparator();
    QAction *fresh = menu->addAction(Symbols::icon(QStringLiteral("plus"), oColor(OColors::ink), 14),
                                     QStringLiteral("New Type\u2026"));
    connect(fresh, &QAction::triggered, this, &CardTaxonomyRow::startNewType);
    return menu;
}

QMenu *CardTaxonomyRow::buildTagPicker()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tagPicker"));
    const QList<PlannerTag> catalog = m_inputs.tagCatalog ? m_inputs.tagCatalog() : QList<PlannerTag>();
    const QList<QString> selected = m_editor->draft().savedTagIDs;
    // Counts the draft's ids, including any the catalog does not list. The comparison is >= so
    // that a draft already above the limit counts as full too.
    const bool full = selected.size() >= PlannerTaxonomy::maxSavedTagCount;
    if (catalog.isEmpty()) {
        menu->addAction(QStringLiteral("No tags available"))->setEnabled(false);
    } else {
        for (const PlannerTag &tag : catalog) {
            const bool ticked = selected.contains(tag.id);
            QAction *action = menu->addAction(
                Symbols::icon(ticked ? QStringLiteral("checkmark") : QStringLiteral("circle"), oColor(OColors::ink), 14),
                MenuText::asTyped(tag.name));
            // At the limit only unticked tags are disabled; ticked ones stay usable, or the user
            // could not make room. With a limit of 3 and three tags ticked, those three can still
            // be unticked and the rest are greyed out.
            action->setEnabled(ticked || !full);
            // The tag belongs to the local catalog, which no longer exists when the entry is
            // chosen, so the id is copied.
            const QString id = tag.id;
            connect(action, &QAction::triggered, this, [this, id] {
                m_editor->edit(
                    [&](CardDraft &d) { d.savedTagIDs = PlannerTaxonomy::togglingSavedTag(id, d.savedTagIDs); });
            });
        }
        if (full) {
            menu->addSeparator();
            menu->addAction(QStringLiteral("Up to %1 tags").arg(PlannerTaxonomy::maxSavedTagCount))->setEnabled(false);
        }
    }
    // Depends on the draft and not on the catalog, so ids can still be cleared when there are no
    // tags to list.
    if (!selected.isEmpty()) {
        menu->addSeparator();
        QAction *clear = menu->addAction(Symbols::icon(QStringLiteral("xmark.circle"), oColor(OColors::priorityHigh), 14),
                                         QStringLiteral("Clear tags"));
        connect(clear, &QAction::triggered, this, [this] { m_editor->edit([](CardDraft &d) { d.savedTagIDs.clear(); }); });
    }
    return menu;
}

void CardTaxonomyRow::startNewType()
{
    m_addingType = true;
    m_field->show();
    // Focus is set on the next turn of the event loop, after the menu click that led here has been
    // dealt with. The field is the timer's context, so the call is dropped if the field is gone.
    QTimer::singleShot(0, m_newType, [field = m_newType] { field->setFocus(Qt::OtherFocusReason); });
}

void CardTaxonomyRow::commitNewType()
{
    const QList<QString> types = m_editor->draft().types;
    // The shared rule decides what may be added; an unchanged list is the sign that it took
    // nothing. The Return key gets here even while Add is disabled, so this check is what guards
    // that path.
    const QList<QString> next = PlannerTaxonomy::addingBoardType(m_newType->text(), types);
    if (next == types)
        return; // refused: the text stays in the open field
    m_editor->edit([&](CardDraft &d) { d.types = next; });
    m_newType->clear();
    m_addingType = false;
    m_field->hide();
}

void CardTaxonomyRow::cancelNewType()
{
    // The draft is not touched; only the typed text is dropped.
    m_newType->clear();
    m_addingType = false;
    m_field->hide();
}

void CardTaxonomyRow::rebuild()
{
    const QList<QString> types = m_editor->draft().types;
    const QList<QString> tags = m_editor->draft().savedTagIDs;
    // A draft change that leaves both lists as they were keeps the present chips. The count
    // matters on the first run: an empty draft equals the empty remembered lists, and without it
    // the add chips would never appear.
    if (types == m_shownTypes && tags == m_shownTags && m_flow->count() > 0)
        return;
    m_shownTypes = types;
    m_shownTags = tags;
    while (QLayoutItem *item = m_flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Makes a chip that opens a menu below itself. The builder is kept and called on each click,
    // so the entries are never older than the click.
    const auto menuButton = [this](const OChip::Look &look, const QString &tip, const QString &name,
                                   std::function<QMenu *()> build) {
        auto *button = new OChipButton(look, m_flowHost);
        button->setToolTip(Painting::plainToolTip(tip));
        button->setAccessibleName(name);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QAbstractButton::clicked, this, [button, build] {
            QMenu *menu = build();
            // popup() returns at once, so the menu cannot be deleted here. It deletes itself on
            // closing; otherwise each click would leave one more menu attached to this row.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(button->mapToGlobal(QPoint(0, button->height() + 4)));
        });
        return button;
    };
    if (m_inputs.showsTypes) {
        QList<QWidget *> chips;
        for (const QString &type : types) {
            auto *chip = new OChipButton(typeLook(type), m_flowHost);
            chip->setObjectName(QStringLiteral("typeChip"));
            chip->setCursor(Qt::PointingHandCursor);
            chip->setToolTip(Painting::plainToolTip(QStringLiteral("Remove \u201C") + type + QStringLiteral("\u201D")));
            chip->setAccessibleName(QStringLiteral("Remove ") + type + QStringLiteral(" type"));
            connect(chip, &QAbstractButton::clicked, this,
                    [this, type] { m_editor->edit([&](CardDraft &d) { d.types.removeAll(type); }); });
            chips.append(chip);
        }
        auto *add = menuButton(addLook(), QStringLiteral("Add a type"), QStringLiteral("Add type"),
                               [this] { return buildTypeMenu(); });
        add->setObjectName(QStringLiteral("addTypeMenu"));
        // The caption needs a chip beside it, so with no types the plus chip takes that place.
        // With types A and B the flow holds the caption with A, then B, then the plus chip.
        if (chips.isEmpty()) {
            m_flow->addWidget(head(QStringLiteral("Types"), add, 0, m_flowHost));
        } else {
            m_flow->addWidget(head(QStringLiteral("Types"), chips.takeFirst(), 0, m_flowHost));
            for (QWidget *chip : chips)
                m_flow->addWidget(chip);
            m_flow->addWidget(add);
        }
    }
    if (m_inputs.showsTags) {
        const QList<PlannerTag> catalog = m_inputs.tagCatalog ? m_inputs.tagCatalog() : QList<PlannerTag>();
        // Chips need a name and colour, which the draft's ids lack, so they are looked up in the
        // catalog. If that yields nothing, the plus chip is shown even when the draft holds ids.
        const QList<PlannerTag> resolved = PlannerTaxonomy::resolveSavedTags(tags, catalog);
        QList<QWidget *> chips;
        for (const PlannerTag &tag : resolved) {
            // Each tag chip opens the same picker, where tags are both added and removed, so no
            // plus chip follows them.
            auto *chip = menuButton(TagChip::lookFor(tag.name, tag.color, false), QStringLiteral("Change tags"), tag.name,
                                    [this] { return buildTagPicker(); });
            chip->setObjectName(QStringLiteral("tagChip"));
            chips.append(chip);
        }
        // The extra space separates the tags from the types before them; without types the tags
        // start flush left.
        const qreal leading = m_inputs.showsTypes ? 12 : 0;
        if (chips.isEmpty()) {
            auto *add = menuButton(addLook(), QStringLiteral("Add a tag"), QStringLiteral("Add tag"),
                                   [this] { return buildTagPicker(); });
            add->setObjectName(QStringLiteral("addTagMenu"));
            m_flow->addWidget(head(QStringLiteral("Tags"), add, leading, m_flowHost));
        } else {
            m_flow->addWidget(head(QStringLiteral("Tags"), chips.takeFirst(), leading, m_flowHost));
            for (QWidget *chip : chips)
                m_flow->addWidget(chip);
        }
    }
    // The new chips may need a different number of lines, so the layout above is told to ask for
    // the size again.
    m_flowHost->updateGeometry();
}
