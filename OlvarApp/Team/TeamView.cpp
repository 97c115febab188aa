/*
 * Shows the team of the active workspace as a page that is thrown away and built anew whenever the
 * store or the theme reports a change. The store's data picks one of three states, and the
 * matching builder fills the page with a spinner, an error with a retry button, or the lists. Row
 * buttons open menus whose actions go through a confirmation, or straight to the store in the case
 * of a role change. Store calls run as coroutines whose results are not read here; the page
 * changes when the store emits its signals.
 */
#include "OlvarApp/Team/TeamView.h"

#include "OlvarApp/Account/AccountForm.h"
#include "OlvarApp/Team/InviteTeammateSheet.h"
#include "OlvarApp/Team/TeamRows.h"
#include "OlvarApp/Team/TeamTexts.h"

#include "OlvarCore/Rules/TeamRules.h"
#include "OlvarData/Team/TeamStore.h"

#include "OlvarUI/Components/Hairline.h"
#include "OlvarUI/Components/OSurface.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Components/QuietScrollBar.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using AccountForm::Spinner;

namespace {

// The tint is applied once, with no link to the theme: an appearance change rebuilds the page and
// so makes the label again.
QLabel *sectionHeader(const QString &text, QWidget *parent)
{
    QFont font = OFont::caption();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    QLabel *label = plainLabel(text, font, parent);
    tint(label, OColors::inkTertiary);
    return label;
}

QLabel *tinted(const QString &text, const QFont &font, const ODynamicColor &color, QWidget *parent)
{
    QLabel *label = plainLabel(text, font, parent);
    tint(label, color);
    return label;
}

// The card the rows of a list sit on, a hairline between rows.
OSurface *listCard(const QList<QWidget *> &rows, QWidget *parent)
{
    auto *card = new OSurface(OSurface::Kind::Card, 18, 0, parent);
    auto *stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Hairlines go between rows only, so three rows get two and a single row gets none.
        if (i > 0)
            stack->addWidget(new Hairline(card));
        // The rows arrive without a parent; from here the card owns them, and they go when the
        // page is deleted.
        rows.at(i)->setParent(card);
        stack->addWidget(rows.at(i));
    }
    return card;
}

// "Try again": an outlined capsule.
class OutlineCapsule : public QAbstractButton
{
public:
    OutlineCapsule(const QString &text, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // The local variable hides the method text() inside its own initializer, hence
        // this->text().
        const QSizeF text = Painting::textSize(font(), this->text());
        // Leaves 18 pixels at each side and 9 above and below, rounded up so the text is not cut:
        // a text of 61.2 by 16.5 gives 98 by 35.
        return QSize(qCeil(text.width() + 36), qCeil(text.height() + 18));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        Painting::capsule(painter, box, Qt::transparent, oColor(OColors::hairline), 1);
        Painting::text(painter, box, text(), font(), oColor(OColors::ink), Qt::AlignCenter);
        if (Painting::showsFocusRing(*this))
            Painting::focusRing(painter, box, box.height() / 2);
    }
};

} // namespace

TeamView::TeamView(TeamStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_scroll(new QScrollArea(this))
{
    setAccessibleName(QStringLiteral("Team"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setAccessibleName(QStringLiteral("Team"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QuietScrollBar::install(m_scroll);
    if (m_store) {
        // The loop deduces a single pointer type, so a signal can join this list only if its
        // signature matches the others. One load may emit several of them and rebuild the page
        // each time.
        for (auto signal : {&TeamStore::membersChanged, &TeamStore::pendingInvitesChanged, &TeamStore::isLoadingChanged,
                            &TeamStore::didLoadOnceChanged, &TeamStore::lastErrorChanged})
            connect(m_store, signal, this, &TeamView::rebuild);
    }
    // The palette covers the view's own background. The rebuild is needed as well, since the
    // page's labels and menu icons take their colours when they are created.
    const auto restyle = [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, oColor(OColors::paper));
        setPalette(palette);
        rebuild();
    };
    connect(&Theme::instance(), &Theme::appearanceChanged, this, restyle);
    // This first call also builds the first page, so it has to come after the scroll area is set
    // up.
    restyle();
}

// Members already in the store win over both other states, so a reload or a failed refresh leaves
// the lists on screen. The spinner is for a load under way before any has completed. An empty
// store that is neither loading nor in error falls through to Lists and shows a count of 0.
TeamView::State TeamView::stateFor(const TeamStore &store)
{
    if (store.members().isEmpty() && store.isLoading() && !store.didLoadOnce())
        return State::Loading;
    if (store.members().isEmpty() && store.lastError())
        return State::Error;
    return State::Lists;
}

void TeamView::rebuild()
{
    // The store may be null or already destroyed; the page on screen, if there is one, then stays
    // as it is.
    if (!m_store)
        return;
    m_state = stateFor(*m_store);
    // The old page may hold the button whose click led here: it goes once the event is over.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // The button belonged to the old page, and only buildLists makes a new one, so in the loading
    // and error states this stays null.
    m_inviteButton = nullptr;
    m_page = new QWidget;
    auto *centre = new QHBoxLayout(m_page);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(m_page);
    column->setMaximumWidth(maxWidth);
    centre->addWidget(column, 1);
    centre->addStretch(0);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(16, 28, 16, 16);
    stack->setSpacing(24);
    // The main window has no toolbar per screen to carry the title: the page carries it.
    QLabel *title = tinted(QStringLiteral("Team"), OFont::title3(), OColors::ink, column);
    title->setAccessibleName(QStringLiteral("Team"));
    stack->addWidget(title);
    switch (m_state) {
    case State::Loading:
        stack->addWidget(buildLoading());
        break;
    case State::Error:
        stack->addWidget(buildError());
        break;
    case State::Lists:
        stack->addWidget(buildLists());
        // Unlike the members card, this section is left out altogether when it would be empty.
        if (!m_store->pendingInvites().isEmpty()) {
            QList<QWidget *> rows;
            for (const TeamInvite &invite : m_store->pendingInvites()) {
                auto *row = new TeamInviteRow(invite);
                if (TeamRules::canManageTeam(m_store->currentRole())) {
                    OSymbolButton *more = teamRowMenuButton(QStringLiteral("Actions for ") + invite.email, row);
                    // The invitation is captured by value because the loop's reference ends long
                    // before the click, and the store's list may have changed by then. The button
                    // pointer is valid here since the button itself is the sender.
                    connect(more, &QAbstractButton::clicked, this, [this, more, invite] {
                        if (QMenu *menu = inviteMenu(invite))
                            menu->popup(more->mapToGlobal(QPoint(0, more->height())));
                    });
                    row->addMenuButton(more);
                }
                rows.append(row);
            }
            auto *section = new QVBoxLayout;
            section->setSpacing(8);
            section->addWidget(sectionHeader(TeamTexts::invitesHeader(rows.size()), column));
            section->addWidget(listCard(rows, column));
            stack->addLayout(section);
        }
        break;
    }
    stack->addStretch(1);
    m_page->setAutoFillBackground(false);
    // The page is handed over only once its layout is in place, as QScrollArea requires; the
    // scroll area owns it from here until takeWidget.
    m_scroll->setWidget(m_page);
    m_scroll->viewport()->setAutoFillBackground(false);
}

QWidget *TeamView::buildLoading()
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 32, 0, 0);
    row->addStretch(1);
    auto *spinner = new Spinner(OColors::ink, 22, box);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    row->addWidget(spinner);
    row->addStretch(1);
    return box;
}

QWidget *TeamView::buildError()
{
    auto *box = new QWidget;
    auto *stack = new QVBoxLayout(box);
    stack->setContentsMargins(16, 32, 16, 0);
    stack->setSpacing(12);
    auto *symbol = new SymbolLabel(QStringLiteral("person.2.slash"), QString(), OFont::system(30), OColors::inkTertiary,
                                   box);
    symbol->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stack->addWidget(symbol, 0, Qt::AlignHCenter);
    stack->addWidget(tinted(QStringLiteral("Couldn't load the team"), OFont::title3(), OColors::ink, box), 0,
                     Qt::AlignHCenter);
    QLabel *sentence = tinted(errorText(), OFont::callout(), OColors::inkSecondary, box);
    // The object name lets the sentence be found with findChild, as no member keeps a pointer to
    // it.
    sentence->setObjectName(QStringLiteral("errorText"));
    sentence->setAlignment(Qt::AlignHCenter);
    // The message can be of any length and the horizontal scroll bar is switched off, so it has to
    // wrap.
    sentence->setWordWrap(true);
    stack->addWidget(sentence);
    auto *again = new OutlineCapsule(QStringLiteral("Try again"), box);
    again->setFont(OFont::system(14, QFont::DemiBold));
    // Nothing on the page changes in the handler itself; the store's signals replace this page as
    // the load proceeds.
    connect(again, &QAbstractButton::clicked, this, &TeamView::retry);
    stack->addWidget(again, 0, Qt::AlignHCenter);
    return box;
}

QWidget *TeamView::buildLists()
{
    auto *box = new QWidget;
    auto *section = new QVBoxLayout(box);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(sectionHeader(TeamTexts::membersHeader(m_store->members().size()), box));
    header->addStretch(1);
    // The role decides only how the button looks. inviteClicked asks the store again, so a role
    // that changed in between is respected.
    m_inviteButton = new TeamInviteButton(TeamRules::canManageTeam(m_store->currentRole()), box);
    connect(m_inviteButton, &QAbstractButton::clicked, this, &TeamView::inviteClicked);
    header->addWidget(m_inviteButton);
    section->addLayout(header);

    const std::optional<TeamRole> current = m_store->currentRole();
    QList<QWidget *> rows;
    for (const TeamMember &member : m_store->members()) {
        auto *row = new TeamMemberRow(member, member.userId == m_store->userID());
        const bool changes = TeamRules::canChangeRole(current, m_store->userID(), member.userId, member.role);
        // These are the same two checks memberMenu makes. Keep them in step: a looser test here
        // would give a row a button that opens nothing.
        if (changes || m_store->canManage(member)) {
            OSymbolButton *more
                = teamRowMenuButton(QStringLiteral("Actions for ") + member.displayName(), row);
            connect(more, &QAbstractButton::clicked, this, [this, more, member] {
                if (QMenu *menu = memberMenu(member))
                    menu->popup(more->mapToGlobal(QPoint(0, more->height())));
            });
            row->addMenuButton(more);
        }
        rows.append(row);
    }
    section->addWidget(listCard(rows, box));
    return box;
}

QString TeamView::errorText() const
{
    // Falls back to an empty string both when the store is gone and when it holds no error.
    return m_store ? m_store->lastError().value_or(QString()) : QString();
}

QList<TeamMemberRow *> TeamView::memberRows() const
{
    // Searches the current page instead of keeping a list, so the result cannot include rows of a
    // page that rebuild has already taken out.
    return m_page ? m_page->findChildren<TeamMemberRow *>() : QList<TeamMemberRow *>();
}

QList<TeamInviteRow *> TeamView::inviteRows() const
{
    return m_page ? m_page->findChildren<TeamInviteRow *>() : QList<TeamInviteRow *>();
}

// Works the permissions out again at the moment of the click, since they may have changed after
// the row was built. Null means there is nothing to offer, and the caller must check for it. The
// menu deletes itself on closing, so a caller must not hold on to it after that.
QMenu *TeamView::memberMenu(const TeamMember &member)
{
    if (!m_store)
        return nullptr;
    const bool changes
        = TeamRules::canChangeRole(m_store->currentRole(), m_store->userID(), member.userId, member.role);
    const bool removes = m_store->canManage(member);
    if (!changes && !removes)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (changes) {
        QMenu *roles = menu->addMenu(QStringLiteral("Change role"));
        for (const TeamRole role : assignableTeamRoles()) {
            QAction *entry = roles->addAction(label(role), this, [this, member, role] { changeRole(member, role); });
            // The check mark only shows the present role; the entry can still be chosen and then
            // goes through changeRole like the others.
            if (role == member.role)
                entry->setIcon(Symbols::icon(QStringLiteral("checkmark"), oColor(OColors::ink)));
        }
    }
    if (removes)
        menu->addAction(Symbols::icon(QStringLiteral("person.badge.minus"), oColor(OColors::priorityHigh)),
                        QStringLiteral("Remove from workspace"), this, [this, member] { askToRemove(member); });
    return menu;
}

QMenu *TeamView::inviteMenu(const TeamInvite &invite)
{
    // Checked again for the same reason as in memberMenu: the button may have outlived the right
    // to use it.
    if (!m_store || !TeamRules::canManageTeam(m_store->currentRole()))
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(Symbols::icon(QStringLiteral("xmark.circle"), oColor(OColors::priorityHigh)),
                    QStringLiteral("Revoke invite"), this, [this, invite] { askToRevoke(invite); });
    return menu;
}

void TeamView::inviteClicked()
{
    // A sheet or alert that is still held blocks another, so a repeated click cannot stack a
    // second one on top.
    if (!m_store || m_dialog || m_sheet)
        return;
    if (TeamRules::canManageTeam(m_store->currentRole())) {
        m_sheet = new InviteTeammateSheet(m_store, window());
        m_sheet->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once and leaves the event loop running, so the sheet is created on the
        // heap and deletes itself when closed.
        m_sheet->open();
        return;
    }
    // Users who may not manage the team get the reason, worded with their own role, instead of the
    // sheet.
    holdDialog(OAlert::notice(this, QStringLiteral("Inviting is for owners and admins"),
                              TeamTexts::explanation(m_store->currentRole())));
}

void TeamView::askToRemove(const TeamMember &member)
{
    if (m_dialog)
        return;
    holdDialog(OAlert::confirm(this, QStringLiteral("Remove from workspace?"), TeamTexts::removeMessage(member),
                               TeamTexts::removeButton(member), OAlert::Role::Destructive, [this, member] {
                                   // The store and the member are parameters, not captures: a
                                   // coroutine copies its parameters into its frame, while
                                   // captures live in the lambda object, which is gone at the end
                                   // of this statement. A capture would dangle once the coroutine
                                   // resumed after co_await.
                                   [](QPointer<TeamStore> store, TeamMember member) -> QCoro::Task<void> {
                                       // The QPointer reads null if the store was destroyed while
                                       // the confirmation was open, and the removal is then
                                       // dropped without a message.
                                       if (store)
                                           co_await store->removeMember(std::move(member));
                                   }(m_store, member);
                               }));
}

void TeamView::askToRevoke(const TeamInvite &invite)
{
    if (m_dialog)
        return;
    holdDialog(OAlert::confirm(this, QStringLiteral("Revoke invitation?"), TeamTexts::revokeMessage(invite),
                               QStringLiteral("Revoke invite"), OAlert::Role::Destructive, [this, invite] {
                                   // Passed as parameters for the same reason as in askToRemove,
                                   // so that they outlive the lambda object.
                                   [](QPointer<TeamStore> store, TeamInvite invite) -> QCoro::Task<void> {
                                       if (store)
                                           co_await store->revokeInvite(std::move(invite));
                                   }(m_store, invite);
                               }));
}

// Remembers the open alert so that the other methods can refuse a second one while it is up. Every
// alert this view opens has to pass through here, or that guard would not see it.
void TeamView::holdDialog(OAlert *alert)
{
    m_dialog = alert;
    // A closed alert is deleted only on a later turn of the loop; until then it would turn away
    // the next confirmation asked for.
    connect(alert, &QDialog::finished, this, [this, alert] {
        // The comparison keeps an alert that finishes late from clearing the hold of a newer one.
        if (m_dialog == alert)
            m_dialog = nullptr;
    });
}

void TeamView::changeRole(const TeamMember &member, TeamRole role)
{
    // Sent even when the role is the member's own already.
    [](QPointer<TeamStore> store, TeamMember member, TeamRole role) -> QCoro::Task<void> {
        if (store)
            co_await store->updateRole(std::move(member), role);
    }(m_store, member, role);
}

// Serves both the "Try again" button and the first load from showEvent. The task is not awaited,
// so the call returns while the load is still running.
void TeamView::retry()
{
    [](QPointer<TeamStore> store) -> QCoro::Task<void> {
        if (store)
            co_await store->load();
    }(m_store);
}

void TeamView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loading waits until the view is first shown. Once a load has completed, showing the view
    // again keeps the lists it has and asks for nothing.
    if (m_store && !m_store->didLoadOnce())
        retry();
}
