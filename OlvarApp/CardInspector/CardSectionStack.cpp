/*
 * Lays out a card's sections in a column: the visible ones as groups, then a fold listing the
 * hidden ones, then a customize button when the layout can be changed. Signals from the session,
 * the editor and the stores all lead to rebuild, which works out the wanted layout, compares it
 * with the last one as a text signature, and touches widgets only when they differ. Section
 * widgets are carried over by group key, while the fold is made anew. When a store may have been
 * replaced, watchStores has to run before refresh, or the new one goes unheard.
 */
#include "OlvarApp/CardInspector/CardSectionStack.h"

#include "OlvarCore/Rules/CardSectionRules.h"
#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/CardDeals/CardDealStore.h"
#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarData/CardDraft/CardFeatureAccess.h"
#include "OlvarData/CardDraft/CardFeaturesModel.h"
#include "OlvarData/CardLivePosts/CardLivePostsStore.h"
#include "OlvarData/CardSections/CardSectionsStore.h"
#include "OlvarApp/CardInspector/CardSectionsLayout.h"
#include "OlvarApp/CardInspector/CardSectionsSheet.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The fold's header: "Hidden sections · N · M with content", the titles while folded, a chevron.
class FoldHeader : public QAbstractButton
{
public:
    // Counts, titles and state are fixed for the header's lifetime; the stack makes a new header
    // when they change.
    FoldHeader(qsizetype hidden, qsizetype filled, QString titles, bool expanded, QWidget *parent)
        : QAbstractButton(parent)
        , m_hidden(hidden)
        , m_filled(filled)
        , m_titles(std::move(titles))
        , m_expanded(expanded)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("Hidden sections"));
        setAccessibleDescription(expanded ? QStringLiteral("Folds the hidden sections")
                                          : QStringLiteral("Lists the hidden sections"));
    }
    QSize sizeHint() const override
    {
        // Measured on "Ag", which reaches both above and below the letters' body, so the height
        // doesn't vary with the text. With lines of 18 and 15 the folded header is 18 + 2 + 15 +
        // 22 = 57 high, and the open one 40.
        qreal height = Painting::textSize(OFont::callout(), QStringLiteral("Ag")).height();
        if (!m_expanded)
            height += 2 + Painting::textSize(OFont::footnote(), QStringLiteral("Ag")).height();
        return QSize(260, int(std::ceil(height)) + 22);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = oColor(OColors::inkSecondary);
        const qreal icon = Symbols::boxSize(13);
        Symbols::paint(painter, QRectF(12, height() / 2.0 - icon / 2, icon, icon), QStringLiteral("eye.slash"), secondary);
        const qreal left = 12 + icon + 8;
        const qreal right = width() - 12 - icon - 8;
        const qreal first = Painting::textSize(OFont::callout(), QStringLiteral("Ag")).height();
        // The second line counts only while folded; the 2 is the gap between the lines. Both are
        // centred as one block.
        const qreal second = m_expanded ? 0 : 2 + Painting::textSize(OFont::footnote(), QStringLiteral("Ag")).height();
        qreal x = left;
        const qreal top = height() / 2.0 - (first + second) / 2;
        // Draws one piece of the first line at x and moves x on by its full width. The box is cut
        // at the right edge and never goes below zero: with right at 200, a piece 50 wide at x 180
        // gets 20 pixels, and the next, at 230, gets none. The extra pixel leaves room for
        // rounding.
        const auto run = [&](const QString &text, const QColor &color) {
            const qreal w = Painting::textSize(OFont::callout(), text).width();
            Painting::text(painter, QRectF(x, top, std::max<qreal>(0, std::min(w + 1, right - x)), first), text,
                           OFont::callout(), color);
            x += w;
        };
        run(QStringLiteral("Hidden sections"), oColor(OColors::ink));
        run(QStringLiteral(" \u00B7 %1").arg(m_hidden), secondary);
        // The count of filled sections stands in a warning colour and is left out when it is zero.
        if (m_filled > 0)
            run(QStringLiteral(" \u00B7 %1 with content").arg(m_filled), oColor(OColors::priorityMedium));
        if (!m_expanded)
            Painting::text(painter, QRectF(left, top + first + 2, right - left, second - 2), m_titles, OFont::footnote(),
                           secondary);
        painter.save();
        const QRectF chevron(width() - 12 - icon, height() / 2.0 - icon / 2, icon, icon);
        if (m_expanded) {
            // Turns the arrow about its own centre: move the centre to the origin, rotate, move
            // back. The save and restore around it keep the focus ring from being turned too.
            painter.translate(chevron.center());
            painter.rotate(180);
            painter.translate(-chevron.center());
        }
        Symbols::paint(painter, chevron, QStringLiteral("chevron.down"), secondary);
        painter.restore();
        if (Painting::showsFocusRing(*this))
            Painting::focusRing(painter, QRectF(rect()).adjusted(2, 2, -2, -2), 16);
    }

private:
    qsizetype m_hidden;
    qsizetype m_filled;
    QString m_titles;
    bool m_expanded;
};

// A flat text button for the fold's rows, with its border and padding set by style sheet.
QPushButton *plainButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    InspectorStyle::dress(button, InspectorStyle::weighted(OFont::footnote(), QFont::Medium), OColors::inkSecondary);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; background: transparent; }"));
    return button;
}

} // namespace

// The session, features and editor are each optional. The stack connects to those it has, watches
// the current stores and builds once.
CardSectionStack::CardSectionStack(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("sectionStack"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(24);
    m_cardID = card().id;
    if (m_inputs.session) {
        connect(m_inputs.session, &AuthSession::cardSectionsChanged, this, [this] {
            // The session may now hand out another store object, so the connections move to it
            // before the layout is read.
            watchStores();
            refresh();
        });
        connect(m_inputs.session, &AuthSession::workspacesChanged, this, &CardSectionStack::refresh);
        connect(m_inputs.session, &AuthSession::organizationIDChanged, this, &CardSectionStack::refresh);
    }
    if (m_inputs.features)
        connect(m_inputs.features, &CardFeaturesModel::storesChanged, this, [this] {
            watchStores();
            refresh();
        });
    if (m_inputs.editor)
        connect(m_inputs.editor, &CardDraftEditor::cardChanged, this, [this] {
            // Which hidden sections are open belongs to one card, so the set is emptied when
            // another card is shown but kept when the same card merely changes.
            if (card().id != m_cardID) {
                m_cardID = card().id;
                m_opened.clear();
            }
            refresh();
        });
    watchStores();
    rebuild();
}

// A layoutStore function takes precedence over the session, even if it returns null. Callers have
// to expect null.
CardSectionsStore *CardSectionStack::store() const
{
    if (m_inputs.layoutStore)
        return m_inputs.layoutStore();
    return m_inputs.session ? m_inputs.session->cardSections() : nullptr;
}

// Without an editor this is a default card, so callers can read it without a test.
PlannerCard CardSectionStack::card() const
{
    return m_inputs.editor ? m_inputs.editor->card() : PlannerCard();
}

// Connects to the stores that decide the layout. Previous connections are dropped first; otherwise
// a store that stayed the same would trigger several refreshes per signal, and a replaced one
// would still be heard.
void CardSectionStack::watchStores()
{
    for (const QMetaObject::Connection &connection : m_storeConnections)
        disconnect(connection);
    m_storeConnections.clear();
    const auto later = [this] { refresh(); };
    if (CardSectionsStore *sections = store()) {
        m_storeConnections << connect(sections, &CardSectionsStore::hiddenKeysChanged, this, later)
                           << connect(sections, &CardSectionsStore::orderKeysChanged, this, later)
                           << connect(sections, &CardSectionsStore::isAvailableChanged, this, later)
                           << connect(sections, &CardSectionsStore::canMoveChanged, this, later);
    }
    // The deal and live-post stores matter because they decide whether their sections can appear
    // and whether they count as filled.
    if (m_inputs.features) {
        if (CardDealStore *deal = m_inputs.features->deal())
            m_storeConnections << connect(deal, &CardDealStore::dealChanged, this, later)
                               << connect(deal, &CardDealStore::isUnavailableChanged, this, later);
        if (CardLivePostsStore *posts = m_inputs.features->livePosts())
            m_storeConnections << connect(posts, &CardLivePostsStore::postsChanged, this, later)
                               << connect(posts, &CardLivePostsStore::isLoadedChanged, this, later)
                               << connect(posts, &CardLivePostsStore::isUnavailableChanged, this, later);
    }
}

// Decides whether a section makes sense for this card and this user, apart from whether it has
// been hidden. Without a session, editing is taken as allowed.
bool CardSectionStack::isAvailable(CardSection section) const
{
    const PlannerCard shown = card();
    const bool canEdit = m_inputs.session ? CardFeatureAccess::resolve(shown, *m_inputs.session).canEdit : true;
    CardDealStore *deal = m_inputs.features ? m_inputs.features->deal() : nullptr;
    CardLivePostsStore *posts = m_inputs.features ? m_inputs.features->livePosts() : nullptr;
    switch (section) {
    case CardSection::Performance: {
        // The posts must be loaded and belong to this card, or an earlier card's posts would count
        // for the one shown.
        if (!posts || posts->cardID() != shown.id || !posts->isLoaded() || posts->isUnavailable())
            return false;
        const bool finalStage = m_inputs.isFinalStage && m_inputs.isFinalStage();
        // Existing posts show the section to everyone. With none, only an editor sees it, and only
        // in the final stage or once the card is published: a reader of a published card with 0
        // posts doesn't.
        return !posts->posts().isEmpty() || (canEdit && (finalStage || shown.publishedAt.has_value()));
    }
    case CardSection::Sponsorship:
        // Until the store holds this card's deal, the section depends on edit rights alone.
        if (!deal || deal->cardID() != shown.id)
            return canEdit;
        if (deal->isUnavailable())
            return false;
        return canEdit || deal->deal().has_value();
    case CardSection::Checklist:
        // Someone who can't edit has no use for an empty checklist, so it needs at least one item
        // for them.
        return canEdit || shown.checklistTotal > 0;
    default:
        return true;
    }
}

// Takes the stored order, keeps the sections this stack handles, lets CardSectionRules drop hidden
// and unavailable ones, and joins neighbours of the same kind.
QList<QList<CardSection>> CardSectionStack::visibleGroups() const
{
    QList<CardSection> order;
    for (const CardSection section : CardSectionsLayout::orderedSections(store())) {
        if (m_inputs.sections.contains(section))
            order.append(section);
    }
    const CardSectionRules::CardSectionLayout layout = CardSectionRules::layout(
        order, CardSectionsLayout::hiddenSet(store()), [this](CardSection section) { return isAvailable(section); });
    QList<QList<CardSection>> groups;
    for (const CardSection section : layout.visible) {
        const std::optional<int> kind = m_inputs.groupKind ? m_inputs.groupKind(section) : std::nullopt;
        // Only neighbours join. With kinds 1, 1, none, 1 for A, B, C, D the result is [A, B], [C],
        // [D]. A section without a kind always stands alone.
        if (kind && !groups.isEmpty()) {
            const std::optional<int> previous = m_inputs.groupKind(groups.last().last());
            if (previous == kind) {
                groups.last().append(section);
                continue;
            }
        }
        groups.append({section});
    }
    return groups;
}

// Uses the same order, hidden set and availability test as visibleGroups, so that the two lists
// come from one and the same layout. A change to the filter has to be made in both.
QList<CardSection> CardSectionStack::hiddenSections() const
{
    QList<CardSection> order;
    for (const CardSection section : CardSectionsLayout::orderedSections(store())) {
        if (m_inputs.sections.contains(section))
            order.append(section);
    }
    return CardSectionRules::layout(order, CardSectionsLayout::hiddenSet(store()),
                                    [this](CardSection section) { return isAvailable(section); })
        .hidden;
}

// Finds which of the stack's sections hold content, for the fold's count and dots. Deal and posts
// count only if their store belongs to the card shown; otherwise they are taken as absent.
QSet<CardSection> CardSectionStack::filledSections() const
{
    const PlannerCard shown = card();
    CardDealStore *deal = m_inputs.features ? m_inputs.features->deal() : nullptr;
    CardLivePostsStore *posts = m_inputs.features ? m_inputs.features->livePosts() : nullptr;
    const bool hasDeal = deal && deal->cardID() == shown.id && deal->deal().has_value();
    const qint64 postCount = posts && posts->cardID() == shown.id ? posts->posts().size() : 0;
    const qint64 voiceNotes = m_inputs.voiceNoteCount ? m_inputs.voiceNoteCount() : 0;
    QSet<CardSection> filled;
    for (const CardSection section : m_inputs.sections) {
        if (isFilled(section, shown, voiceNotes, hasDeal, postCount))
            filled.insert(section);
    }
    return filled;
}

void CardSectionStack::setFoldExpanded(bool expanded)
{
    m_expanded = expanded;
    // An empty signature never equals a computed one, which always contains the "|" mark, so the
    // rebuild below is certain to lay out again.
    m_shape.clear();
    rebuild();
}

// Opens a hidden section inside the fold for this card only; it stays hidden in the stored layout.
void CardSectionStack::setOpened(CardSection section, bool opened)
{
    if (opened)
        m_opened.insert(section);
    else
        m_opened.remove(section);
    m_shape.clear();
    rebuild();
}

void CardSectionStack::refresh()
{
    rebuild();
}

void CardSectionStack::rebuild()
{
    const QList<QList<CardSection>> groups = visibleGroups();
    const QList<CardSection> hidden = hiddenSections();
    const QSet<CardSection> filled = filledSections();
    CardSectionsStore *sections = store();
    // True only with a store that reports itself available, so later code may use sections without
    // a null test wherever this holds.
    const bool writable = sections && sections->isAvailable();

    // Laid out again only when the layout changes, so an editor the user types in keeps its focus.
    QStringList groupKeys;
    for (const QList<CardSection> &group : groups) {
        QStringList keys;
        for (const CardSection section : group)
            keys << id(section);
        groupKeys << keys.join(QLatin1Char('+'));
    }
    // Puts everything that affects the layout into one line. With a and b grouped, c alone, d
    // hidden and filled, e hidden and opened, the fold open and the store available, it reads "a+b
    // c | d* e^ open writable".
    QStringList shape = groupKeys;
    shape << QStringLiteral("|");
    for (const CardSection section : hidden)
        shape << id(section) + (filled.contains(section) ? QStringLiteral("*") : QString())
                     + (m_opened.contains(section) ? QStringLiteral("^") : QString());
    shape << (m_expanded ? QStringLiteral("open") : QStringLiteral("shut"))
          << (writable ? QStringLiteral("writable") : QStringLiteral("fixed"));
    const QString signature = shape.join(QLatin1Char(' '));
    if (signature == m_shape)
        return;
    // Stored before any widget is made, so a refresh set off by building a section finds the same
    // signature and returns at once.
    m_shape = signature;

    // A section still shown keeps its widget, only its place changes: one built anew would drop
    // what it holds, a failed read's line, a take being recorded, text not yet sent.
    QHash<QString, QPointer<QWidget>> kept;
    // Matching is by whole group key: if group "a+b" shrinks to "a", its widget isn't reused and a
    // new one is built for "a".
    for (const QString &key : std::as_const(groupKeys)) {
        if (QWidget *view = m_sectionViews.value(key))
            kept.insert(key, view);
    }
    // Taking an item hands over the layout item but not its widget, so the item is deleted here
    // and the widget separately, unless it is kept. The old fold and customize button are never in
    // kept and so always go.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        QWidget *widget = item->widget();
        if (widget && std::find(kept.cbegin(), kept.cend(), widget) == kept.cend())
            widget->deleteLater();
        delete item;
    }
    m_sectionViews = kept;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QList<CardSection> &group = groups[i];
        QWidget *view = m_sectionViews.value(groupKeys[i]);
        if (!view) {
            // The group function serves groups of several sections, and also a single section that
            // has a kind, so such a section looks the same with or without neighbours. Others go
            // through content, which must be set.
            const bool byGroup = m_inputs.group
                && (group.size() > 1 || (m_inputs.groupKind && m_inputs.groupKind(group.first()).has_value()));
            view = byGroup ? m_inputs.group(group, this) : m_inputs.content(group.first(), this);
            // A section may decline to give a widget. It is then left out and not remembered, so
            // it is asked again at the next change of layout.
            if (!view)
                continue;
            // A group carries the id of its first section only.
            view->setProperty("sectionKey", id(group.first()));
            m_sectionViews.insert(groupKeys[i], view);
        }
        m_column->addWidget(view);
    }

    // With nothing hidden there is no fold at all, though m_expanded keeps its value for the next
    // time.
    if (!hidden.isEmpty()) {
        auto *fold = new InspectorBox(18, this);
        fold->setObjectName(QStringLiteral("hiddenSections"));
        auto *foldColumn = new QVBoxLayout(fold);
        foldColumn->setContentsMargins(0, 0, 0, 0);
        foldColumn->setSpacing(0);
        QStringList titles;
        qsizetype filledCount = 0;
        // Titles are gathered for the folded header and filled sections counted in the same pass.
        for (const CardSection section : hidden) {
            titles << title(section);
            if (filled.contains(section))
                ++filledCount;
        }
        auto *header = new FoldHeader(hidden.size(), filledCount, titles.join(QStringLiteral(", ")), m_expanded, fold);
        header->setObjectName(QStringLiteral("hiddenSectionsHeader"));
        connect(header, &QAbstractButton::clicked, this, [this] { setFoldExpanded(!m_expanded); });
        foldColumn->addWidget(header);
        if (m_expanded) {
            auto *divider = new QFrame(fold);
            divider->setFixedHeight(1);
            InspectorStyle::fill(divider, OColors::hairline);
            foldColumn->addWidget(divider);
            auto *entries = new QVBoxLayout;
            entries->setContentsMargins(12, 12, 12, 12);
            entries->setSpacing(8);
            for (const CardSection section : hidden) {
                auto *row = new QHBoxLayout;
                row->setSpacing(8);
                // The dot marks a row with content, so text or files in a hidden section aren't
                // overlooked. Its accessible name says the same to screen readers.
                if (filled.contains(section)) {
                    auto *dot = new QLabel(fold);
                    dot->setFixedSize(6, 6);
                    dot->setAccessibleName(QStringLiteral("has content"));
                    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;")
                                           .arg(oColor(OColors::priorityMedium).name()));
                    row->addWidget(dot);
                }
                row->addWidget(InspectorStyle::label(title(section), OFont::callout(), OColors::ink, fold));
                row->addStretch();
                const bool opened = m_opened.contains(section);
                auto *open = plainButton(opened ? QStringLiteral("Close") : QStringLiteral("Open"), fold);
                open->setObjectName(QStringLiteral("open-") + id(section));
                // The state is captured as the row was built; that stays right because setOpened
                // replaces the rows each time.
                connect(open, &QPushButton::clicked, this, [this, section, opened] { setOpened(section, !opened); });
                row->addWidget(open);
                // Unhiding writes to the shared layout, so the button appears only when the store
                // can be written. Opening is offered either way.
                if (writable) {
                    auto *show = plainButton(QStringLiteral("Show"), fold);
                    show->setObjectName(QStringLiteral("show-") + id(section));
                    show->setAccessibleDescription(QStringLiteral("Shows ") + title(section)
                                                   + QStringLiteral(" on every card"));
                    // The store can be replaced while the row is still on screen, hence the
                    // guarded pointer. The click changes only the store; the section moves up when
                    // the store's signal reaches refresh.
                    QPointer<CardSectionsStore> target(sections);
                    connect(show, &QPushButton::clicked, this, [target, section] {
                        if (target)
                            CardSectionsLayout::setHidden(target, section, false);
                    });
                    row->addWidget(show);
                }
                entries->addLayout(row);
                // The widget is a child of the fold and lives only until the next change of
                // layout, unlike those kept in m_sectionViews.
                if (opened) {
                    if (QWidget *view = m_inputs.content(section, fold))
                        entries->addWidget(view);
                }
            }
            foldColumn->addLayout(entries);
        }
        m_column->addWidget(fold);
    }

    // Comes last in the column, and only with a writable store, which also guarantees that
    // sections isn't null.
    if (writable) {
        auto *customize = new CustomizeCardButton(sections, m_inputs.sections, this);
        m_column->addWidget(customize);
    }
}
