/*
 * Shows one card's comment threads, a share panel and a composer, and passes what the user does on
 * to the card's comments store. The store holds the data: its signals lead to rebuildThreads(),
 * rebuildShare() and showError(), which bring their part of the sheet in line with its current
 * state. The first showing loads the comments and then the share data. The store can disappear
 * while the sheet is open, which closes the sheet, so methods test m_store before using it.
 * reload() and sendComment() are coroutines that can outlive the sheet and check again after
 * waiting.
 */
#include "OlvarApp/ScriptComments/CardScriptCommentsSheet.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/ScriptComments/CommentComposer.h"
#include "OlvarApp/ScriptComments/CommentThreadView.h"
#include "OlvarApp/ScriptComments/ScriptCommentsControls.h"
#include "OlvarApp/ScriptComments/ScriptCommentsTexts.h"
#include "OlvarApp/ScriptComments/ShareLinkPanel.h"

#include "OlvarData/ScriptComments/CardScriptCommentsStore.h"
#include "OlvarUI/Components/GrowingTextEdit.h"
#include "OlvarUI/Components/Hairline.h"
#include "OlvarUI/Components/LazyRowColumn.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Components/QuietScrollBar.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using InspectorStyle::label;

constexpr int threadGap = 16;
constexpr int copiedMs = 2000;

// A thread box with the gap below it; the column draws no line between boxes.
class ThreadSlot : public QWidget
{
public:
    // Takes the view over: as the slot's child it is deleted with the slot.
    ThreadSlot(CommentThreadView *view, bool faded, QWidget *parent)
        : QWidget(parent)
        , m_view(view)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, threadGap - 1);
        column->setSpacing(0);
        view->setParent(this);
        column->addWidget(view);
        if (faded) {
            // The effect dims the whole box, its text and controls alike, but does not stop it
            // from taking clicks.
            auto *fade = new QGraphicsOpacityEffect(this);
            fade->setOpacity(0.75);
            view->setGraphicsEffect(fade);
        }
    }
    CommentThreadView *view() const { return m_view; }

private:
    CommentThreadView *m_view;
};

// Rough height of a thread before its box exists: a line of text is about 20 points and 7 wide.
int estimateHeight(const ScriptCommentThread &thread, int width)
{
    // At a width of 474 a line holds (474 - 24 - 30) / 7 = 60 characters. A lone root comment of
    // 150 characters then takes 1 + 150 / 60 = 3 lines, or 8 + 20 + 60 = 88, and the thread 24 +
    // 20 + 16 + 88 = 148. The lower bound of 1 keeps the division below from dividing by zero when
    // the width is 60 or less.
    const int perLine = std::max(1, (width - 24 - 30) / 7);
    int height = 24 + 20 + threadGap;
    const auto comment = [&](const ScriptComment &c) {
        // The added 1 covers the last, partly filled line and gives an empty body one line; a body
        // of exactly 60 characters at 60 a line therefore counts as two. Line breaks inside the
        // body are not counted.
        height += 8 + 20 + 20 * int(1 + c.body.size() / perLine);
    };
    comment(thread.root);
    for (const ScriptComment &reply : thread.replies)
        comment(reply);
    return height;
}

} // namespace

// All widgets are created before the store is connected and the three rebuild methods run at the
// end, because those methods use the widgets without testing them. New parts that a rebuild
// touches belong above that point.
CardScriptCommentsSheet::CardScriptCommentsSheet(CardScriptCommentsStore *store, PlannerCard card,
                                                 CardFeatureAccess access, UrlOpener openURL, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_card(std::move(card))
    , m_access(access)
    , m_openURL(std::move(openURL))
{
    setObjectName(QStringLiteral("scriptCommentsSheet"));
    setWindowTitle(QStringLiteral("Comments"));
    setMinimumSize(520, 560);
    resize(560, 640);
    SheetPresenter::attach(this);
    InspectorStyle::fill(this, OColors::paper);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 12, 16, 12);
    titleRow->addWidget(label(QStringLiteral("Comments"), OFont::headline(), OColors::ink, this));
    titleRow->addStretch(1);
    TextSymbolButton::Look doneLook;
    doneLook.text = QStringLiteral("Done");
    doneLook.font = InspectorStyle::weighted(OFont::body(), QFont::DemiBold);
    doneLook.color = OColors::ink;
    auto *done = new TextSymbolButton(doneLook, this);
    done->setObjectName(QStringLiteral("doneButton"));
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    titleRow->addWidget(done);
    column->addLayout(titleRow);
    column->addWidget(new Hairline(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("commentsScroll"));
    m_scroll->setAccessibleName(QStringLiteral("Comments"));
    // The content takes the width of the view, and with the horizontal bar off there is no way to
    // scroll sideways, so long text has to wrap.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QuietScrollBar::install(m_scroll);
    auto *content = new QWidget(m_scroll);
    InspectorStyle::fill(content, OColors::paper);
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(threadGap);

    m_shareBox = new RoundedBox(content);
    m_shareBox->setObjectName(QStringLiteral("shareBox"));
    auto *shareColumn = new QVBoxLayout(m_shareBox);
    shareColumn->setContentsMargins(12, 12, 12, 12);
    m_sharePanel = new ShareLinkPanel(store, this, m_shareBox);
    shareColumn->addWidget(m_sharePanel);
    list->addWidget(m_shareBox);

    m_threadsArea = new QWidget(content);
    auto *threads = new QVBoxLayout(m_threadsArea);
    threads->setContentsMargins(0, 0, 0, 0);
    threads->setSpacing(0);
    m_openThreads = new LazyRowColumn(m_threadsArea);
    m_openThreads->setObjectName(QStringLiteral("openThreads"));
    m_openThreads->setDividersShown(false);
    threads->addWidget(m_openThreads);
    TextSymbolButton::Look disclosure;
    disclosure.symbol = QStringLiteral("chevron.right");
    disclosure.symbolSize = 10;
    disclosure.font = InspectorStyle::weighted(OFont::caption(), QFont::Medium);
    disclosure.color = OColors::inkSecondary;
    m_disclosure = new TextSymbolButton(disclosure, m_threadsArea);
    m_disclosure->setObjectName(QStringLiteral("resolvedDisclosure"));
    connect(m_disclosure, &QAbstractButton::clicked, this, &CardScriptCommentsSheet::toggleShowResolved);
    threads->addWidget(m_disclosure, 0, Qt::AlignLeft);
    // The gap above the resolved threads belongs to this wrapper, so hiding the wrapper takes the
    // gap away as well.
    m_resolvedArea = new QWidget(m_threadsArea);
    auto *resolved = new QVBoxLayout(m_resolvedArea);
    resolved->setContentsMargins(0, threadGap, 0, 0);
    m_resolvedThreads = new LazyRowColumn(m_resolvedArea);
    m_resolvedThreads->setObjectName(QStringLiteral("resolvedThreads"));
    m_resolvedThreads->setDividersShown(false);
    resolved->addWidget(m_resolvedThreads);
    threads->addWidget(m_resolvedArea);
    list->addWidget(m_threadsArea);

    m_empty = new QWidget(content);
    m_empty->setObjectName(QStringLiteral("commentsEmpty"));
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 12, 0, 12);
    empty->setSpacing(6);
    empty->addWidget(label(QStringLiteral("No comments yet"), OFont::headline(), OColors::ink, m_empty));
    QLabel *hint = label(QStringLiteral("Share the script as a Commenter link and people can comment on any passage. "
                                        "Teammates can comment here too."),
                         OFont::footnote(), OColors::inkSecondary, m_empty);
    hint->setWordWrap(true);
    empty->addWidget(hint);
    list->addWidget(m_empty);
    // The stretch takes up spare height, which keeps a short list at the top.
    list->addStretch(1);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);

    column->addWidget(new Hairline(this));
    // The composer sits below the scroll area and not inside it, so it stays in view however long
    // the list is.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("composerBar"));
    InspectorStyle::fill(bar, OColors::paper);
    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(16, 8, 16, 8);
    m_composer = new CommentComposer(bar);
    barColumn->addWidget(m_composer);
    column->addWidget(bar);
    connect(m_composer, &CommentComposer::sendRequested, this, &CardScriptCommentsSheet::sendComment);
    connect(m_composer, &CommentComposer::cancelReplyRequested, this, &CardScriptCommentsSheet::cancelReply);

    if (store) {
        // Comments the store already holds count as seen, so the first rebuild below does not
        // scroll to the end.
        m_shownCount = store->comments().size();
        connect(store, &CardScriptCommentsStore::commentsChanged, this, &CardScriptCommentsSheet::rebuildThreads);
        for (auto signal : {&CardScriptCommentsStore::shareChanged, &CardScriptCommentsStore::editorsChanged,
                            &CardScriptCommentsStore::shareLoadedChanged,
                            &CardScriptCommentsStore::shareLoadFailedChanged,
                            &CardScriptCommentsStore::isSavingShareChanged})
            connect(store, signal, this, &CardScriptCommentsSheet::rebuildShare);
        // The store may report the end of posting before sendComment() has resumed; m_sending
        // keeps the composer busy until the result has been dealt with.
        connect(store, &CardScriptCommentsStore::isPostingChanged, this,
                [this] { m_composer->setBusy(m_sending || (m_store && m_store->isPosting())); });
        connect(store, &CardScriptCommentsStore::lastErrorChanged, this, &CardScriptCommentsSheet::showError);
        // The inspector moved to another card and dropped this card's store: nothing left to show.
        connect(store, &QObject::destroyed, this, &QDialog::reject);
    }
    // The signals tell only of later changes, so what the store holds now is shown by hand.
    rebuildThreads();
    rebuildShare();
    showError();
}

CardScriptCommentsSheet::~CardScriptCommentsSheet() = default;

CardScriptCommentsStore *CardScriptCommentsSheet::store() const
{
    return m_store;
}

OAlert *CardScriptCommentsSheet::confirmation() const
{
    return m_confirmation;
}

OAlert *CardScriptCommentsSheet::errorAlert() const
{
    return m_alert;
}

void CardScriptCommentsSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again, but the data is loaded only the
    // first time.
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    reload();
}

// The caller drops the task, so nothing keeps the sheet alive while it waits. Local guarded
// pointers are tested after the first wait because reading m_store would already go through a
// deleted sheet. The share data is asked for only after the comments have finished loading.
QCoro::Task<void> CardScriptCommentsSheet::reload()
{
    QPointer<CardScriptCommentsSheet> self(this);
    QPointer<CardScriptCommentsStore> store = m_store;
    if (!store)
        co_return;
    co_await store->load();
    if (!self || !store)
        co_return;
    co_await store->loadShare();
}

QString CardScriptCommentsSheet::draft() const
{
    return m_composer->draft();
}

void CardScriptCommentsSheet::setDraft(const QString &text)
{
    m_composer->setDraft(text);
}

// isHidden() reports the box's own flag, so the answer holds even before the sheet itself is on
// the screen, when isVisible() would be false.
bool CardScriptCommentsSheet::showsShareBox() const
{
    return !m_shareBox->isHidden();
}

bool CardScriptCommentsSheet::showsEmptyState() const
{
    return !m_empty->isHidden();
}

QList<QWidget *> CardScriptCommentsSheet::threadViews() const
{
    QList<QWidget *> views;
    for (LazyRowColumn *column : {m_openThreads, m_resolvedThreads}) {
        // isVisibleTo() tells whether the column would show if the threads area did, which leaves
        // out the resolved threads while they are folded. It does not cover the area's own state,
        // hence the second test.
        if (!column->isVisibleTo(m_threadsArea) || m_threadsArea->isHidden())
            continue;
        // The cast holds because the `make` function set in rebuildThreads() returns only
        // ThreadSlot widgets; another kind of row would break both lookups.
        for (QWidget *slot : column->rowWidgets())
            views.append(static_cast<ThreadSlot *>(slot)->view());
    }
    return views;
}

// The rows are keyed by the root comment's ID, so the ID of a reply finds nothing. A thread in a
// folded list, or one without a row widget, gives null too.
QWidget *CardScriptCommentsSheet::threadView(const QString &rootID) const
{
    for (LazyRowColumn *column : {m_openThreads, m_resolvedThreads}) {
        if (!column->isVisibleTo(m_threadsArea) || m_threadsArea->isHidden())
            continue;
        if (QWidget *slot = column->rowWidget(rootID))
            return static_cast<ThreadSlot *>(slot)->view();
    }
    return nullptr;
}

// Sets the rows of both lists from the store and then derives from the two lists what is visible.
// Folding and unfolding the resolved threads also comes through here, so the disclosure's text,
// arrow and area change in one place.
void CardScriptCommentsSheet::rebuildThreads()
{
    if (!m_store)
        return;
    const QList<ScriptCommentThread> open = m_store->openThreads();
    const QList<ScriptCommentThread> resolved = m_store->resolvedThreads();
    const bool canEdit = m_access.canEdit;
    const std::optional<QString> userID = m_store->userID();
    const auto rowsOf = [this, canEdit, userID](const QList<ScriptCommentThread> &threads, bool faded) {
        LazyRowColumn::Rows rows;
        for (const ScriptCommentThread &thread : threads)
            rows.keys.append(thread.root.id);
        // The row functions can be called long after this method has returned, so they capture
        // copies of the threads, the right to edit and the user ID, not references to locals.
        rows.make = [this, threads, canEdit, userID, faded](qsizetype index, QWidget *parent) -> QWidget * {
            auto *view = new CommentThreadView({threads.at(index), canEdit, userID}, this, parent);
            return new ThreadSlot(view, faded, parent);
        };
        rows.estimate = [threads](qsizetype index, int width) { return estimateHeight(threads.at(index), width); };
        // Compares everything a view was built from, so a changed thread, editing right or user
        // makes an existing row count as out of date.
        rows.shows = [threads, canEdit, userID](qsizetype index, const QWidget *widget) {
            const CommentThreadView::Inputs wanted{threads.at(index), canEdit, userID};
            return static_cast<const ThreadSlot *>(widget)->view()->inputs() == wanted;
        };
        return rows;
    };
    m_openThreads->setRows(rowsOf(open, false));
    m_openThreads->setVisible(!open.isEmpty());
    m_resolvedThreads->setRows(rowsOf(resolved, true));
    // The resolved rows are set even while folded; only the wrapper's visibility depends on the
    // fold.
    m_resolvedArea->setVisible(m_showResolved && !resolved.isEmpty());
    // This condition and the one for m_empty are opposites, so either the threads or the empty
    // message is showing.
    m_threadsArea->setVisible(!open.isEmpty() || !resolved.isEmpty());
    // The look is read, changed and set again so that the symbol, font and colour given in the
    // constructor stay.
    TextSymbolButton::Look look = m_disclosure->look();
    look.text = ScriptCommentsTexts::resolvedDisclosure(resolved.size());
    look.symbolRotation = m_showResolved ? 90 : 0;
    m_disclosure->setLook(look);
    m_disclosure->setAccessibleName(look.text);
    m_disclosure->setVisible(!resolved.isEmpty());
    m_empty->setVisible(open.isEmpty() && resolved.isEmpty());
    followCount();
}

// Scrolls only when the number of comments has grown. Going from 5 to 4 records 4 without moving
// the list, so the next comment, back at 5, scrolls again. Folding leaves the number alone and so
// does not scroll, while a first load into an empty store counts as growth.
void CardScriptCommentsSheet::followCount()
{
    const qsizetype count = m_store ? m_store->comments().size() : 0;
    const bool grew = count > m_shownCount;
    m_shownCount = count;
    if (!grew)
        return;
    // Once the new rows are laid out, the end of the list comes into view.
    QTimer::singleShot(0, this, [this] {
        if (QScrollBar *bar = m_scroll->verticalScrollBar()) {
            // The bar's maximum follows the height of the content, so the content is resized
            // first; otherwise the list could stop at the old end, short of the new comment.
            m_scroll->widget()->adjustSize();
            bar->setValue(bar->maximum());
        }
    });
}

// The box needs a workspace card, the right to edit and a finished attempt to load the share data;
// a failed attempt counts as finished. The test of isHidden() also works during construction, when
// nothing is on the screen and isVisible() would skip the first rebuild.
void CardScriptCommentsSheet::rebuildShare()
{
    const bool loadedOrFailed = m_store && (m_store->shareLoaded() || m_store->shareLoadFailed());
    m_shareBox->setVisible(m_access.isWorkspaceCard && m_access.canEdit && loadedOrFailed);
    if (!m_shareBox->isHidden())
        m_sharePanel->rebuild();
}

void CardScriptCommentsSheet::showError()
{
    // However the alert goes, the sentence it showed is done with.
    OAlert::showError(m_alert, m_store ? m_store->lastError() : std::nullopt, QStringLiteral("Comments"), this,
                      [this] {
                          if (m_store)
                              m_store->setLastError(std::nullopt);
                      },
                      this);
}

// Keeps to one confirmation at a time by closing an earlier one first. The action runs only later,
// when the user answers, so callers capture copies of the comment or editor and test m_store again
// inside it.
void CardScriptCommentsSheet::confirm(const QString &title, const QString &message, const QString &destructive,
                                      std::function<void()> onConfirm)
{
    if (m_confirmation)
        m_confirmation->close();
    m_confirmation
        = OAlert::confirm(this, title, message, destructive, OAlert::Role::Destructive, std::move(onConfirm));
}

void CardScriptCommentsSheet::askToDelete(const ScriptComment &comment)
{
    confirm(ScriptCommentsTexts::deleteTitle(comment), ScriptCommentsTexts::deleteMessage(comment),
            QStringLiteral("Delete"), [this, comment] {
                if (m_store)
                    m_store->remove(comment);
            });
}

void CardScriptCommentsSheet::askToRemoveEditor(const ScriptShareEditor &editor)
{
    confirm(QStringLiteral("Remove their edit access?"), ScriptCommentsTexts::removeEditorMessage(editor),
            QStringLiteral("Remove ") + editor.name, [this, editor] {
                if (m_store)
                    m_store->setEditorRemoved(editor, true);
            });
}

void CardScriptCommentsSheet::askToStopSharing()
{
    confirm(QStringLiteral("Stop sharing this script?"),
            QStringLiteral("The link stops working for everyone who has it. Comments stay on the card."),
            QStringLiteral("Stop sharing"), [this] {
                if (m_store)
                    m_store->stopSharing();
            });
}

// The only place that sets m_replyingTo, which keeps the composer's reply line in step with the
// target that sendComment() uses.
void CardScriptCommentsSheet::setReplyingTo(std::optional<ScriptCommentThread> thread)
{
    m_replyingTo = std::move(thread);
    m_composer->setReplyTarget(m_replyingTo ? std::optional<QString>(m_replyingTo->root.authorName) : std::nullopt);
}

void CardScriptCommentsSheet::replyTo(const ScriptCommentThread &thread)
{
    setReplyingTo(thread);
    m_composer->field()->setFocus(Qt::OtherFocusReason);
}

void CardScriptCommentsSheet::cancelReply()
{
    setReplyingTo(std::nullopt);
}

void CardScriptCommentsSheet::toggleResolved(const ScriptComment &root)
{
    // Asks for the opposite of the state in the comment passed in, the one its view was showing,
    // and not of what the store holds by now.
    if (m_store)
        m_store->setResolved(root, !root.resolved);
}

void CardScriptCommentsSheet::toggleShowResolved()
{
    m_showResolved = !m_showResolved;
    rebuildThreads();
}

void CardScriptCommentsSheet::restoreEditor(const ScriptShareEditor &editor)
{
    if (m_store)
        m_store->setEditorRemoved(editor, false);
}

void CardScriptCommentsSheet::share(const QString &access)
{
    if (m_store)
        m_store->updateShare(access);
}

// Signals only a real change, since several timers from copyLink() may each report that the mark
// is over.
void CardScriptCommentsSheet::setCopied(bool copied)
{
    if (m_copied == copied)
        return;
    m_copied = copied;
    emit copiedChanged();
}

void CardScriptCommentsSheet::copyLink(const QUrl &link)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Full encoding turns a space into %20, for example, so the link stays in one piece where it
    // is pasted as plain text.
    clipboard->setText(link.toString(QUrl::FullyEncoded));
    // With copies at 0 and 1.5 seconds, the first timer ends the mark at 2 seconds; the second
    // fires at 3.5, finds it already off and emits nothing.
    setCopied(true);
    // Each copy keeps its own two seconds; a second copy does not extend the first.
    QTimer::singleShot(copiedMs, this, [this] { setCopied(false); });
}

void CardScriptCommentsSheet::openLink(const QUrl &url)
{
    if (m_openURL)
        m_openURL(url);
}

// Sends the draft as a reply or a new thread and tidies the composer once it is stored. m_sending
// is set before the wait, so a second request during it returns at once. The draft and the target
// ID are copied beforehand, because the user can change both while the comment is on its way.
QCoro::Task<void> CardScriptCommentsSheet::sendComment()
{
    QPointer<CardScriptCommentsStore> store = m_store;
    if (m_sending || !store || store->isPosting())
        co_return;
    QPointer<CardScriptCommentsSheet> self(this);
    const QString sent = draft();
    const std::optional<QString> targetID
        = m_replyingTo ? std::optional<QString>(m_replyingTo->root.id) : std::nullopt;
    m_sending = true;
    m_composer->setBusy(true);
    const bool stored = co_await store->post(sent, targetID);
    if (!self)
        co_return;
    m_sending = false;
    // The sheet can still be here when the store has gone; the composer is then simply set free.
    m_composer->setBusy(store && store->isPosting());
    // After a failure the draft and the reply target both stay, so the user can send again without
    // retyping.
    if (!stored)
        co_return;
    // What was typed while the comment travelled stays; so does a reply target chosen meanwhile.
    if (draft() == sent)
        setDraft(QString());
    const std::optional<QString> currentID
        = m_replyingTo ? std::optional<QString>(m_replyingTo->root.id) : std::nullopt;
    // If the comment answered thread A and the user has picked thread B since, the IDs differ and
    // B stays the target. With the target unchanged the reply is done and the composer returns to
    // new threads.
    if (currentID == targetID)
        setReplyingTo(std::nullopt);
}
