/*
 * Builds the main window's left column and keeps its rows, workspace switcher, sync line and
 * account footer in step with the session and the theme. The chosen section lives in m_selection,
 * not in the list: rebuildRows throws the rows away, makes new ones and marks the current one from
 * it. A pressed section row becomes the list's current item, which updates m_selection and emits
 * selectionChanged; setSelection goes the other way, from m_selection to the row. The constructor
 * makes the widgets, connects the session's signals and styles last, because applyStyle touches
 * widgets made throughout it.
 */
#include "OlvarApp/Shell/Sidebar.h"

#include "OlvarApp/Services/BrandMark.h"
#include "OlvarApp/Shell/ShellLook.h"
#include "OlvarApp/Shell/SidebarIdeaDrop.h"
#include "OlvarApp/Shell/SignOutAfterSaving.h"
#include "OlvarApp/Shell/SyncReviewMenu.h"
#include "OlvarApp/Services/SignOutNotice.h"

#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Components/PressableRowList.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ShellLook;

namespace {
// Holds a section's raw name on its row. Headers and the switcher's row carry nothing under this
// role, which is how itemOf tells them from sections.
constexpr int itemRole = Qt::UserRole + 1;
constexpr int rowSymbolSide = 18;
// Room the switcher's symbol keeps after itself, as the rows keep between symbol and name.
constexpr int switcherSymbolTrail = 5;

// A symbol in a box of the rows' symbol side, left in the box and followed by `trail` clear
// pixels: the switcher then draws its symbol and its name where the rows below it draw theirs.
QIcon symbolInRowBox(const QString &name, int trail)
{
    QIcon icon;
    // One pixmap for each scale keeps the icon sharp on a high-density screen. With a trail of 5
    // the box is 23 by 18 pixels at 1.0 and 46 by 36 at 2.0.
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap box(qRound((rowSymbolSide + trail) * dpr), qRound(rowSymbolSide * dpr));
        box.fill(Qt::transparent);
        // Set before the painter opens, so that it counts in logical pixels and the symbol takes
        // the left 18 of the 23.
        box.setDevicePixelRatio(dpr);
        QPainter painter(&box);
        painter.drawPixmap(0, 0, Symbols::pixmap(name, rowSymbolSide, color(Ink::SidebarInk), dpr));
        painter.end();
        icon.addPixmap(box);
    }
    return icon;
}
} // namespace

Sidebar::Sidebar(AuthSession *session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setMinimumWidth(220);
    setMaximumWidth(320);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 10, 12, 8);
    header->setSpacing(8);
    header->addWidget(new BrandMark(22, this));
    auto *name = new QLabel(QStringLiteral("Olvar Planner"), this);
    dress(name, Type::Headline, Ink::Ink);
    header->addWidget(name);
    header->addStretch();
    layout->addLayout(header);

    m_list = new PressableRowList(this);
    m_list->setAccessibleName(QStringLiteral("Sections"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(rowSymbolSide, rowSymbolSide));
    layout->addWidget(m_list, 1);
    // The list is the parent of this object and deletes it, so no pointer is kept. A drop it takes
    // chooses the section by way of setSelection.
    new SidebarIdeaDrop(session, m_list, [this](SidebarItem item) { setSelection(item); });

    m_switcher = new QToolButton(this);
    m_switcher->setPopupMode(QToolButton::InstantPopup);
    m_switcher->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_switcher->setAutoRaise(true);
    m_switcher->setToolTip(QStringLiteral("Switch workspace"));
    m_switcher->setIconSize(QSize(rowSymbolSide + switcherSymbolTrail, rowSymbolSide));
    dress(m_switcher, Type::Body, Ink::SidebarInk);
    m_switcher->setMenu(new QMenu(m_switcher));
    // Filled anew at each opening, so the menu needs no refreshing when the workspaces or the
    // current one change.
    connect(m_switcher->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu *menu = m_switcher->menu();
        menu->clear();
        for (const WorkspaceSummary &workspace : m_session->workspaces()) {
            QAction *action
                = menu->addAction(MenuText::asTyped(workspace.name + QStringLiteral(" \u2014 ") + workspace.roleLabel()));
            if (m_session->organizationID() == workspace.id)
                action->setIcon(symbol(QStringLiteral("checkmark")));
            // Copied into the action, because the workspace reference ends with the loop and the
            // session may be gone when the entry is chosen.
            const QString id = workspace.id;
            QPointer<AuthSession> session(m_session);
            connect(action, &QAction::triggered, this, [session, id] {
                if (session)
                    session->switchWorkspace(id);
            });
        }
        menu->addSeparator();
        // The doubled ampersand shows as a single one; alone it would mark a mnemonic.
        QAction *note = menu->addAction(QStringLiteral("Create && manage workspaces on ")
                                        + m_session->supabase()->config().webSiteHost());
        note->setEnabled(false);
    });

    auto *footer = new QWidget(this);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(18, 12, 16, 12);
    footerLayout->setSpacing(8);
    m_avatar = new QLabel(footer);
    m_avatar->setFixedSize(28, 28);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setFont(ShellLook::font(Type::Caption));
    footerLayout->addWidget(m_avatar);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(1);
    m_email = new QLabel(footer);
    m_email->setTextFormat(Qt::PlainText);
    dress(m_email, Type::Subheadline, Ink::SidebarInk);
    lines->addWidget(m_email);
    SyncStatus *sync = PendingOps::shared().status();
    auto *synced = new QLabel(sync->sentence(), footer);
    // No member points to this label: applyStyle finds it by this name, and without a match it
    // would not get its colour.
    synced->setObjectName(QStringLiteral("synced"));
    synced->setFont(ShellLook::font(Type::Caption));
    // A narrow sidebar wraps the sentence beside the Review button rather than cutting it off.
    synced->setWordWrap(true);
    // While changes the backend refused wait, the line offers to send each again or let it go.
    auto *review = new QToolButton(footer);
    review->setObjectName(QStringLiteral("syncReview"));
    review->setText(QStringLiteral("Review"));
    review->setAccessibleName(QStringLiteral("Review changes that couldn't sync"));
    review->setAutoRaise(true);
    review->setFont(ShellLook::font(Type::Caption));
    review->setPopupMode(QToolButton::InstantPopup);
    review->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; } QToolButton::menu-indicator { image: none; }"));
    auto *reviewMenu = new QMenu(review);
    connect(reviewMenu, &QMenu::aboutToShow, this, [this, reviewMenu] { SyncReviewMenu::fill(reviewMenu, window()); });
    review->setMenu(reviewMenu);
    // Runs once by hand for the first state, then at each change of the status, so the sentence
    // and the Review button change together.
    const auto showSync = [synced, review, sync] {
        synced->setText(sync->sentence());
        review->setVisible(sync->refused() > 0);
    };
    showSync();
    connect(sync, &SyncStatus::changed, synced, showSync);
    auto *syncRow = new QHBoxLayout;
    syncRow->setSpacing(6);
    syncRow->addWidget(synced, 1);
    syncRow->addWidget(review, 0, Qt::AlignVCenter);
    lines->addLayout(syncRow);
    footerLayout->addLayout(lines, 1);
    m_account = new QToolButton(footer);
    m_account->setAutoRaise(true);
    m_account->setPopupMode(QToolButton::InstantPopup);
    m_account->setStyleSheet(
        QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    m_account->setToolTip(QStringLiteral("Account"));
    m_account->setAccessibleName(QStringLiteral("Account"));
    auto *menu = new QMenu(m_account);
    menu->addAction(QStringLiteral("Settings\u2026"), this, &Sidebar::openSettings);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Sign Out"), this, [this] {
        // Marked before the saving starts, because run calls signOut before it returns when there
        // is nothing to wait for.
        SignOutNotice::markUserInitiated();
        // The session outlives the window, which may close meanwhile.
        SignOutAfterSaving::run(
            [session = QPointer<AuthSession>(m_session)] {
                if (session)
                    session->signOut();
            },
            m_session);
    });
    m_account->setMenu(menu);
    footerLayout->addWidget(m_account);
    layout->addWidget(footer);

    // Turns a new current row into a selection. The comparison keeps selectionChanged quiet when
    // the row stands for the section already chosen.
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *current) {
        const std::optional<SidebarItem> item = itemOf(current);
        if (item == m_selection)
            return;
        m_selection = item;
        emit selectionChanged(item);
    });
    // Pressing the switcher's row opens its menu and leaves the current section alone. A section's
    // row becomes current, which sets off the handler above; a header matches neither branch.
    connect(m_list, &PressableRowList::rowPressed, this, [this](QListWidgetItem *row) {
        if (row == m_switcherRow)
            openSwitcherMenu();
        else if (itemOf(row))
            m_list->setCurrentItem(row);
    });
    // New workspaces rebuild the rows, because the switcher's row is hidden while there are none.
    // A new id or switching state needs only new text on the switcher.
    connect(session, &AuthSession::workspacesChanged, this, &Sidebar::rebuildRows);
    connect(session, &AuthSession::organizationIDChanged, this, &Sidebar::updateSwitcher);
    connect(session, &AuthSession::isSwitchingWorkspaceChanged, this, &Sidebar::updateSwitcher);
    connect(session, &AuthSession::workspaceSwitchErrorChanged, this, &Sidebar::showSwitchError);
    // Queued: the session goes on leaving the workspace while the user reads why.
    connect(session, &AuthSession::workspaceNoticeChanged, this, &Sidebar::showWorkspaceNotice, Qt::QueuedConnection);
    connect(session, &AuthSession::stateChanged, this, &Sidebar::updateAccount);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &Sidebar::applyStyle);
    applyStyle();
    updateAccount();
}

// Runs at construction and again when the theme's appearance changes. Sheets and drawn icons hold
// fixed colours, so they have to be made again to follow the theme; the rows are rebuilt at the
// end for the same reason.
void Sidebar::applyStyle()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color(Ink::Paper));
    setPalette(p);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; outline: none; padding: 0 8px; }"
                                         "QListWidget::item { padding: 6px 8px; border-radius: 8px; color: %2; }"
                                         "QListWidget::item:selected { background: %1; color: %2; }")
                              .arg(color(Ink::Hairline).name(), color(Ink::Ink).name()));
    m_switcher->setIcon(symbolInRowBox(QStringLiteral("building.2"), switcherSymbolTrail));
    dress(m_switcher, Type::Body, Ink::SidebarInk);
    // The ink in the sheet too: a palette set while the appearance changes loses to the
    // application's new sheet, which left the name dark on dark.
    m_switcher->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px 8px 4px 3px; color: %1; } "
                                             "QToolButton::menu-indicator { image: none; }")
                                  .arg(color(Ink::SidebarInk).name()));
    // The radius of 14 is half the label's fixed side of 28, which makes it a circle.
    m_avatar->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 14px; font-weight: 600;")
                                .arg(color(Ink::AvatarFill).name(), color(Ink::SidebarInk).name()));
    dress(m_email, Type::Subheadline, Ink::SidebarInk);
    QColor faded = color(Ink::SidebarInk);
    faded.setAlphaF(0.6);
    // HexArgb keeps the alpha in the colour's name; the default form would drop the 0.6 and show
    // the full ink.
    if (auto *synced = findChild<QLabel *>(QStringLiteral("synced")))
        synced->setStyleSheet(QStringLiteral("color: %1;").arg(faded.name(QColor::HexArgb)));
    m_account->setIcon(symbol(QStringLiteral("ellipsis"), Ink::SidebarInk));
    rebuildRows();
}

void Sidebar::rebuildRows()
{
    // Clearing the list and marking a row current would otherwise reach the handler as a change of
    // section. Blocked, m_selection survives the rebuild and selectionChanged stays quiet.
    const QSignalBlocker block(m_list);
    // The view deletes the widget of every row it clears: the switcher lives on in a fresh holder
    // each time, so only the holder goes.
    m_switcher->hide();
    m_switcher->setParent(this);
    m_list->clear();
    auto header = [this](const QString &text) {
        auto *row = new QListWidgetItem(text, m_list);
        row->setFlags(Qt::NoItemFlags);
        row->setFont(ShellLook::font(Type::Caption));
        row->setForeground(color(Ink::InkTertiary));
    };
    auto section = [this](SidebarItem item) {
        auto *row = new QListWidgetItem(symbol(SidebarItems::systemImage(item), Ink::InkSecondary),
                                        SidebarItems::title(item), m_list);
        row->setData(itemRole, SidebarItems::toRaw(item));
        row->setFont(ShellLook::font(Type::Body));
        // Marks the section chosen before the rebuild; at the first build that is Home, the
        // initial value of m_selection.
        if (item == m_selection)
            m_list->setCurrentItem(row);
    };
    header(QStringLiteral("Planner"));
    for (SidebarItem item : {SidebarItem::Home, SidebarItem::Tasks, SidebarItem::Boards, SidebarItem::Saved})
        section(item);
    header(QStringLiteral("Workspace"));
    auto *switcherRow = new QListWidgetItem(m_list);
    // Replaces the pointer to the old row, which clear has deleted. It has to be set before
    // updateSwitcher runs below, which writes the accessible name to it.
    m_switcherRow = switcherRow;
    // Enabled but not selectable: the row can be pressed without looking like a chosen section.
    switcherRow->setFlags(Qt::ItemIsEnabled);
    switcherRow->setData(Qt::AccessibleDescriptionRole, m_switcher->toolTip());
    switcherRow->setSizeHint(QSize(0, 36));
    // Made without a parent, because setItemWidget hands it to the list, which deletes it with the
    // row.
    auto *holder = new QWidget;
    auto *holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // Left-aligned like the rows around it; a long name is elided rather than widening the column.
    holderLayout->addWidget(m_switcher);
    holderLayout->addStretch(1);
    m_switcher->show();
    m_list->setItemWidget(switcherRow, holder);
    switcherRow->setHidden(m_session->workspaces().isEmpty());
    for (SidebarItem item : {SidebarItem::Notes, SidebarItem::Team})
        section(item);
    updateSwitcher();
}

std::optional<SidebarItem> Sidebar::itemOf(const QListWidgetItem *row)
{
    // A null row, as the list gives for a spot without one, and a row without section data both
    // yield none, so callers can pass on what the list returns without testing it.
    if (!row || !row->data(itemRole).isValid())
        return std::nullopt;
    return SidebarItems::fromRaw(row->data(itemRole).toString());
}

QString Sidebar::currentWorkspaceName(const AuthSession &session)
{
    // The plain word is the answer both when no workspace is active and when the active id is not
    // among the session's workspaces.
    if (session.organizationID())
        for (const WorkspaceSummary &workspace : session.workspaces())
            if (workspace.id == *session.organizationID())
                return workspace.name;
    return QStringLiteral("Workspace");
}

// The visible name is cut to 170 pixels first and passed through asTyped after, so the width is
// measured on the name as it reads. The accessible names keep it whole.
void Sidebar::updateSwitcher()
{
    const bool switching = m_session->isSwitchingWorkspace();
    const QString name = currentWorkspaceName(*m_session);
    // The name as typed: an "&" in it is no mnemonic.
    m_switcher->setText(switching ? QStringLiteral("Switching\u2026")
                                  : MenuText::asTyped(m_switcher->fontMetrics().elidedText(name, Qt::ElideRight, 170)));
    m_switcher->setAccessibleName(name);
    // Disabled during a switch, so that another cannot be started from this menu meanwhile.
    m_switcher->setEnabled(!switching);
    // A screen reader reaches the switcher as its row of the list, named with the workspace.
    if (m_switcherRow)
        m_switcherRow->setData(Qt::AccessibleTextRole, switching ? QStringLiteral("Switching\u2026") : name);
}

void Sidebar::openSwitcherMenu()
{
    // A press on the row does not pass through the button, so the button's state is tested here:
    // it is disabled during a switch, and not visible while its row is hidden.
    if (!m_switcher->isEnabled() || !m_switcher->isVisible())
        return;
    // Not the button's own way, which waits in a loop of its own until the menu closes: a screen
    // reader that pressed the row would wait with it.
    m_switcher->menu()->popup(m_switcher->mapToGlobal(QPoint(0, m_switcher->height())));
}

void Sidebar::updateAccount()
{
    const QString email = m_session->userEmail().value_or(QString());
    // An address beginning with "m" gives "M"; without one the avatar shows "O" and the line
    // beside it reads "Account".
    m_avatar->setText(email.isEmpty() ? QStringLiteral("O") : email.left(1).toUpper());
    const QString shown = email.isEmpty() ? QStringLiteral("Account") : email;
    // Long addresses end in an ellipsis; the whole address is in the tooltip.
    m_email->setText(m_email->fontMetrics().elidedText(shown, Qt::ElideMiddle, 150));
    m_email->setToolTip(shown);
}

void Sidebar::showSwitchError()
{
    // A change to no error needs no dialog; the clearing at the end of this method is such a
    // change.
    const std::optional<QString> error = m_session->workspaceSwitchError();
    if (!error)
        return;
    OAlert box(QStringLiteral("Couldn't Switch Workspace"), *error, this);
    box.addButton(QStringLiteral("OK"), OAlert::Role::Cancel);
    box.exec();
    m_session->setWorkspaceSwitchError(std::nullopt);
}

void Sidebar::showWorkspaceNotice()
{
    // Read when the queued call arrives, not when the signal was sent, so a notice cleared in
    // between shows nothing.
    const std::optional<QString> notice = m_session->workspaceNotice();
    if (!notice)
        return;
    QPointer<AuthSession> session(m_session);
    OAlert::showError(m_notice, QString(), *notice, this, [session] {
        if (session)
            session->setWorkspaceNotice(std::nullopt);
    }, window());
}

void Sidebar::setSelection(std::optional<SidebarItem> item)
{
    // Choosing the present section again does nothing, so a listener may hand back the value it
    // was just given without starting a loop.
    if (item == m_selection)
        return;
    // Stored before the row moves, and the list's signals are blocked during the move, so
    // selectionChanged goes out once, from the end of this method.
    m_selection = item;
    for (int i = 0; i < m_list->count(); ++i)
        if (item && m_list->item(i)->data(itemRole).toString() == SidebarItems::toRaw(*item)) {
            const QSignalBlocker block(m_list);
            m_list->setCurrentRow(i);
        }
    emit selectionChanged(item);
}
