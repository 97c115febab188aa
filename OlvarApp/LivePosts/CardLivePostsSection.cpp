/*
 * Shows the published posts linked to a card, with a field to add a link and a confirmation before
 * one is removed. The constructor makes the fixed parts once; refresh() then reads the card, the
 * access rights and the store again and sets what is visible, so no copy of the data has to be
 * kept in step. Adding and removing go to the store, and its change signals lead back to
 * refresh(). The store can be replaced while the section lives, so followStore() moves the
 * connections before anything else is read.
 */
#include "OlvarApp/LivePosts/CardLivePostsSection.h"

#include "OlvarApp/SectionLook/CardReferenceLinks.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/LivePosts/LivePostRow.h"
#include "OlvarApp/LivePosts/LivePostsSectionRules.h"
#include "OlvarCore/Rules/LivePostRules.h"
#include "OlvarData/CardDraft/CardFeaturesModel.h"
#include "OlvarData/CardLivePosts/CardLivePostsStore.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QPushButton *plainTextButton(const QString &text, const QFont &font, OColorRef color, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Removes the border and padding a push button normally has, so the button sits in a line like
    // plain text.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    InspectorStyle::dress(button, font, color);
    button->setAccessibleName(text);
    return button;
}

} // namespace

// The card and access callbacks in the inputs must be set, as they are called without a test; the
// features model and the final-stage callback may be missing.
CardLivePostsSection::CardLivePostsSection(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("livePostsSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(5);
    header->addWidget(new SymbolLabel(QStringLiteral("chart.line.uptrend.xyaxis"), QString(),
                                      OFont::system(10, QFont::DemiBold), OColors::inkTertiary, this));
    header->addWidget(InspectorStyle::sectionCaption(QStringLiteral("Live post"), this));
    header->addStretch(1);
    column->addLayout(header);

    m_rowsHost = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    column->addWidget(m_rowsHost);

    // The add field, its button, and the hint under it.
    m_addArea = new QWidget(this);
    auto *addColumn = new QVBoxLayout(m_addArea);
    addColumn->setContentsMargins(0, 0, 0, 0);
    addColumn->setSpacing(4);
    auto *line = new QWidget(m_addArea);
    auto *lineRow = new QHBoxLayout(line);
    lineRow->setContentsMargins(0, 0, 0, 0);
    lineRow->setSpacing(8);
    lineRow->addWidget(new SymbolLabel(QStringLiteral("link"), QString(), OFont::system(11, QFont::Normal),
                                       OColors::inkTertiary, line));
    m_field = new QLineEdit(line);
    m_field->setObjectName(QStringLiteral("livePostField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Paste the link of the published post"));
    m_field->setAccessibleName(QStringLiteral("Paste the link of the published post"));
    // macOS would otherwise draw its own focus ring around the bare line edit, inside the frame
    // that surrounds it here.
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    InspectorStyle::dress(m_field, OFont::callout(), OColors::ink);
    lineRow->addWidget(m_field, 1);
    m_add = plainTextButton(QStringLiteral("Add"), InspectorStyle::weighted(OFont::caption(), QFont::DemiBold),
                            OColors::ink, line);
    m_add->setObjectName(QStringLiteral("addLivePost"));
    lineRow->addWidget(m_add);
    addColumn->addWidget(new OFieldFrame(line, QMargins(10, 8, 10, 8), 9, m_addArea));
    m_hint = InspectorStyle::label(QString(), OFont::caption(), OColors::inkTertiary, m_addArea);
    m_hint->setWordWrap(true);
    addColumn->addWidget(m_hint);
    column->addWidget(m_addArea);
    // Typing refreshes only the add area; a full refresh would rebuild the post rows at each
    // keystroke.
    connect(m_field, &QLineEdit::textChanged, this, &CardLivePostsSection::refreshAddArea);
    connect(m_field, &QLineEdit::returnPressed, this, &CardLivePostsSection::submitDraft);
    connect(m_add, &QAbstractButton::clicked, this, &CardLivePostsSection::submitDraft);

    // The footer: the YouTube note with its terms, or the empty-list hint.
    m_youTube = new QWidget(this);
    auto *youTube = new QHBoxLayout(m_youTube);
    youTube->setContentsMargins(0, 0, 0, 0);
    youTube->setSpacing(4);
    youTube->addWidget(InspectorStyle::label(QStringLiteral("From YouTube, updated daily \u00b7"), OFont::caption(),
                                             OColors::inkTertiary, m_youTube));
    QFont underlined = OFont::caption();
    underlined.setUnderline(true);
    m_terms = plainTextButton(QStringLiteral("YouTube Terms"), underlined, OColors::inkSecondary, m_youTube);
    connect(m_terms, &QAbstractButton::clicked, this,
            [] { CardReferenceLinks::openLink(LivePostRules::youTubeTermsURL().toString()); });
    youTube->addWidget(m_terms);
    youTube->addStretch(1);
    column->addWidget(m_youTube);
    m_empty = InspectorStyle::label(QStringLiteral("Paste the link of the published post to see its views, likes and "
                                                   "comments here. YouTube numbers update once a day."),
                                    OFont::footnote(), OColors::inkTertiary, this);
    m_empty->setWordWrap(true);
    column->addWidget(m_empty);

    // The model tells when its stores are exchanged, which no signal of the old store would
    // reveal.
    if (m_inputs.features)
        connect(m_inputs.features, &CardFeaturesModel::storesChanged, this, &CardLivePostsSection::refresh);
    refresh();
}

// Gives the store only if it belongs to the card now shown. While the inputs already name card B
// and the model still holds the store of card A, the answer is null, so A's posts are not shown
// under B.
CardLivePostsStore *CardLivePostsSection::store() const
{
    CardLivePostsStore *store = m_inputs.features ? m_inputs.features->livePosts() : nullptr;
    return store && store->cardID() == m_inputs.card().id ? store : nullptr;
}

QList<LivePostRow *> CardLivePostsSection::rows() const
{
    return m_rows;
}

void CardLivePostsSection::followStore()
{
    CardLivePostsStore *current = store();
    // refresh() comes here each time, so an unchanged store must return early; otherwise its
    // signals would be connected again and one change would set off several refreshes.
    if (current == m_followed)
        return;
    if (m_followed)
        disconnect(m_followed, nullptr, this, nullptr);
    m_followed = current;
    if (!current)
        return;
    // These signals all lead to the same full refresh, so their order and number do not matter to
    // the result.
    for (auto signal : {&CardLivePostsStore::postsChanged, &CardLivePostsStore::snapshotsChanged,
                        &CardLivePostsStore::isLoadedChanged, &CardLivePostsStore::isUnavailableChanged,
                        &CardLivePostsStore::isAddingChanged, &CardLivePostsStore::removingIDChanged,
                        &CardLivePostsStore::lastErrorChanged})
        connect(current, signal, this, &CardLivePostsSection::refresh);
}

// Brings the whole section up to date and may be called at any time. Without a store the flags are
// false and the count is 0, and the rules decide from that whether the section shows.
void CardLivePostsSection::refresh()
{
    followStore();
    CardLivePostsStore *current = store();
    const PlannerCard card = m_inputs.card();
    const CardFeatureAccess access = m_inputs.access();
    LivePostsSectionRules::Visibility visibility;
    visibility.hasStore = current != nullptr;
    visibility.isLoaded = current && current->isLoaded();
    visibility.isUnavailable = current && current->isUnavailable();
    visibility.postCount = current ? current->posts().size() : 0;
    visibility.canEdit = access.canEdit;
    visibility.isFinalStage = m_inputs.isFinalStage && m_inputs.isFinalStage();
    visibility.isPublished = card.publishedAt.has_value();
    m_shown = LivePostsSectionRules::shows(visibility);
    setVisible(m_shown);
    syncRows();
    refreshAddArea();
    const QList<LivePost> posts = current ? current->posts() : QList<LivePost>();
    // One fetched post is enough to bring up the YouTube note.
    const bool fetched = std::any_of(posts.cbegin(), posts.cend(),
                                     [](const LivePost &post) { return LivePostRules::isFetched(post); });
    m_youTube->setVisible(fetched);
    // The note and the hint exclude each other, and both can be absent: two posts of which none is
    // fetched show neither.
    m_empty->setVisible(!fetched && posts.isEmpty());
    // The question was about a post of a card whose store is no longer at hand, so it is
    // withdrawn.
    if (!current && m_confirmation)
        m_confirmation->close();
    // The alert may be dismissed after the store is gone or replaced. The guarded pointer makes
    // the callback clear the error on the store it came from, or do nothing.
    const QPointer<CardLivePostsStore> owner(current);
    OAlert::showError(m_errorAlert, current ? current->lastError() : std::nullopt, QStringLiteral("Live post"), current,
                     [owner] {
                         if (owner)
                             owner->setLastError(std::nullopt);
                     },
                     this);
}

// Throws the rows away and makes them again from the store's list, in its order, so a row never
// has to be updated in place.
void CardLivePostsSection::syncRows()
{
    CardLivePostsStore *current = store();
    // A row may be the sender of what led here: it goes once control is back in the event loop.
    for (LivePostRow *row : std::as_const(m_rows)) {
        m_rowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    if (!current)
        return;
    const bool canEdit = m_inputs.access().canEdit;
    // One time is taken for the whole pass, so the rows are measured against the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const LivePost &post : current->posts()) {
        LivePostRow::Inputs row;
        row.post = post;
        // A post without snapshots gets a default, empty value here, not an error.
        row.snapshots = current->snapshots().value(post.id);
        row.canEdit = canEdit;
        // Only the row whose id the store is removing is marked; the others stay as they are.
        row.isRemoving = current->removingID() == post.id;
        row.now = now;
        auto *widget = new LivePostRow(std::move(row), m_rowsHost);
        connect(widget, &LivePostRow::openRequested, this, [](const QString &url) { CardReferenceLinks::openLink(url); });
        connect(widget, &LivePostRow::removeRequested, this, &CardLivePostsSection::askToRemove);
        m_rowsLayout->addWidget(widget);
        m_rows.append(widget);
    }
}

// Runs on typing as well as on a refresh. The area needs a store, the right to edit and room for
// another link; if one of the three is missing it disappears.
void CardLivePostsSection::refreshAddArea()
{
    CardLivePostsStore *current = store();
    m_addArea->setVisible(current && m_inputs.access().canEdit && !current->isFull());
    const QString draft = m_field->text();
    // Add appears with the first character typed and is disabled, though still visible, while the
    // store is saving a link.
    m_add->setVisible(!draft.isEmpty());
    m_add->setEnabled(!(current && current->isAdding()));
    const std::optional<LivePostsSectionRules::Hint> hint = LivePostsSectionRules::addHint(draft);
    m_hint->setVisible(hint.has_value());
    // The hint turns to the warning colour for an error and back to the quiet one for mere advice,
    // so the look is set again with each text.
    if (hint) {
        m_hint->setText(hint->text);
        InspectorStyle::dress(m_hint, OFont::caption(), hint->isError ? OColors::priorityHigh : OColors::inkTertiary);
    }
}

void CardLivePostsSection::submitDraft()
{
    // The task is not kept; the coroutine carries on by itself after this returns.
    add(m_field->text());
}

// Takes the text by value because the coroutine is still running after its caller has returned,
// when a reference could be stale.
QCoro::Task<void> CardLivePostsSection::add(QString typed)
{
    const QPointer<CardLivePostsStore> current(store());
    if (!current)
        co_return;
    // The section may be deleted while the store is saving, so the guard is taken before the wait
    // and tested after it.
    const QPointer<CardLivePostsSection> self(this);
    // When the link is not added, the text stays in the field, ready to be corrected.
    const bool added = (co_await current->add(typed)).isDone();
    // Text typed while the link was being saved is the user's next link: it stays.
    if (self && added && self->m_field->text() == typed)
        self->m_field->clear();
}

void CardLivePostsSection::askToRemove(const LivePost &post)
{
    // A second request replaces the first question, so two confirmations are not open together.
    if (m_confirmation)
        m_confirmation->close();
    m_confirmation
        = OAlert::confirm(this, QStringLiteral("Remove this link?"), LivePostsSectionRules::removalMessage(post),
                          QStringLiteral("Remove"), OAlert::Role::Destructive, [this, post] {
                              // The store is looked up again at the moment of confirming, since
                              // the card may have changed while the question was open; with no
                              // store, nothing is removed.
                              if (CardLivePostsStore *current = store())
                                  current->remove(post);
                          });
}
