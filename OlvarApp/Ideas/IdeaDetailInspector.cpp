#include "OlvarApp/Ideas/IdeaDetailInspector.h"

#include "OlvarApp/Boards/SheetLook.h"
#include "OlvarApp/Ideas/IdeaControls.h"
#include "OlvarApp/Ideas/IdeaTagsPill.h"
#include "OlvarApp/Ideas/IdeaVoice.h"
#include "OlvarApp/Ideas/InboxRules.h"

#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarData/PendingOps/OfflineIdentity.h"

#include "OlvarCore/Rules/PlannerTaxonomy.h"

#include "OlvarUI/Components/Hairline.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Images/RemoteImage.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Presentation/IdeaPresentation.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QCoroTask>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

OCapsuleButton *pillButton(const QString &text, const ODynamicColor &color, QWidget *parent)
{
    OCapsuleButton::Look look;
    look.font = OFont::headline();
    look.foreground = color;
    look.fill = OColorRef(OColors::surface);
    look.paddingY = 12;
    auto *button = new OCapsuleButton(text, look, parent);
    button->setAccessibleName(text);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

IdeaDetailInspector::IdeaDetailInspector(IdeasStore *store, const PlannerIdea &idea, std::optional<QString> boardID,
                                         std::function<bool()> canManageTags, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_idea(idea)
    , m_boardID(std::move(boardID))
    , m_canManageTags(std::move(canManageTags))
    , m_edits(IdeaEditRules::IdeaEdits::seeded(idea))
{
    setAccessibleName(QStringLiteral("Idea"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    auto *cancel = IdeaControls::textButton(QStringLiteral("Cancel"), OFont::callout(), OColors::inkSecondary, this);
    QFont saveFont = OFont::callout();
    saveFont.setWeight(QFont::DemiBold);
    auto *save = IdeaControls::textButton(QStringLiteral("Save"), saveFont, OColors::ink, this);
    header->addWidget(cancel);
    header->addStretch(1);
    header->addWidget(SheetLook::label(QStringLiteral("Idea"), OFont::headline(), OColors::ink, this));
    header->addStretch(1);
    header->addWidget(save);
    outer->addLayout(header);
    outer->addWidget(new Hairline(this));
    connect(cancel, &QAbstractButton::clicked, this, &IdeaDetailInspector::cancel);
    connect(save, &QAbstractButton::clicked, this, &IdeaDetailInspector::save);

    QVBoxLayout *column = IdeaControls::scrollingColumn(outer, QStringLiteral("Idea details"), this);
    QWidget *body = column->parentWidget();

    const std::optional<QUrl> link = IdeaEditRules::linkURL(m_idea);
    if (const std::optional<QUrl> cover = IdeaPresentation::coverUrl(m_idea)) {
        // Loading and failing both show a hairline-coloured block.
        auto *hairline = new QWidget;
        IdeaControls::followAppearance(hairline, [] { return QStringLiteral("background: %1;").arg(oColor(OColors::hairline).name()); });
        auto *failure = new QWidget;
        IdeaControls::followAppearance(failure, [] { return QStringLiteral("background: %1;").arg(oColor(OColors::hairline).name()); });
        auto *image = new ORemoteImage(cover, ORemoteImage::ContentMode::Fit, hairline, failure, body);
        image->setObjectName(QStringLiteral("cover"));
        image->setMinimumHeight(180);
        image->setMaximumHeight(260);
        image->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
        image->setToolTip(link ? Painting::plainToolTip(link->toString()) : QString());
        image->installEventFilter(this);
        auto *coverBox = new QVBoxLayout(image);
        coverBox->setContentsMargins(12, 12, 12, 12);
        coverBox->addStretch(1);
        if (link && *link != *cover) {
            auto *chip = new OCapsuleButton(IdeaEditRules::coverChipText(m_idea.platform),
                                            OCapsuleButton::Look{OFont::caption(), QColor(Qt::black),
                                                                 OColorRef(QColor(255, 255, 255, 240)), 10, 6},
                                            image);
            chip->setAccessibleName(chip->text());
            connect(chip, &QAbstractButton::clicked, this, &IdeaDetailInspector::openLink);
            coverBox->addWidget(chip, 0, Qt::AlignHCenter);
        }
        column->addWidget(image);
    }

    m_title = IdeaControls::plainField(QStringLiteral("Idea title"), OFont::title3(), body);
    m_title->setText(m_edits.title);
    connect(m_title, &QLineEdit::textEdited, this, &IdeaDetailInspector::setTitle);
    column->addWidget(m_title);

    if (link) {
        auto *linkRow = new QToolButton(body);
        linkRow->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        linkRow->setIcon(Symbols::icon(QStringLiteral("link"), oColor(OColors::inkSecondary)));
        const QString label = IdeaEditRules::linkLabel(m_idea);
        linkRow->setText(MenuText::asTyped(QFontMetrics(OFont::callout()).elidedText(label, Qt::ElideMiddle, 280)));
        linkRow->setToolTip(Painting::plainToolTip(link->toString()));
        linkRow->setAccessibleName(QStringLiteral("Open link"));
        linkRow->setFont(OFont::callout());
        linkRow->setAutoRaise(true);
        IdeaControls::followAppearance(linkRow, [] {
            return QStringLiteral("QToolButton { border: none; color: %1; }").arg(oColor(OColors::inkSecondary).name());
        });
        linkRow->setObjectName(QStringLiteral("link"));
        connect(linkRow, &QToolButton::clicked, this, &IdeaDetailInspector::openLink);
        column->addWidget(linkRow, 0, Qt::AlignLeft);
    }

    const IdeaControls::NoteEditor note = IdeaControls::noteEditor(m_edits.note, QStringLiteral("Add a note\u2026"), 120, body);
    m_note = note.edit;
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] { setNote(m_note->toPlainText()); });
    column->addWidget(IdeaControls::section(QStringLiteral("Note"), note.box, {}, body));

    m_platform = IdeaControls::menuPill(QStringLiteral("Platform"), body);
    auto *platformMenu = new QMenu(m_platform);
    connect(platformMenu, &QMenu::aboutToShow, this, [this, platformMenu] {
        IdeaControls::fillPlatformMenu(platformMenu, m_edits.platform,
                                       [this](std::optional<ContentPlatform> p) { setPlatform(p); });
    });
    m_platform->setMenu(platformMenu);
    column->addWidget(IdeaControls::section(QStringLiteral("Platform"), m_platform, Qt::AlignLeft, body));

    m_tags = new IdeaTagsPill(body);
    auto *tagMenu = new QMenu(m_tags);
    tagMenu->setObjectName(QStringLiteral("tagMenu"));
    connect(tagMenu, &QMenu::aboutToShow, this, &IdeaDetailInspector::buildTagMenu);
    m_tags->setMenu(tagMenu);
    column->addWidget(IdeaControls::section(QStringLiteral("Tags"), m_tags, Qt::AlignLeft, body));
    if (IdeaVoice::available)
        column->addWidget(IdeaControls::section(QStringLiteral("Voice note"), IdeaVoice::block(m_store, m_idea, body), {}, body));

    if (m_idea.promotedAt) {
        column->addWidget(new SymbolLabel(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Promoted to a board"),
                                          OFont::callout(), OColors::inkSecondary, body));
    } else {
        auto *add = new OButton(OButton::Style::Primary, QStringLiteral("Add to board"), body);
        add->setAccessibleName(QStringLiteral("Add to board"));
        m_addToBoard = add;
        connect(add, &QAbstractButton::clicked, this, &IdeaDetailInspector::addToBoard);
        column->addWidget(add);
        if (!m_boardID) {
            QLabel *hint = SheetLook::label(QStringLiteral("Open the Boards section once to choose a board."),
                                            OFont::caption(), OColors::inkTertiary, body);
            hint->setWordWrap(true);
            column->addWidget(hint);
        }
    }
    QFont errorFont = OFont::caption();
    errorFont.setWeight(QFont::DemiBold);
    m_error = SheetLook::label(QString(), errorFont, OColors::priorityHigh, body);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    auto *archive = pillButton(m_idea.isArchived ? QStringLiteral("Unarchive") : QStringLiteral("Archive"), OColors::ink, body);
    connect(archive, &QAbstractButton::clicked, this, &IdeaDetailInspector::toggleArchived);
    column->addWidget(archive);
    auto *remove = pillButton(QStringLiteral("Delete idea"), OColors::priorityHigh, body);
    connect(remove, &QAbstractButton::clicked, this, &IdeaDetailInspector::deleteIdea);
    column->addWidget(remove);
    column->addStretch(1);

    // An idea that a finished load no longer has is gone: keeping it open would save into nothing.
    connect(m_store, &IdeasStore::lastLoadedAtChanged, this, &IdeaDetailInspector::closeIfIdeaGone);
    connect(m_store, &IdeasStore::tagsChanged, this, &IdeaDetailInspector::refreshControls);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &IdeaDetailInspector::refreshControls);
    refreshControls();
    QMetaObject::invokeMethod(this, &IdeaDetailInspector::refreshDirty, Qt::QueuedConnection);
}

IdeaDetailInspector::~IdeaDetailInspector() = default;

void IdeaDetailInspector::setTitle(const QString &title)
{
    m_edits.title = title;
    if (m_title->text() != title)
        m_title->setText(title);
    refreshDirty();
}

void IdeaDetailInspector::setNote(const QString &note)
{
    m_edits.note = note;
    if (m_note->toPlainText() != note)
        m_note->setPlainText(note);
    refreshDirty();
}

void IdeaDetailInspector::setPlatform(std::optional<ContentPlatform> platform)
{
    m_edits.platform = platform;
    refreshControls();
    refreshDirty();
}

void IdeaDetailInspector::toggleTag(const QString &id)
{
    m_edits.tagIDs = PlannerTaxonomy::togglingSavedTag(id, m_edits.tagIDs);
    refreshControls();
    refreshDirty();
}

void IdeaDetailInspector::clearTags()
{
    m_edits.tagIDs.clear();
    refreshControls();
    refreshDirty();
}

void IdeaDetailInspector::buildTagMenu()
{
    QMenu *menu = m_tags->menu();
    menu->clear();
    const QList<PlannerTag> &catalogue = m_store->tags();
    if (catalogue.isEmpty())
        menu->addAction(QStringLiteral("No tags yet"))->setEnabled(false);
    for (const PlannerTag &tag : catalogue) {
        const bool on = m_edits.tagIDs.contains(tag.id);
        QAction *action = menu->addAction(
            Symbols::icon(on ? QStringLiteral("checkmark") : QStringLiteral("circle"), oColor(OColors::ink)),
            MenuText::asTyped(tag.name));
        const QString id = tag.id;
        connect(action, &QAction::triggered, this, [this, id] { toggleTag(id); });
    }
    menu->addSeparator();
    if (!m_edits.tagIDs.isEmpty())
        connect(menu->addAction(Symbols::icon(QStringLiteral("xmark.circle"), oColor(OColors::priorityHigh)),
                                QStringLiteral("Clear tags")),
                &QAction::triggered, this, &IdeaDetailInspector::clearTags);
    connect(menu->addAction(Symbols::icon(QStringLiteral("slider.horizontal.3"), oColor(OColors::ink)),
                            QStringLiteral("Manage tags\u2026")),
            &QAction::triggered, this, &IdeaDetailInspector::manageTagsRequested);
}

void IdeaDetailInspector::refreshControls()
{
    IdeaControls::showPlatform(m_platform, m_edits.platform);
    const IdeaEditRules::TagSummary summary = IdeaEditRules::tagSummary(m_edits.tagIDs, m_store->tags());
    m_tags->setTags(summary.shown, summary.more);
    if (m_addToBoard)
        m_addToBoard->setEnabled(!m_working && m_boardID.has_value());
}

void IdeaDetailInspector::refreshDirty()
{
    const bool dirty = hasChanges();
    if (dirty == m_lastDirty)
        return;
    m_lastDirty = dirty;
    emit dirtyChanged(dirty);
}

void IdeaDetailInspector::setActionFailed(std::optional<QString> text)
{
    m_actionFailed = std::move(text);
    m_error->setText(m_actionFailed.value_or(QString()));
    m_error->setVisible(m_actionFailed.has_value());
}

void IdeaDetailInspector::closeIfIdeaGone()
{
    const QString id = OfflineIdentity::shared().resolve(m_idea.id);
    const QList<PlannerIdea> &ideas = m_store->ideas();
    if (std::none_of(ideas.cbegin(), ideas.cend(), [&](const PlannerIdea &i) { return i.id == id || i.id == m_idea.id; }))
        emit closeRequested();
}

void IdeaDetailInspector::save()
{
    QPointer<IdeaDetailInspector> self(this);
    QPointer<IdeasStore> store(m_store);
    const PlannerIdea idea = m_idea;
    const IdeaEditRules::IdeaEdits edits = m_edits;
    // The task's values travel as parameters: a coroutine's captures die with the lambda.
    auto run = [](QPointer<IdeaDetailInspector> self, QPointer<IdeasStore> store, PlannerIdea idea,
                  IdeaEditRules::IdeaEdits edits) -> QCoro::Task<void> {
        // Only what the user changed: a field changed elsewhere since the inspector opened stays.
        // The save's own answer decides: another failure meanwhile (a reload) is not this save's.
        const WriteOutcome outcome = co_await store->updateFields(idea, edits.changesFrom(idea));
        if (!self)
            co_return;
        if (outcome) {
            self->m_lastDirty = false;
            emit self->dirtyChanged(false);
            emit self->closeRequested();
            co_return;
        }
        self->setActionFailed(QStringLiteral("Couldn't save. Check your connection and try again."));
        if (store)
            store->setLastError(std::nullopt);
    };
    run(self, store, idea, edits);
}

void IdeaDetailInspector::cancel()
{
    if (hasChanges()) {
        if (m_discardDialog)
            return;
        m_discardDialog = OAlert::confirm(this, QStringLiteral("Discard changes?"),
                                          QStringLiteral("Your edits to this idea haven't been saved."),
                                          QStringLiteral("Discard changes"), OAlert::Role::Destructive,
                                          [this] { discardChanges(); }, QStringLiteral("Keep editing"));
        return;
    }
    m_lastDirty = false;
    emit dirtyChanged(false);
    emit closeRequested();
}

void IdeaDetailInspector::discardChanges()
{
    m_lastDirty = false;
    emit dirtyChanged(false);
    emit closeRequested();
}

void IdeaDetailInspector::toggleArchived()
{
    QPointer<IdeaDetailInspector> self(this);
    QPointer<IdeasStore> store(m_store);
    const PlannerIdea idea = m_idea;
    auto run = [](QPointer<IdeaDetailInspector> self, QPointer<IdeasStore> store, PlannerIdea idea) -> QCoro::Task<void> {
        co_await store->setArchived(idea, !idea.isArchived);
        if (self)
            emit self->closeRequested();
    };
    run(self, store, idea);
}

void IdeaDetailInspector::deleteIdea()
{
    QPointer<IdeaDetailInspector> self(this);
    QPointer<IdeasStore> store(m_store);
    const PlannerIdea idea = m_idea;
    auto run = [](QPointer<IdeaDetailInspector> self, QPointer<IdeasStore> store, PlannerIdea idea) -> QCoro::Task<void> {
        co_await store->remove(idea);
        if (self)
            emit self->closeRequested();
    };
    run(self, store, idea);
}

void IdeaDetailInspector::addToBoard()
{
    if (!m_boardID || m_working)
        return;
    m_working = true;
    setActionFailed(std::nullopt);
    refreshControls();
    QPointer<IdeaDetailInspector> self(this);
    QPointer<IdeasStore> store(m_store);
    const PlannerIdea idea = m_idea;
    const IdeaEditRules::IdeaEdits edits = m_edits;
    const QString board = *m_boardID;
    auto run = [](QPointer<IdeaDetailInspector> self, QPointer<IdeasStore> store, PlannerIdea idea,
                  IdeaEditRules::IdeaEdits edits, QString board) -> QCoro::Task<void> {
        const WriteOutcome saved = co_await store->updateFields(idea, edits.changesFrom(idea));
        if (!self || !store)
            co_return;
        if (!saved) {
            self->m_working = false;
            self->refreshControls();
            self->setActionFailed(QStringLiteral("Couldn't save the idea before adding it to the board."));
            store->setLastError(std::nullopt);
            co_return;
        }
        const std::optional<QString> card = co_await store->promote(idea, board);
        if (!self)
            co_return;
        self->m_working = false;
        self->refreshControls();
        if (card) {
            emit self->closeRequested();
            co_return;
        }
        self->setActionFailed(QStringLiteral("Couldn't add to the board. Check your connection and try again."));
    };
    run(self, store, idea, edits, board);
}

void IdeaDetailInspector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), oColor(OColors::paper));
}

bool IdeaDetailInspector::eventFilter(QObject *watched, QEvent *event)
{
    // A click anywhere on the cover opens the link.
    if (watched->objectName() == QLatin1String("cover") && event->type() == QEvent::MouseButtonRelease)
        openLink();
    return QWidget::eventFilter(watched, event);
}

void IdeaDetailInspector::openLink()
{
    if (const std::optional<QUrl> link = IdeaEditRules::linkURL(m_idea))
        QDesktopServices::openUrl(*link);
}
