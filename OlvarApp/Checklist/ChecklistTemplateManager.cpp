/*
 * Shows the card's checklist templates in a sheet with two pages: a root that switches between
 * loading, empty and list, and a pushed page with one editor or a note that the template is gone.
 * Store signals run refresh, which rebuilds the list and then calls refreshPage, so an open page
 * follows the store too. m_pageID says which template is open, and refreshPage does nothing while
 * it is unset. The guarded sheet refuses to close while the editor given to setEditor reports
 * changes, so code that swaps or drops an editor must also update that pointer.
 */
#include "OlvarApp/Checklist/ChecklistTemplateManager.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/Checklist/ChecklistSectionRules.h"
#include "OlvarApp/Checklist/ChecklistTemplateEditor.h"
#include "OlvarApp/Checklist/ChecklistTypedConfirmation.h"
#include "OlvarCore/Rules/ChecklistRules.h"
#include "OlvarData/CardChecklist/CardChecklistStore.h"
#include "OlvarUI/Components/BarSymbolButton.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QHBoxLayout *toolbar(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    return row;
}

QString subtitle(const ChecklistTemplate &shown, bool mayChange)
{
    const qsizetype count = shown.items.size();
    QString text = QStringLiteral("%1 %2").arg(count).arg(ChecklistSectionRules::itemsWord(count));
    if (!mayChange)
        text += QStringLiteral(u" · view only");
    return text;
}

} // namespace

// Escape in a QDialog arrives here, so this check keeps a stray key from dropping edits. accept is
// not overridden and does not pass through it. m_editor is a QPointer, so once the editor is
// destroyed it reads as null and the sheet can close again.
void ChecklistGuardedSheet::reject()
{
    if (m_editor && m_editor->hasChanges())
        return;
    QDialog::reject();
}

// The title bar's close button comes through here, so the same condition is tested again. A close
// event starts out accepted; without ignoring it the window would go.
void ChecklistGuardedSheet::closeEvent(QCloseEvent *event)
{
    if (m_editor && m_editor->hasChanges()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

ChecklistTemplateManager::ChecklistTemplateManager(CardChecklistStore *store, ChecklistPermissions permissions,
                                                   QString cardTitle, QWidget *parent)
    : ChecklistGuardedSheet(parent)
    , m_store(store)
    , m_permissions(std::move(permissions))
    , m_cardTitle(std::move(cardTitle))
    , m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("checklistTemplateManager"));
    setWindowTitle(QStringLiteral("Checklist templates"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(480, 560);
    SheetPresenter::attach(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pages);

    // The root: Done, the title, New template; then loading, empty, or the list.
    auto *root = new QWidget(m_pages);
    auto *rootColumn = new QVBoxLayout(root);
    rootColumn->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QWidget(root);
    QHBoxLayout *barRow = toolbar(bar);
    m_done = new OButton(OButton::Style::Secondary, QStringLiteral("Done"), bar);
    barRow->addWidget(m_done);
    QLabel *title = InspectorStyle::label(QStringLiteral("Checklist templates"), OFont::headline(), OColors::ink, bar);
    title->setAlignment(Qt::AlignCenter);
    barRow->addWidget(title, 1);
    m_newInToolbar = new OButton(OButton::Style::Primary, QStringLiteral("New template"), bar);
    barRow->addWidget(m_newInToolbar);
    rootColumn->addWidget(bar);

    m_rootContent = new QStackedWidget(root);
    m_loading = new QWidget(m_rootContent);
    auto *loading = new QVBoxLayout(m_loading);
    auto *spinner = new QProgressBar(m_loading);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    spinner->setAccessibleName(QStringLiteral("Loading templates"));
    m_status = InspectorStyle::label(QString(), OFont::footnote(), OColors::inkSecondary, m_loading);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignCenter);
    loading->addStretch(1);
    loading->addWidget(spinner, 0, Qt::AlignCenter);
    loading->addWidget(m_status);
    loading->addStretch(1);
    m_rootContent->addWidget(m_loading);

    m_empty = new QWidget(m_rootContent);
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(24, 24, 24, 24);
    empty->setSpacing(12);
    empty->addStretch(1);
    auto *symbol = new QLabel(m_empty);
    symbol->setPixmap(Symbols::pixmap(QStringLiteral("checklist"), 28, oColor(OColors::inkTertiary), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    empty->addWidget(symbol);
    QLabel *emptyTitle
        = InspectorStyle::label(QStringLiteral("No checklist templates yet"), OFont::headline(), OColors::ink, m_empty);
    emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyTitle);
    QLabel *emptyText = InspectorStyle::label(
        QStringLiteral("A template is a list of steps you can add to any card in one tap."), OFont::footnote(),
        OColors::inkSecondary, m_empty);
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyText);
    m_newInEmpty = new OButton(OButton::Style::Primary, QStringLiteral("New template"), m_empty);
    m_newInEmpty->setAccessibleName(QStringLiteral("New template"));
    empty->addWidget(m_newInEmpty, 0, Qt::AlignCenter);
    empty->addStretch(1);
    m_rootContent->addWidget(m_empty);

    m_list = new QListWidget(m_rootContent);
    m_list->setAccessibleName(QStringLiteral("Checklist templates"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(2);
    m_rootContent->addWidget(m_list);
    rootColumn->addWidget(m_rootContent, 1);
    // The root has to be the first page added, since leavePage returns to it by index 0.
    m_pages->addWidget(root);

    // A pushed page: back, then the editor or the deleted note.
    m_page = new QWidget(m_pages);
    auto *pageColumn = new QVBoxLayout(m_page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    auto *pageBar = new QWidget(m_page);
    QHBoxLayout *pageBarRow = toolbar(pageBar);
    m_back = barSymbolButton(QStringLiteral("chevron.left"), QStringLiteral("Back"), pageBar);
    // Where back leads, while a screen reader reads it as the back button.
    m_back->setToolTip(QStringLiteral("Checklist templates"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    pageBarRow->addWidget(m_back);
    pageBarRow->addStretch(1);
    pageColumn->addWidget(pageBar);
    m_pageBody = new QWidget(m_page);
    auto *body = new QVBoxLayout(m_pageBody);
    body->setContentsMargins(0, 0, 0, 0);
    pageColumn->addWidget(m_pageBody, 1);
    m_pages->addWidget(m_page);

    connect(m_done, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_newInToolbar, &QAbstractButton::clicked, this, &ChecklistTemplateManager::startCreating);
    connect(m_newInEmpty, &QAbstractButton::clicked, this, &ChecklistTemplateManager::startCreating);
    connect(m_back, &QAbstractButton::clicked, this, &ChecklistTemplateManager::goBack);
    // Activation covers the keyboard, itemClicked a plain click, which does not activate an item
    // on some platforms. Both read the id that refresh stored under Qt::UserRole.
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { openTemplate(item->data(Qt::UserRole).toString()); });
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { openTemplate(item->data(Qt::UserRole).toString()); });
    if (m_store) {
        for (const auto signal : {&CardChecklistStore::templatesChanged, &CardChecklistStore::templatesLoadedChanged,
                                  &CardChecklistStore::templatesLoadErrorChanged})
            connect(m_store, signal, this, &ChecklistTemplateManager::refresh);
        connect(m_store, &CardChecklistStore::lastErrorChanged, this, &ChecklistTemplateManager::showError);
        connect(m_store, &QObject::destroyed, this, &QDialog::reject);
    }
    refresh();
}

void ChecklistTemplateManager::showEvent(QShowEvent *event)
{
    ChecklistGuardedSheet::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimized window, and
    // does not ask the store again. Showing the sheet from code does.
    if (!event->spontaneous() && m_store)
        m_store->loadTemplates();
}

bool ChecklistTemplateManager::isOnPage() const
{
    return m_pages->currentWidget() == m_page;
}

// Rewrites the root from the store's state: loading page until templates are loaded, then the
// empty page or the list. The loading page doubles as the error page, with the spinner hidden and
// the text shown. While templatesLoaded is true, a load error is not shown here and the list
// stays.
void ChecklistTemplateManager::refresh()
{
    if (!m_store)
        return;
    const QList<ChecklistTemplate> ordered = ChecklistRules::sortedByName(m_store->templates());
    const bool loaded = m_store->templatesLoaded();
    const std::optional<QString> failed = m_store->templatesLoadError();
    if (!loaded) {
        m_rootContent->setCurrentWidget(m_loading);
        m_loading->findChild<QProgressBar *>()->setVisible(!failed);
        m_status->setText(failed.value_or(QString()));
        m_status->setVisible(failed.has_value());
    } else if (ordered.isEmpty()) {
        m_rootContent->setCurrentWidget(m_empty);
    } else {
        m_rootContent->setCurrentWidget(m_list);
    }
    m_newInEmpty->setVisible(m_permissions.canEdit);
    // The toolbar's button waits for a filled list, because the empty page has a New template
    // button of its own and the two would otherwise show together.
    m_newInToolbar->setVisible(m_permissions.canEdit && loaded && !ordered.isEmpty());

    m_list->clear();
    for (const ChecklistTemplate &shown : ordered) {
        const bool may = ChecklistRules::canManage(shown, m_permissions.userID, m_permissions.canEdit,
                                                   m_permissions.canDeleteInApp);
        auto *item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, shown.id);
        // The visible texts sit in labels of a separate widget, so the item has no text for a
        // screen reader until this role supplies the name and subtitle.
        item->setData(Qt::AccessibleTextRole, shown.name + QStringLiteral(", ") + subtitle(shown, may));
        auto *label = new QWidget(m_list);
        auto *lines = new QVBoxLayout(label);
        lines->setContentsMargins(12, 6, 12, 6);
        lines->setSpacing(2);
        QLabel *name = InspectorStyle::label(shown.name, InspectorStyle::weighted(OFont::callout(), QFont::Medium),
                                             OColors::ink, label);
        name->setObjectName(QStringLiteral("templateName"));
        lines->addWidget(name);
        QLabel *count = InspectorStyle::label(subtitle(shown, may), OFont::footnote(), OColors::inkTertiary, label);
        count->setObjectName(QStringLiteral("templateSubtitle"));
        lines->addWidget(count);
        // The view takes a row's height from the item, not from the widget laid over it, so the
        // two lines need this hint to fit.
        item->setSizeHint(label->sizeHint());
        m_list->setItemWidget(item, label);
    }
    refreshPage();
}

// The old editor pointer has to be cleared before refreshPage, which keeps an existing editor and
// would leave the previous template on the page. The old editor goes without a question about
// unsaved changes; the list that calls this is hidden while a page is up.
void ChecklistTemplateManager::openTemplate(const QString &id)
{
    m_pageID = id;
    if (m_pageEditor)
        m_pageEditor->deleteLater();
    m_pageEditor = nullptr;
    refreshPage();
    m_pages->setCurrentWidget(m_page);
}

// Brings the open page in line with the store: the deleted note if the id is no longer there, else
// the editor. An editor already on the page is left alone, so a store change while the user types
// does not replace it and the edits in it.
void ChecklistTemplateManager::refreshPage()
{
    if (!m_pageID || !m_store)
        return;
    const QList<ChecklistTemplate> &all = m_store->templates();
    const auto found = std::find_if(all.cbegin(), all.cend(), [this](const ChecklistTemplate &t) { return t.id == *m_pageID; });
    if (found == all.cend()) {
        if (m_pageEditor) {
            m_pageEditor->deleteLater();
            m_pageEditor = nullptr;
        }
        // deleteLater waits for the event loop, so the guard's pointer is cleared by hand;
        // otherwise the sheet could still refuse to close for an editor that is on its way out.
        setEditor(nullptr);
        if (!m_deleted) {
            m_deleted = InspectorStyle::label(QStringLiteral("This template was deleted."), OFont::footnote(),
                                              OColors::inkSecondary, m_pageBody);
            m_deleted->setAlignment(Qt::AlignCenter);
            m_pageBody->layout()->addWidget(m_deleted);
        }
        // Unsaved changes in the editor just dropped may have hidden the back button, and without
        // it there would be no way back to the list.
        m_back->show();
        return;
    }
    if (m_deleted)
        m_deleted->deleteLater();
    if (m_pageEditor)
        return;
    // The callback may run after this sheet is gone, so it holds a QPointer and tests it first.
    const QPointer<ChecklistTemplateManager> self(this);
    m_pageEditor = new ChecklistTemplateEditor(m_store, m_permissions, *found, m_cardTitle, nullptr,
                                               [self] {
                                                   // Saved or deleted: the edits are stored.
                                                   if (self)
                                                       self->leavePage();
                                               },
                                               m_pageBody);
    m_pageBody->layout()->addWidget(m_pageEditor);
    setEditor(m_pageEditor);
    m_back->show();
    connect(m_pageEditor, &ChecklistTemplateEditor::hasChangesChanged, m_back,
            [this](bool changes) { m_back->setVisible(!changes); });
}

// Unsaved changes already hide the back button, but goBack is public and can be called without it,
// so it checks again.
void ChecklistTemplateManager::goBack()
{
    if (m_pageEditor && m_pageEditor->hasChanges())
        return;
    leavePage();
}

// Called by goBack and by the editor once it has saved or deleted. In the second case the editor
// is still inside its own callback, so it has to be deleted later, not here.
void ChecklistTemplateManager::leavePage()
{
    // With no id refreshPage returns early, so later store changes build nothing on the hidden
    // page.
    m_pageID.reset();
    if (m_pageEditor)
        m_pageEditor->deleteLater();
    m_pageEditor = nullptr;
    if (m_deleted)
        m_deleted->deleteLater();
    setEditor(nullptr);
    m_pages->setCurrentIndex(0);
}

// A second press while the sheet is up does nothing: m_creating is a QPointer that stays set until
// the sheet is destroyed, which WA_DeleteOnClose brings about on closing. The permission is tested
// here too, because the method is public.
void ChecklistTemplateManager::startCreating()
{
    if (m_creating || !m_permissions.canEdit)
        return;
    m_creating = new ChecklistGuardedSheet(this);
    m_creating->setWindowTitle(QStringLiteral("New template"));
    m_creating->setWindowModality(Qt::WindowModal);
    m_creating->setMinimumSize(460, 520);
    m_creating->setAttribute(Qt::WA_DeleteOnClose);
    SheetPresenter::attach(m_creating, SheetPresenter::Stacking::CoversSheetBelow);
    auto *column = new QVBoxLayout(m_creating);
    column->setContentsMargins(0, 0, 0, 0);
    const QPointer<ChecklistGuardedSheet> sheet(m_creating);
    // The guard is released first, because QDialog::accept can send a close event, and closeEvent
    // would refuse it while the editor still reports changes. Both callbacks of the editor use
    // this function, so either one closes the sheet.
    const auto finish = [sheet] {
        if (sheet) {
            sheet->setEditor(nullptr);
            sheet->accept();
        }
    };
    auto *editor = new ChecklistTemplateEditor(m_store, m_permissions, std::nullopt, m_cardTitle, finish, finish, m_creating);
    column->addWidget(editor);
    m_creating->setEditor(editor);
    m_creating->open();
}

// The alert goes over the creation sheet when one is open, since that sheet is window-modal and
// blocks the manager under it.
void ChecklistTemplateManager::showError()
{
    QWidget *over = m_creating ? static_cast<QWidget *>(m_creating) : this;
    const QPointer<CardChecklistStore> owner(m_store);
    OAlert::showError(
        m_errorAlert, m_store ? m_store->lastError() : std::nullopt, QStringLiteral("Checklist templates"), m_store,
        [owner] {
            if (owner)
                owner->setLastError(std::nullopt);
        },
        over);
}
