// The Notes and Team sections in the main window of a signed-in session over the local backend,
// reached by clicking the sidebar as a user does: each screen takes the section's place, and going
// back and forth leaves nothing behind.

#include "OlvarApp/Notes/NotesView.h"
#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Shell/MainWindowView.h"
#include "OlvarApp/Shell/SoftwareUpdate.h"
#include "OlvarApp/Team/TeamView.h"

#include "tests/OlvarDataBackend/AuthSessionHarness.h"
#include "tests/OlvarUI/Pictures.h"

#include "OlvarUI/Components/OAlert.h"

#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace BackendFixture;

namespace {

constexpr int patience = 30000;

void clickSection(MainWindowView &window, const QString &name)
{
    QListWidget *sections = nullptr;
    for (QListWidget *list : window.findChildren<QListWidget *>())
        if (list->accessibleName() == QStringLiteral("Sections"))
            sections = list;
    QVERIFY(sections);
    for (int row = 0; row < sections->count(); ++row) {
        QListWidgetItem *item = sections->item(row);
        if (item->text() == name || item->data(Qt::AccessibleTextRole).toString() == name) {
            QTest::mouseClick(sections->viewport(), Qt::LeftButton, {}, sections->visualItemRect(item).center());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no section named ") + name));
}

} // namespace

class TestNotesTeamBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AuthSessionHarness::isolateProcess();
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
    }

    void throughTheSidebar()
    {
        const User user = signedInUser(QStringLiteral("notes-team-window"));
        sql("INSERT INTO public.planner_notes (user_id, title, body) VALUES ($1::uuid, 'Sponsor list', 'Brands')",
            {user.id.toUtf8()});
        AuthSessionHarness::Session s;
        await(s->signIn(user.email, AuthSessionHarness::password, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(s->notesStore() && s->teamStore(), patience);

        DeepLinkRouter router;
        UpdaterViewModel updater(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json")), QStringLiteral("0.1.0"));
        MainWindowView window(s.session.get(), &router, &updater);
        window.resize(1180, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int round = 0; round < 2; ++round) {
            clickSection(window, QStringLiteral("Notes"));
            QTRY_VERIFY(window.findChild<NotesView *>());
            QTRY_COMPARE_WITH_TIMEOUT(window.findChild<NotesView *>()->store()->notes().size(), 1, patience);
            QTest::qWait(300);
            clickSection(window, QStringLiteral("Team"));
            QTRY_VERIFY(window.findChild<TeamView *>());
            QTRY_VERIFY_WITH_TIMEOUT(window.findChild<TeamView *>()->store()->didLoadOnce(), patience);
            QTest::qWait(300);
            QTRY_VERIFY(!window.findChild<NotesView *>());
        }
    }

    // A workspace named with an "&", the user's only one and so the one it lands in: the switcher
    // and its menu show the name as typed; when the owner removes the user, one line says so and
    // the personal space is back.
    void theSwitcherShowsNamesAsTypedAndARemoval()
    {
        const User owner = signedInUser(QStringLiteral("switcher-owner"));
        const User user = signedInUser(QStringLiteral("switcher-member"));
        const QString name = QStringLiteral("Creator Studio & Co");
        const QString org = sql("INSERT INTO public.organizations (name, owner_id) VALUES ($1, $2) RETURNING id",
                                {name.toUtf8(), owner.id.toUtf8()})
                                .value(0)
                                .value(0);
        sql("INSERT INTO public.organization_members (organization_id, user_id, role) VALUES ($1, $2, 'editor')",
            {org.toUtf8(), user.id.toUtf8()});
        sql("UPDATE public.profiles SET active_organization_id = $1 WHERE id = $2", {org.toUtf8(), owner.id.toUtf8()});
        AuthSessionHarness::Session s;
        await(s->signIn(user.email, AuthSessionHarness::password, std::nullopt));
        QTRY_COMPARE_WITH_TIMEOUT(s->workspaces().size(), 1, patience);

        DeepLinkRouter router;
        UpdaterViewModel updater(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json")), QStringLiteral("0.1.0"));
        MainWindowView window(s.session.get(), &router, &updater);
        window.resize(1180, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QToolButton *switcher = nullptr;
        for (QToolButton *button : window.findChildren<QToolButton *>())
            if (button->toolTip() == QStringLiteral("Switch workspace"))
                switcher = button;
        QVERIFY(switcher);
        QTRY_VERIFY(switcher->isVisibleTo(&window));
        QTRY_COMPARE_WITH_TIMEOUT(s->organizationID(), std::optional<QString>(org), patience);
        // Doubled, the "&" shows as typed rather than marking a shortcut.
        QTRY_COMPARE(switcher->text(), QStringLiteral("Creator Studio && Co"));
        emit switcher->menu()->aboutToShow();
        const QList<QAction *> entries = switcher->menu()->actions();
        QVERIFY(!entries.isEmpty());
        QCOMPARE(entries.first()->text(), QStringLiteral("Creator Studio && Co \u2014 Editor"));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(window, appearance, QStringLiteral("sidebar-switcher-ampersand"));

        const Reply removed = request("DELETE", info().url + QStringLiteral("/api/team/members/") + user.id, {},
                                      {{"Authorization", "Bearer " + owner.accessToken}});
        QCOMPARE(removed.status, 200);
        await(s->refreshAll());
        QTRY_COMPARE(s->organizationID(), std::nullopt);
        OAlert *notice = nullptr;
        QTRY_VERIFY((notice = window.findChild<OAlert *>()) && notice->isVisible());
        QCOMPARE(notice->title(), QStringLiteral("You were removed from Creator Studio & Co"));
        QTRY_VERIFY(!switcher->isVisibleTo(&window));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*notice, appearance, QStringLiteral("workspace-removal-notice"));
        notice->reject();
        QTRY_COMPARE(s->workspaceNotice(), std::nullopt);
    }
};

QTEST_MAIN(TestNotesTeamBackend)
#include "tst_notesteambackend.moc"
