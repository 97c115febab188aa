/*
 * Builds the tabbed settings window of a signed-in account. rebuild() discards the pages and makes
 * them again with the current theme colours, first from the constructor and then on each
 * appearance change. The notification page starts as an empty container that
 * refreshNotifications() fills asynchronously, when its tab is opened or when a rebuild ends on
 * it. The account page's actions hold the session through a QPointer, because sheets and a pending
 * sign-out can still be at work after the click that started them.
 */
#include "OlvarApp/Shell/SettingsWindow.h"

#include "OlvarApp/Account/AccountSession.h"
#include "OlvarApp/Account/ChangePasswordSheet.h"
#include "OlvarApp/Account/DeleteAccountSheet.h"
#include "OlvarApp/Shell/AccountActions.h"
#include "OlvarApp/Shell/AppIdentity.h"
#include "OlvarApp/Services/BrandMark.h"
#include "OlvarApp/Services/NotificationService.h"
#include "OlvarApp/Shell/SettingsRow.h"
#include "OlvarApp/Shell/ShellLook.h"
#include "OlvarApp/Shell/SignOutAfterSaving.h"
#include "OlvarApp/Services/SignOutNotice.h"
#include "OlvarApp/Shell/WidgetAutostart.h"

#include "OlvarUI/Components/OSwitch.h"
#include "OlvarUI/Theme/Theme.h"

#include "OlvarData/AppUpdate/AppUpdateGateChecker.h"
#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/PendingOps/PendingOps.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>

#include <memory>

using namespace ShellLook;

namespace {
// A plain QWidget paints its palette's window colour only with autoFillBackground on. The colour
// is read once here, so a page shows a new appearance only by being made again in rebuild().
QWidget *paperPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, color(Ink::Paper));
    page->setPalette(p);
    return page;
}

// Plain text is forced because QLabel would otherwise guess the format, and text from outside,
// such as the account's email, could be rendered as markup. Long text wraps instead of widening
// the fixed-size window.
QLabel *label(const QString &text, Type type, Ink ink, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    dress(l, type, ink);
    return l;
}

QString header(const QString &text)
{
    return text.toUpper();
}

// The colours are written into the style sheet as fixed values, so a button does not follow an
// appearance change by itself; it relies on the page being rebuilt. A primary button is filled
// with ink and has no border, the other kind is a bordered surface.
QPushButton *button(const QString &text, bool primary, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setMaximumWidth(240);
    b->setFont(ShellLook::font(Type::Subheadline));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(primary
                         ? QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: "
                                          "16px; padding: 8px 16px; }")
                               .arg(color(Ink::Ink).name(), color(Ink::OnInk).name())
                         : QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                          "border-radius: 16px; padding: 8px 16px; }")
                               .arg(color(Ink::Surface).name(), color(Ink::Ink).name(), color(Ink::Hairline).name()));
    return b;
}
} // namespace

SettingsWindow::SettingsWindow(AuthSession *session, QWidget *parent)
    : QTabWidget(parent)
    , m_session(session)
{
    setWindowTitle(QStringLiteral("Settings"));
    // Wide enough for its four tabs side by side.
    setFixedSize(560, 460);
    setDocumentMode(true);
    // Without scroll buttons and with a fixed width, the tabs have to fit as they are: another tab
    // or a longer label needs the width above checked again.
    setUsesScrollButtons(false);
    // Tabs as wide as their symbol and label: a stretched tab parts the two.
    tabBar()->setExpanding(false);
    // The tabs stand in from the window's edges by the pages' own margin, not against its top,
    // and without the style's base line drawn along the window's top edge.
    tabBar()->setDrawBase(false);
    setStyleSheet(QStringLiteral("QTabWidget::tab-bar { left: 14px; } QTabBar::tab { margin-top: 14px; }"));
    // A QTabWidget has no closing key of its own, unlike a QDialog, so both shortcuts are tied to
    // close() here.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    rebuild();
    // Each visit to the tab asks for the status again, as the permission and the number of
    // reminders can change while another tab is open.
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (widget(index) == m_notifications)
            refreshNotifications();
    });
    // The tabs are made again in the new appearance, on the tab the user was looking at.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &SettingsWindow::rebuild);
    // Its pages are the signed-in account's: once signed out there is nothing left to show.
    connect(session, &AuthSession::stateChanged, this, [this] {
        if (m_session && !m_session->state().isSignedIn())
            close();
    });
}

void SettingsWindow::rebuild()
{
    // On the first run there are no tabs and this is -1, which is raised to 0 below, so the window
    // opens on the Account tab.
    const int current = currentIndex();
    // Taking out and adding tabs moves the current index several times. With signals blocked,
    // currentChanged does not start a refresh while m_notifications still points to a page on its
    // way out; the refresh that may be due is made by hand at the end.
    const QSignalBlocker block(this);
    while (count() > 0) {
        // removeTab() only takes the page out of the tabs and does not delete it, so without the
        // deleteLater() below the old pages would pile up as hidden children.
        QWidget *page = widget(0);
        removeTab(0);
        page->deleteLater();
    }
    addTab(accountTab(), symbol(QStringLiteral("person.crop.circle")), QStringLiteral("Account"));
    // The pointer is set before signals are let through again, since both the tab handler and the
    // check below compare pages with it.
    m_notifications = notificationsTab();
    addTab(m_notifications, symbol(QStringLiteral("bell")), QStringLiteral("Notifications"));
    addTab(widgetsTab(), symbol(QStringLiteral("square.grid.2x2")), QStringLiteral("Widgets"));
    addTab(aboutTab(), symbol(QStringLiteral("info.circle")), QStringLiteral("About"));
    setCurrentIndex(std::max(current, 0));
    if (currentWidget() == m_notifications)
        refreshNotifications();
}

QWidget *SettingsWindow::accountTab()
{
    QWidget *page = paperPage(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(24);

    auto *card = new QFrame(page);
    card->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid %2; border-radius: 18px; }")
                            .arg(color(Ink::Surface).name(), color(Ink::Hairline).name()));
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->setSpacing(12);
    const QString email = m_session->userEmail().value_or(QString());
    // The avatar shows the first letter of the email in upper case, or "O" when the session has no
    // email; the line beside it then reads "Signed in".
    auto *avatar = new QLabel(email.isEmpty() ? QStringLiteral("O") : email.left(1).toUpper(), card);
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFont(ShellLook::font(Type::Headline));
    avatar->setStyleSheet(QStringLiteral("background: %1; color: %2; border: none; border-radius: 22px;")
                              .arg(color(Ink::Ink).name(), color(Ink::OnInk).name()));
    cardLayout->addWidget(avatar);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto *who = label(email.isEmpty() ? QStringLiteral("Signed in") : email, Type::Headline, Ink::Ink, card);
    // QLabel derives from QFrame, so the card's style rule matches the labels inside it too;
    // without this each line would get a border of its own.
    who->setStyleSheet(QStringLiteral("border: none;"));
    lines->addWidget(who);
    // What the queue says, as on the sidebar: never "synced" while a change waits or was refused.
    SyncStatus *sync = PendingOps::shared().status();
    auto *synced = label(sync->sentence(), Type::Caption, Ink::InkSecondary, card);
    synced->setStyleSheet(QStringLiteral("border: none;"));
    // The label is the connection's context, so the connection ends when a rebuild deletes the
    // label. The status object belongs to the shared queue and goes on living.
    connect(sync, &SyncStatus::changed, synced, [synced, sync] { synced->setText(sync->sentence()); });
    lines->addWidget(synced);
    cardLayout->addLayout(lines, 1);
    layout->addWidget(card);

    QPointer<AuthSession> session(m_session);
    auto *security = new QVBoxLayout;
    security->setSpacing(8);
    security->addWidget(label(header(QStringLiteral("Security")), Type::Caption, Ink::InkTertiary, page));
    auto *changePassword = new SettingsRow(QStringLiteral("key"), QStringLiteral("Change password"), page);
    changePassword->setObjectName(QStringLiteral("changePassword"));
    connect(changePassword, &QAbstractButton::clicked, this, [this, session] {
        // The sheet is a child of this window until it is deleted, so finding one means it is
        // still open and a second click does nothing.
        if (!session || findChild<ChangePasswordSheet *>())
            return;
        auto *account = new SessionAccount(session);
        auto *sheet = new ChangePasswordSheet(account, this);
        // The account must exist before the sheet that uses it, and so gets its parent afterwards;
        // it is then deleted together with the sheet.
        account->setParent(sheet);
        // Connected before the sheet opens. Deleting it when it finishes also lets findChild()
        // come back empty, so that the button works again.
        connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
        sheet->open();
    });
    security->addWidget(changePassword);
    layout->addLayout(security);

    auto *signOut = new QPushButton(QStringLiteral("Sign out"), page);
    signOut->setFont(ShellLook::font(Type::Headline));
    signOut->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                          "border-radius: 22px; padding: 12px; }")
                               .arg(color(Ink::Surface).name(), color(Ink::Ink).name(), color(Ink::Hairline).name()));
    connect(signOut, &QPushButton::clicked, this, [session] {
        // The mark is set before signOut() can run, so it is already in place when the resulting
        // state change reaches its handlers.
        SignOutNotice::markUserInitiated();
        if (NotificationService *service = NotificationService::shared()) {
            service->center()->removeAllPending();
            service->center()->removeAllDelivered();
        }
        // The session outlives this window, which may close meanwhile.
        if (session)
            SignOutAfterSaving::run(
                [session] {
                    // This callback is handed on and can run later than the click, so the session
                    // is checked a second time.
                    if (session)
                        session->signOut();
                },
                session);
    });
    layout->addWidget(signOut);

    auto *danger = new QVBoxLayout;
    danger->setSpacing(8);
    danger->addWidget(label(header(QStringLiteral("Danger zone")), Type::Caption, Ink::InkTertiary, page));
    auto *remove = new QPushButton(symbol(QStringLiteral("trash")), QStringLiteral("Delete account"), page);
    remove->setFont(ShellLook::font(Type::Callout));
    QColor wash = color(Ink::PriorityHigh);
    wash.setAlphaF(0.06);
    QColor edge = color(Ink::PriorityHigh);
    edge.setAlphaF(0.25);
    // The format with alpha is needed, because a plain name() drops it and the wash would come out
    // as solid red or whatever the priority colour is. An alpha of 0.06 is about 15 of 255,
    // written as 0f ahead of the colour digits.
    remove->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; background: %1; color: %2; border: 1px solid "
                       "%3; border-radius: 12px; padding: 12px; }")
            .arg(wash.name(QColor::HexArgb), color(Ink::PriorityHigh).name(), edge.name(QColor::HexArgb)));
    connect(remove, &QPushButton::clicked, this, [this, session] {
        if (!session || findChild<DeleteAccountSheet *>())
            return;
        // The sheet closes only through its caller: "Cancel", or a deletion that went through.
        auto sheet = std::make_shared<QPointer<DeleteAccountSheet>>();
        *sheet = new DeleteAccountSheet(
            session->userEmail(),
            [session]() -> QCoro::Task<std::optional<QString>> {
                return AccountActions::deleteAccount([session]() -> QCoro::Task<void> {
                    if (session)
                        co_await session->deleteAccount();
                });
            },
            [sheet] {
                // The sheet does not exist yet when this lambda is made, so both share a small box
                // that is filled once the constructor has returned. The QPointer in the box turns
                // null when the sheet is deleted, and the callback then does nothing.
                if (*sheet)
                    (*sheet)->done(QDialog::Accepted);
            },
            this);
        connect(*sheet, &QDialog::finished, *sheet, &QObject::deleteLater);
        (*sheet)->open();
    });
    danger->addWidget(remove);
    danger->addWidget(label(QStringLiteral("Permanently deletes your account and all your data. This can't be undone."),
                            Type::Caption, Ink::InkTertiary, page));
    layout->addLayout(danger);
    layout->addStretch();
    return page;
}

// Makes only the heading and an empty container. The heading stays in place while
// refreshNotifications() replaces what the container holds.
QWidget *SettingsWindow::notificationsTab()
{
    QWidget *page = paperPage(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(label(QStringLiteral("REMINDERS"), Type::Caption, Ink::InkTertiary, page));
    auto *content = new QWidget(page);
    // refreshNotifications() looks the container up by this name, so the two strings must stay the
    // same.
    content->setObjectName(QStringLiteral("notificationContent"));
    // The layout installs itself on the widget. refreshNotifications() casts it back to
    // QVBoxLayout without a check, so its type must not change here alone.
    new QVBoxLayout(content);
    content->layout()->setContentsMargins(0, 0, 0, 0);
    content->layout()->setSpacing(8);
    layout->addWidget(content);
    layout->addStretch();
    return page;
}

QWidget *SettingsWindow::widgetsTab()
{
    QWidget *page = paperPage(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(label(QStringLiteral("DESKTOP WIDGETS"), Type::Caption, Ink::InkTertiary, page));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    const QString title = QStringLiteral("Start the widgets when you log in");
    row->addWidget(label(title, Type::Headline, Ink::Ink, page), 1);
    auto *autostart = new OSwitch(title, WidgetAutostart::isEnabled(), page);
    autostart->setObjectName(QStringLiteral("widgetAutostart"));
    // Connected after the switch has received its starting state, so building the page does not
    // write the autostart setting.
    connect(autostart, &QAbstractButton::toggled, this, [autostart](bool on) {
        // A switch that could not be written shows what is really there.
        if (!WidgetAutostart::setEnabled(on))
            autostart->setOn(WidgetAutostart::isEnabled());
    });
    row->addWidget(autostart, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    layout->addWidget(label(QStringLiteral("Today's tasks, your board and quick add in small windows on your "
                                           "desktop, ready each time you log in."),
                            Type::Caption, Ink::InkSecondary, page));
    layout->addStretch();
    return page;
}

// Asks the service for the permission and the reminder count, then fills the notification page to
// match. It returns before the answers are in, so callers must not expect the page to be up to
// date right after the call; without a service the page stays empty below its heading.
void SettingsWindow::refreshNotifications()
{
    NotificationService *service = NotificationService::shared();
    if (!service)
        return;
    QPointer<SettingsWindow> self(this);
    // The window and the service are passed as parameters, which the coroutine keeps in its own
    // frame; captures of this temporary lambda would be gone after the first wait.
    [](QPointer<SettingsWindow> self, NotificationService *service) -> QCoro::Task<void> {
        const NotificationAuthorization status = co_await service->authorizationStatus();
        const int count = co_await service->scheduledReminderCount();
        // The window can be closed and deleted during either wait, so nothing of it is touched
        // before this check.
        if (!self)
            co_return;
        // The page is looked up only after the waits, so a rebuild in the meantime leads to the
        // new page and not to the deleted one.
        auto *content = self->m_notifications->findChild<QWidget *>(QStringLiteral("notificationContent"));
        auto *layout = static_cast<QVBoxLayout *>(content->layout());
        // takeAt() hands over the layout item but does not delete its widget, so both are deleted.
        // There is no wait from here to the end, so two overlapping refreshes cannot mix their
        // rows: the later one clears what the earlier one added.
        while (QLayoutItem *item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (status == NotificationAuthorization::Denied) {
            layout->addWidget(label(QStringLiteral("Notifications are off"), Type::Headline, Ink::Ink, content));
            layout->addWidget(label(QStringLiteral("Turn them on for Olvar Planner in your desktop's notification "
                                                   "settings."),
                                    Type::Caption, Ink::InkSecondary, content));
        } else if (status == NotificationAuthorization::NotDetermined) {
            layout->addWidget(label(QStringLiteral("Get reminded about your to-dos and cards due that day."),
                                    Type::Callout, Ink::InkSecondary, content));
            QPushButton *turnOn = button(QStringLiteral("Turn on notifications"), true, content);
            QObject::connect(turnOn, &QPushButton::clicked, self, [self, service] {
                [](QPointer<SettingsWindow> self, NotificationService *service) -> QCoro::Task<void> {
                    // Whatever the user answers, the page is filled again from the newly read
                    // status, so the answer itself is not needed here.
                    co_await service->center()->requestAuthorization();
                    if (self)
                        self->refreshNotifications();
                }(self, service);
            });
            layout->addWidget(turnOn);
        } else {
            // This branch takes every status other than the two above, so a value added to the
            // enum would be shown as "on" until it gets a branch of its own.
            layout->addWidget(label(QStringLiteral("Notifications are on"), Type::Headline, Ink::Ink, content));
            layout->addWidget(label(QStringLiteral("You'll get reminders for to-dos with a reminder time and cards due "
                                                   "that day."),
                                    Type::Caption, Ink::InkSecondary, content));
            // Only a count of exactly 1 goes without the "s": "0 reminders scheduled", "1 reminder
            // scheduled", "2 reminders scheduled".
            layout->addWidget(label(QString::number(count) + QStringLiteral(" reminder")
                                        + (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" scheduled"),
                                    Type::Caption, Ink::InkSecondary, content));
            QPushButton *test = button(QStringLiteral("Send a test notification"), false, content);
            QObject::connect(test, &QPushButton::clicked, service, &NotificationService::sendTestNotification);
            layout->addWidget(test);
        }
    }(self, service);
}

QWidget *SettingsWindow::aboutTab()
{
    QWidget *page = paperPage(this);
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    // This stretch and the one at the end share the spare height, which keeps the block in the
    // middle of the page.
    layout->addStretch();
    layout->addWidget(new BrandMark(64, page), 0, Qt::AlignHCenter);
    auto *name = label(QStringLiteral("Olvar Planner"), Type::Title3, Ink::Ink, page);
    name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name);
    const SignOutNotice::AppVersion identity = AppIdentity::current();
    // Each part falls back on its own: with neither value known the line reads "Version 1.0 (1)".
    auto *versionLine = label(QStringLiteral("Version %1 (%2)")
                                  .arg(identity.version.value_or(QStringLiteral("1.0")),
                                       identity.build.value_or(QStringLiteral("1"))),
                              Type::Callout, Ink::InkSecondary, page);
    versionLine->setAlignment(Qt::AlignHCenter);
    layout->addWidget(versionLine);
    auto *tagline
        = label(QStringLiteral("Plan, script, and ship your content."), Type::Caption, Ink::InkTertiary, page);
    tagline->setAlignment(Qt::AlignHCenter);
    layout->addWidget(tagline);
    layout->addStretch();
    return page;
}
