/*
 * Runs a dialog with two pages: the list of versions and one opened version. load() fills
 * m_versions, and showVersions() turns the flags behind state() into the spinner, a message or the
 * rows. Opening a row goes through open() and openDetail(), which fetches the missing contents
 * into m_contents, to showDetail(), which builds the view. Naming and deleting run as separate
 * coroutines that finish with a new load(). Since answers can arrive late, the counters m_listing
 * and m_opening mark the latest request, and older answers are dropped.
 */
#include "OlvarApp/Script/History/ScriptVersionHistoryView.h"

#include "OlvarApp/Script/History/ScriptVersionDetailView.h"
#include "OlvarApp/Script/History/ScriptVersionText.h"
#include "OlvarApp/Script/History/VersionRowDelegate.h"

#include "OlvarUI/Components/PressableRowList.h"
#include "OlvarUI/Components/BarSymbolButton.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Components/SpinnerDot.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/ThemedLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Equal stretches above and below hold the content in the middle. The layout also makes the new
// page the content's parent, whichever parent it was created with.
QWidget *centred(QWidget *content, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    column->addWidget(content, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// A page of the opened version before it can show: a back button over centred content.
QWidget *detailPlaceholder(QWidget *content, ScriptVersionHistoryView *sheet, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 16, 8);
    auto *back = barSymbolButton(QStringLiteral("chevron.left"), QStringLiteral("Back"), page);
    QObject::connect(back, &QAbstractButton::clicked, sheet, &ScriptVersionHistoryView::back);
    column->addWidget(back, 0, Qt::AlignLeft);
    column->addStretch(1);
    column->addWidget(content, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

const QString &failureExplanation()
{
    static const QString text
        = QStringLiteral("Your saved versions are safe \u2014 this computer just couldn't reach them.");
    return text;
}

// Everything is passed by value, so the coroutine's frame owns its own copies and the rename can
// finish after the sheet is gone. Callers drop the returned task: a QCoro task starts at once and
// runs on without being awaited. An exception from the rename skips the reload.
QCoro::Task<void> renameThenReload(QPointer<ScriptVersionHistoryView> sheet, ScriptVersionSource source,
                                   ScriptVersion version, QString name)
{
    co_await source.rename(version, name);
    if (sheet)
        co_await sheet->load();
}

// Works like renameThenReload(): by-value parameters, and a reload only if the sheet still exists
// after the wait.
QCoro::Task<void> removeThenReload(QPointer<ScriptVersionHistoryView> sheet, ScriptVersionSource source,
                                   ScriptVersion version)
{
    co_await source.remove(version);
    if (sheet)
        co_await sheet->load();
}

} // namespace

ScriptVersionHistoryView::ScriptVersionHistoryView(ScriptVersionSource source, PlannerCard card,
                                                   std::function<void(QString)> onRestore, QWidget *parent)
    : QDialog(parent)
    , m_source(std::move(source))
    , m_card(std::move(card))
    , m_onRestore(std::move(onRestore))
    , m_pages(new QStackedWidget(this))
    , m_body(new QStackedWidget(this))
    , m_list(new PressableRowList(this))
{
    setWindowTitle(QStringLiteral("Version history"));
    setObjectName(QStringLiteral("versionHistorySheet"));
    setFixedSize(540, 600);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);

    // The list page: title and "Done" over the loading, message or list body.
    auto *listPage = new QWidget(m_pages);
    auto *column = new QVBoxLayout(listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 12, 16, 8);
    titleRow->addWidget(ThemedLabel::text(QStringLiteral("Version history"), OFont::title3(), OColors::ink, listPage));
    titleRow->addStretch(1);
    auto *done = new OButton(OButton::Style::Secondary, QStringLiteral("Done"), listPage);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setMinimumWidth(80);
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    titleRow->addWidget(done);
    column->addLayout(titleRow);
    column->addWidget(m_body, 1);

    // The spinner shows first, because m_loading starts out true and showVersions() runs at the
    // end of this constructor.
    m_spinner = centred(new SpinnerDot(m_body, 28, OColors::ink), m_body);
    m_body->addWidget(m_spinner);

    auto *message = new QWidget(m_body);
    auto *messageColumn = new QVBoxLayout(message);
    messageColumn->setContentsMargins(0, 0, 0, 0);
    messageColumn->setSpacing(12);
    m_symbol = new QLabel(message);
    m_symbol->setAlignment(Qt::AlignCenter);
    messageColumn->addWidget(m_symbol);
    m_failureTitle = ThemedLabel::text(QString(), OFont::title3(), OColors::ink, message);
    m_failureTitle->setAlignment(Qt::AlignCenter);
    messageColumn->addWidget(m_failureTitle);
    m_explanation = ThemedLabel::text(QString(), OFont::callout(), OColors::inkSecondary, message);
    m_explanation->setAlignment(Qt::AlignCenter);
    m_explanation->setWordWrap(true);
    m_explanation->setFixedWidth(280);
    messageColumn->addWidget(m_explanation, 0, Qt::AlignHCenter);
    m_tryAgain = new OButton(OButton::Style::Secondary, QStringLiteral("Try again"), message);
    m_tryAgain->setMaximumWidth(200);
    m_tryAgain->setMinimumWidth(160);
    messageColumn->addSpacing(4);
    messageColumn->addWidget(m_tryAgain, 0, Qt::AlignHCenter);
    connect(m_tryAgain, &QAbstractButton::clicked, this, &ScriptVersionHistoryView::tryAgain);
    m_message = centred(message, m_body);
    m_body->addWidget(m_message);

    m_list->setObjectName(QStringLiteral("versionList"));
    m_list->setAccessibleName(QStringLiteral("Versions"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setItemDelegate(new VersionRowDelegate(m_list));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    m_list->viewport()->setAutoFillBackground(false);
    m_list->installEventFilter(this);
    auto *listHost = new QWidget(m_body);
    auto *listColumn = new QVBoxLayout(listHost);
    listColumn->setContentsMargins(16, 8, 16, 0);
    // This makes listHost the list's parent, and showVersions() relies on it: it selects the
    // list's page through m_list->parentWidget().
    listColumn->addWidget(m_list);
    m_body->addWidget(listHost);
    connect(m_list, &QListWidget::clicked, this, [this](const QModelIndex &index) { open(index.row()); });
    connect(m_list, &PressableRowList::rowPressed, this,
            [this](QListWidgetItem *row) { open(m_list->row(row)); });
    // The position comes in viewport coordinates, which is what indexAt() expects and why the
    // viewport does the mapping to the screen. A click below the last row finds no valid index and
    // opens no menu.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_list->indexAt(at);
        if (index.isValid())
            rowMenu(index.row())->popup(m_list->viewport()->mapToGlobal(at));
    });
    // Must be the first page added: back() returns to the list by index 0.
    m_pages->addWidget(listPage);

    // The opened version: loading, failure, or the version itself.
    m_detailPage = new QWidget(m_pages);
    auto *detailColumn = new QVBoxLayout(m_detailPage);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    m_detailBody = new QStackedWidget(m_detailPage);
    detailColumn->addWidget(m_detailBody);
    // The loading and failure pages stay in m_detailBody for the life of the sheet, while the view
    // of a version is added for each opening and deleted afterwards.
    m_detailLoading = detailPlaceholder(new SpinnerDot(m_detailPage, 28, OColors::ink), this, m_detailBody);
    m_detailBody->addWidget(m_detailLoading);
    auto *couldNot = ThemedLabel::text(QStringLiteral("Couldn't load this version"), OFont::title3(), OColors::ink,
                                        m_detailPage);
    m_detailFailed = detailPlaceholder(couldNot, this, m_detailBody);
    m_detailBody->addWidget(m_detailFailed);
    m_pages->addWidget(m_detailPage);

    // The symbol is a pixmap with its colour drawn in, so a new appearance needs it drawn again.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &ScriptVersionHistoryView::drawSymbol);
    showVersions();
}

void ScriptVersionHistoryView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first showing loads. load() sets the flag as well, so a listing started before the
    // sheet is shown is not repeated here.
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        load();
    }
}

// The order of the checks matters: loading hides an earlier failure, and a failure hides rows
// still held in m_versions from the last good listing.
ScriptVersionHistoryView::State ScriptVersionHistoryView::state() const
{
    if (m_loading)
        return State::Loading;
    if (m_loadFailed)
        return State::Failed;
    return m_versions.isEmpty() ? State::Empty : State::Listed;
}

ScriptVersionDetailView *ScriptVersionHistoryView::detail() const
{
    return m_detail;
}

QDialog *ScriptVersionHistoryView::namePrompt() const
{
    return m_prompt;
}

QLineEdit *ScriptVersionHistoryView::nameField() const
{
    return m_nameField;
}

// Both stacks are checked, because m_detailBody keeps its current page after back() has returned
// to the list.
bool ScriptVersionHistoryView::detailIsLoading() const
{
    return m_pages->currentWidget() == m_detailPage && m_detailBody->currentWidget() == m_detailLoading;
}

// Leaves m_loading alone at the start, so a reload after a rename or delete keeps the rows on
// screen. If that reload fails, the failure message takes their place.
QCoro::Task<void> ScriptVersionHistoryView::load()
{
    m_loadedOnce = true;
    // The sheet can be destroyed during the wait. After it, self has to be tested before any
    // member is touched, m_listing included.
    QPointer<ScriptVersionHistoryView> self(this);
    // For example, a rename starts listing 2 and a delete then starts listing 3. If the answer to
    // 2 comes last, 2 no longer equals m_listing and the answer is dropped.
    const quint64 listing = ++m_listing;
    m_loadFailed = false;
    showVersions();
    const QString cardID = m_card.id;
    QList<ScriptVersion> answer;
    bool failed = false;
    try {
        answer = co_await m_source.list(cardID);
    } catch (const std::exception &) {
        failed = true;
    }
    // A listing started later has the last word, whichever answer comes back first.
    if (!self || listing != m_listing)
        co_return;
    if (failed)
        m_loadFailed = true;
    else
        m_versions = answer;
    m_loading = false;
    showVersions();
}

// Setting m_loading is what brings the spinner back, since load() does not do it. The flag is
// cleared when the latest listing has answered, whether it succeeded or failed.
void ScriptVersionHistoryView::tryAgain()
{
    m_loading = true;
    showVersions();
    load();
}

void ScriptVersionHistoryView::showVersions()
{
    const State shown = state();
    if (shown == State::Loading) {
        m_body->setCurrentWidget(m_spinner);
        return;
    }
    if (shown == State::Failed || shown == State::Empty) {
        const bool failed = shown == State::Failed;
        drawSymbol();
        m_failureTitle->setText(failed ? QStringLiteral("Couldn't load version history")
                                       : QStringLiteral("No versions yet"));
        m_explanation->setText(failed ? failureExplanation()
                                      : QStringLiteral("Snapshots are saved as you edit and save the script."));
        m_tryAgain->setVisible(failed);
        m_body->setCurrentWidget(m_message);
        return;
    }
    // Read before clear(), which loses the current row. With no current row currentRow() is -1,
    // and the selection then starts at row 0.
    const int keep = std::max(0, m_list->currentRow());
    m_list->clear();
    for (int i = 0; i < m_versions.size(); ++i) {
        const ScriptVersion &version = m_versions[i];
        const QString title = ScriptVersionText::title(version);
        // An unnamed version gets an empty date, which the spoken text below leaves out.
        const QString date = version.name ? ScriptVersionText::formatVersionDate(version.createdAt) : QString();
        const QString words = ScriptVersionText::wordCount(version.wordCount);
        QStringList spoken{title};
        if (i == 0)
            spoken << QStringLiteral("Current");
        if (!date.isEmpty())
            spoken << date;
        spoken << words;
        // The item's own text is the whole row joined with commas: title, "Current" on the first
        // row, the date if named, then the words. The roles below hand the delegate the same parts
        // separately.
        auto *item = new QListWidgetItem(spoken.join(QStringLiteral(", ")), m_list);
        item->setData(VersionRowDelegate::TitleRole, title);
        item->setData(VersionRowDelegate::NamedRole, version.name.has_value());
        item->setData(VersionRowDelegate::DateRole, date);
        item->setData(VersionRowDelegate::WordsRole, words);
        item->setData(VersionRowDelegate::CurrentRole, i == 0);
    }
    // Keeps the selection in range when the list has shrunk: with the last of 5 rows current, keep
    // is 4, and after a deletion min(4, 3) selects row 3. There is at least one row here, as an
    // empty list returned above.
    m_list->setCurrentRow(std::min(keep, int(m_versions.size()) - 1));
    m_body->setCurrentWidget(m_list->parentWidget());
}

void ScriptVersionHistoryView::drawSymbol()
{
    const QString symbol = m_loadFailed ? QStringLiteral("exclamationmark.arrow.circlepath")
                                        : QStringLiteral("clock.arrow.circlepath");
    m_symbol->setPixmap(Symbols::pixmap(symbol, 32, oColor(OColors::inkTertiary), devicePixelRatioF()));
}

// Callers may pass -1 for no row, and it stops here. openDetail() and showDetail() index
// m_versions without a check of their own.
void ScriptVersionHistoryView::open(int row)
{
    if (row < 0 || row >= m_versions.size())
        return;
    openDetail(row);
}

// With both versions already in m_contents nothing is awaited, and the detail is shown before
// open() returns. Otherwise the loading page stands in until the fetch has answered.
QCoro::Task<void> ScriptVersionHistoryView::openDetail(int row)
{
    QPointer<ScriptVersionHistoryView> self(this);
    // Each opening takes a new number, even one that needs no fetch, so a slower fetch for a row
    // opened earlier cannot replace this one.
    const quint64 opening = ++m_opening;
    m_openedRow = row;
    QStringList missing;
    const QString id = m_versions[row].id;
    // The list is newest first, so the version saved before this one is in the next row. The last
    // row has none.
    const std::optional<QString> previousID
        = row + 1 < m_versions.size() ? std::optional<QString>(m_versions[row + 1].id) : std::nullopt;
    // Only what is not yet held is fetched: opening row 2 brings in rows 2 and 3, and opening row
    // 3 after that asks for row 4 alone.
    if (!m_contents.contains(id))
        missing << id;
    if (previousID && !m_contents.contains(*previousID))
        missing << *previousID;
    if (!missing.isEmpty()) {
        if (m_detail)
            m_detail->deleteLater();
        m_detailBody->setCurrentWidget(m_detailLoading);
        m_pages->setCurrentWidget(m_detailPage);
        QList<ScriptVersion> fetched;
        bool failed = false;
        try {
            fetched = co_await m_source.contents(missing);
        } catch (const std::exception &) {
            failed = true;
        }
        // The answer is dropped if the sheet is gone, if another opening or back() has raised
        // m_opening, or if the list page is showing again.
        if (!self || opening != m_opening || m_pages->currentWidget() != m_detailPage)
            co_return;
        for (const ScriptVersion &version : std::as_const(fetched))
            m_contents.insert(version.id, version);
        // A version deleted meanwhile is not there to show.
        if (failed || !m_contents.contains(id) || (previousID && !m_contents.contains(*previousID))) {
            m_detailBody->setCurrentWidget(m_detailFailed);
            co_return;
        }
    }
    showDetail(row);
}

// Expects the contents of the row, and of the one below it if there is one, to be in m_contents
// already; value() would otherwise hand back an empty version.
void ScriptVersionHistoryView::showDetail(int row)
{
    const ScriptVersion &listed = m_versions[row];
    const ScriptVersion whole = m_contents.value(listed.id);
    std::optional<ScriptVersion> previous;
    if (row + 1 < m_versions.size())
        previous = m_contents.value(m_versions[row + 1].id);
    // The listing's name is the newer one (a rename since the contents were fetched).
    ScriptVersion shown = whole;
    shown.name = listed.name;
    const QString html = whole.contentHtml;
    QPointer<ScriptVersionHistoryView> self(this);
    // Captures the HTML by value and the sheet through a QPointer, so it depends on neither the
    // view nor the row. Once accept() has hidden the sheet, a second press finds it invisible and
    // does not restore again.
    const auto restore = [self, html] {
        if (!self || !self->isVisible())
            return;
        if (self->m_onRestore)
            self->m_onRestore(html);
        self->accept();
    };
    if (m_detail)
        m_detail->deleteLater();
    m_detail = new ScriptVersionDetailView(shown, previous, row == 0, restore, m_detailBody);
    connect(m_detail, &ScriptVersionDetailView::back, this, &ScriptVersionHistoryView::back);
    m_detailBody->addWidget(m_detail);
    m_detailBody->setCurrentWidget(m_detail);
    m_pages->setCurrentWidget(m_detailPage);
    // Focus goes to the text, so the keys scroll it straight away.
    m_detail->content()->setFocus();
}

void ScriptVersionHistoryView::back()
{
    // Makes a fetch still under way out of date, so its answer cannot bring the detail page back.
    ++m_opening;
    m_pages->setCurrentIndex(0);
    // Deleted later rather than at once, because this slot can be running on a signal from that
    // very view.
    if (m_detail)
        m_detail->deleteLater();
    // The list may have been reloaded with fewer rows since the version was opened.
    if (m_openedRow >= 0 && m_openedRow < m_list->count())
        m_list->setCurrentRow(m_openedRow);
    m_list->setFocus();
}

// QDialog sends a request to close the window through here too, so that also steps back from an
// opened version first. "Done" calls accept() and does not pass through here.
void ScriptVersionHistoryView::reject()
{
    // Escape leaves an opened version first, then the sheet.
    if (m_pages->currentWidget() == m_detailPage) {
        back();
        return;
    }
    QDialog::reject();
}

// Builds the menu and returns it without showing it; the caller chooses where it pops up. The
// previous menu is discarded, so one exists at a time.
QMenu *ScriptVersionHistoryView::rowMenu(int row)
{
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("versionRowMenu"));
    const QString version = row >= 0 && row < m_versions.size() ? m_versions[row].id : QString();
    // The menu remembers the version's id and looks its row up when an action is triggered, as a
    // reload may move rows while the menu is open. If row 0 disappears meanwhile, a version from
    // row 2 is found at row 1. One that is gone gives -1, which askForName() and remove() ignore.
    const auto rowOf = [this, version] {
        for (int i = 0; i < m_versions.size(); ++i) {
            if (m_versions[i].id == version)
                return i;
        }
        return -1;
    };
    QAction *name = m_menu->addAction(Symbols::icon(QStringLiteral("pencil"), oColor(OColors::ink)),
                                      QStringLiteral("Name\u2026"));
    connect(name, &QAction::triggered, this, [this, rowOf] { askForName(rowOf()); });
    QAction *remove = m_menu->addAction(Symbols::icon(QStringLiteral("trash"), oColor(OColors::priorityHigh)),
                                        QStringLiteral("Delete"));
    connect(remove, &QAction::triggered, this, [this, rowOf] { this->remove(rowOf()); });
    return m_menu;
}

void ScriptVersionHistoryView::askForName(int row)
{
    if (row < 0 || row >= m_versions.size())
        return;
    // A copy of the version, not its row, so a reload while the prompt is open cannot change which
    // version gets the name.
    m_renaming = m_versions[row];
    if (m_prompt)
        m_prompt->deleteLater();
    auto *prompt = new OAlert(QStringLiteral("Name this version"), QString(), this);
    m_prompt = prompt;
    m_prompt->setObjectName(QStringLiteral("namePrompt"));
    m_nameField = prompt->addField(QStringLiteral("e.g. First draft"));
    m_nameField->setAccessibleName(QStringLiteral("Version name"));
    m_nameField->setText(m_renaming->name.value_or(QString()));
    m_nameField->setMinimumWidth(260);
    prompt->addButton(QStringLiteral("Cancel"), OAlert::Role::Cancel);
    prompt->addButton(QStringLiteral("Save"), OAlert::Role::Default); // Return saves
    connect(m_prompt, &QDialog::accepted, this, &ScriptVersionHistoryView::saveName);
    // Covers cancelling as well, where saveName() does not run to clear it.
    connect(m_prompt, &QDialog::finished, this, [this] { m_renaming.reset(); });
    // open() returns at once, so the outcome arrives through the signals connected above.
    m_prompt->open();
    m_nameField->setFocus();
}

void ScriptVersionHistoryView::saveName()
{
    // Spaces around the name are cut: "  First draft " is saved as "First draft", and a name of
    // spaces alone counts as blank. A field that no longer exists counts as blank too.
    const QString name = m_nameField ? m_nameField->text().trimmed() : QString();
    // A name is replaced, never removed: a blank one saves nothing.
    if (m_renaming && !name.isEmpty())
        renameThenReload(QPointer<ScriptVersionHistoryView>(this), m_source, *m_renaming, name);
    m_renaming.reset();
}

void ScriptVersionHistoryView::remove(int row)
{
    if (row < 0 || row >= m_versions.size())
        return;
    // The row stays until the reload replaces the list.
    removeThenReload(QPointer<ScriptVersionHistoryView>(this), m_source, m_versions[row]);
}

// Sees the list's key presses before the list does. Returning true consumes the key, so Return
// does not travel on to the dialog, where QDialog can take it for a default button. With no
// current row, Return is consumed and open() ignores the -1.
bool ScriptVersionHistoryView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int row = m_list->currentRow();
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            open(row);
            return true;
        }
        if (key->key() == Qt::Key_Menu && row >= 0) {
            // A key press has no pointer position, so the menu opens at the centre of the current
            // row.
            const QRect at = m_list->visualRect(m_list->model()->index(row, 0));
            rowMenu(row)->popup(m_list->viewport()->mapToGlobal(at.center()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
