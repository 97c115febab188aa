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

// Milliseconds. The waits on what the session and its stores fetch use it; the waits without it
// keep Qt Test's default of five seconds.
constexpr int patience = 30000;

// QVERIFY and QFAIL return from this helper alone: a failure here marks the test as failed, but
// the caller runs on to its next line. They also need the return type to be void.
void clickSection(MainWindowView &window, const QString &name)
{
    QListWidget *sections = nullptr;
    for (QListWidget *list : window.findChildren<QListWidget *>())
        if (list->accessibleName() == QStringLiteral("Sections"))
            sections = list;
    QVERIFY(sections);
    for (int row = 0; row < sections->count(); ++row) {
        QListWidgetItem *item = sections->item(row);
        // A row may carry its name as accessible text while its own text is empty, so both are
        // compared.
        if (item->text() == name || item->data(Qt::AccessibleTextRole).toString() == name) {
            // visualItemRect answers in the viewport's coordinates, so the click goes to the
            // viewport and not to the list. Nothing scrolls here: the window must be tall enough
            // to show the row.
            QTest::mouseClick(sections->viewport(), Qt::LeftButton, {}, sections->visualItemRect(item).center());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no section named ") + name));
}

// The left and right edges of the marks drawn in one row of a picture, in the order they come
// from the left: the row's symbol, then its name. A mark is a run of columns holding a colour
// apart from the row's own ground; a gap of four clear columns ends it. The row's rounded corners
// are left out.
QList<std::pair<int, int>> marksOf(const QImage &picture, const QRect &row)
{
    // Taken from the row itself, two pixels in and at mid-height, clear of the rounded corners and
    // left of the scanned columns. A highlighted row is thus measured against its own highlight.
    const QColor ground = picture.pixelColor(row.left() + 2, row.center().y());
    // Stays empty when no scanned column differs from the ground, so a caller must check the size
    // before indexing.
    QList<std::pair<int, int>> marks;
    int clear = 0;
    for (int x = row.left() + 8; x < row.right() - 8; ++x) {
        bool ink = false;
        for (int y = row.top() + 3; y <= row.bottom() - 3 && !ink; ++y)
            ink = !Pictures::near(picture.pixelColor(x, y), ground, 40);
        if (ink) {
            // With ink in columns 20–35 and again from 46, ten clear columns have been counted at
            // 46, so a second mark starts there. A gap of three, as between letters, only
            // stretches the current mark.
            if (marks.isEmpty() || clear >= 4)
                marks.append({x, x});
            marks.last().second = x;
            clear = 0;
        } else {
            ++clear;
        }
    }
    return marks;
}

} // namespace

// Each test makes its own users, session and window, so neither depends on rows or screens the
// other left; the cleared settings are the shared start.
class TestNotesTeamBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AuthSessionHarness::isolateProcess();
        QStandardPaths::setTestModeEnabled(true);
        // Comes last because it empties whichever settings location is in force when it runs.
        QSettings().clear();
    }

    void throughTheSidebar()
    {
        const User user = signedInUser(QStringLiteral("notes-team-window"));
        // Written straight to the database before the sign-in, so the one note expected below can
        // reach the screen only by being loaded from the server.
        sql("INSERT INTO public.planner_notes (user_id, title, body) VALUES ($1::uuid, 'Sponsor list', 'Brands')",
            {user.id.toUtf8()});
        AuthSessionHarness::Session s;
        await(s->signIn(user.email, AuthSessionHarness::password, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(s->notesStore() && s->teamStore(), patience);

        // Router and updater are declared before the window that holds pointers to them;
        // destruction runs in reverse, so they outlive it. The session is older still.
        DeepLinkRouter router;
        UpdaterViewModel updater(QUrl(QStringLiteral("http://127.0.0.1:9/feed.json")), QStringLiteral("0.1.0"));
        MainWindowView window(s.session.get(), &router, &updater);
        window.resize(1180, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The second round opens Notes again after Team has replaced it, which a single pass would
        // not try.
        for (int round = 0; round < 2; ++round) {
            clickSection(window, QStringLiteral("Notes"));
            QTRY_VERIFY(window.findChild<NotesView *>());
            // The view is looked up afresh at each poll rather than kept in a pointer, since
            // switching sections destroys it.
            QTRY_COMPARE_WITH_TIMEOUT(window.findChild<NotesView *>()->store()->notes().size(), 1, patience);
            // Keeps the event loop turning, so timers and replies due in this time are handled
            // while the section is still showing.
            QTest::qWait(300);
            clickSection(window, QStringLiteral("Team"));
            QTRY_VERIFY(window.findChild<TeamView *>());
            QTRY_VERIFY_WITH_TIMEOUT(window.findChild<TeamView *>()->store()->didLoadOnce(), patience);
            QTest::qWait(300);
            // Finding the Team view does not prove the Notes view is gone. Its deletion may wait
            // for a later turn of the event loop, hence the polling.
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
        // Only the owner's active workspace is set. The member's is left alone, so the session has
        // to land in the workspace without this test choosing it.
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
        // An id here means a workspace; the personal space is nullopt, as checked after the
        // removal.
        QTRY_COMPARE_WITH_TIMEOUT(s->organizationID(), std::optional<QString>(org), patience);
        // Doubled, the "&" shows as typed rather than marking a shortcut.
        QTRY_COMPARE(switcher->text(), QStringLiteral("Creator Studio && Co"));
        // Emitting the signal runs what is connected to the menu's opening without putting a popup
        // on screen.
        emit switcher->menu()->aboutToShow();
        const QList<QAction *> entries = switcher->menu()->actions();
        QVERIFY(!entries.isEmpty());
        QCOMPARE(entries.first()->text(), QStringLiteral("Creator Studio && Co \u2014 Editor"));
        QListWidget *sections = nullptr;
        for (QListWidget *list : window.findChildren<QListWidget *>())
            if (list->accessibleName() == QStringLiteral("Sections"))
                sections = list;
        QVERIFY(sections);
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            const QImage picture = Pictures::render(window, appearance, QStringLiteral("sidebar-switcher-ampersand"));
            // The switcher's symbol stands in the column of the sections' symbols, its name where
            // theirs begin.
            std::optional<std::pair<int, int>> sectionSymbol, sectionName;
            for (int index = 0; index < sections->count(); ++index) {
                QListWidgetItem *row = sections->item(index);
                // A row holding a widget stays in even if it cannot be selected, so that the
                // switcher is measured too.
                if (row->isHidden() || (!(row->flags() & Qt::ItemIsSelectable) && !sections->itemWidget(row)))
                    continue;
                QRect rect = sections->visualItemRect(row);
                // The picture is of the whole window, so the rectangle moves from the viewport's
                // coordinates to the window's.
                rect.moveTopLeft(sections->viewport()->mapTo(&window, rect.topLeft()));
                const QList<std::pair<int, int>> marks = marksOf(picture, rect);
                QString found;
                for (const auto &[from, to] : marks)
                    found += QStringLiteral(" %1–%2").arg(from).arg(to);
                // Guards the indexing of marks[0] and marks[1] below; further marks, such as later
                // words of a name, are ignored.
                QVERIFY2(marks.size() >= 2, qPrintable(QStringLiteral("%1%2 (%3): marks%4, row from %5")
                                                           .arg(row->data(Qt::AccessibleTextRole).toString(), row->text(),
                                                                Pictures::suffix(appearance), found)
                                                           .arg(rect.left())));
                const double middle = (marks[0].first + marks[0].second) / 2.0;
                // The first measured row becomes the reference, anew for each appearance, and is
                // not compared with anything.
                if (!sectionSymbol) {
                    sectionSymbol = marks[0];
                    sectionName = marks[1];
                    continue;
                }
                const QString what = QStringLiteral("%1 (%2): symbol %3–%4, name from %5; the first section's symbol %6–%7, name from %8")
                                         .arg(row->text().isEmpty() ? QStringLiteral("the switcher") : row->text(),
                                              Pictures::suffix(appearance))
                                         .arg(marks[0].first).arg(marks[0].second).arg(marks[1].first)
                                         .arg(sectionSymbol->first).arg(sectionSymbol->second).arg(sectionName->first);
                // Symbols differ in width, so their middles are compared. Against a reference of
                // 20–35 (middle 27.5), a symbol at 21–36 is 1 off and passes; one at 22–37 is 2
                // off and fails.
                QVERIFY2(qAbs(middle - (sectionSymbol->first + sectionSymbol->second) / 2.0) <= 1.5, qPrintable(what));
                QVERIFY2(qAbs(marks[1].first - sectionName->first) <= 2, qPrintable(what));
            }
        }

        // Sent with the owner's token, outside the member's session, which hears of it through the
        // refresh below.
        const Reply removed = request("DELETE", info().url + QStringLiteral("/api/team/members/") + user.id, {},
                                      {{"Authorization", "Bearer " + owner.accessToken}});
        QCOMPARE(removed.status, 200);
        await(s->refreshAll());
        QTRY_COMPARE(s->organizationID(), std::nullopt);
        OAlert *notice = nullptr;
        // The pointer is assigned inside the polled condition, and the && keeps a null one from
        // being used.
        QTRY_VERIFY((notice = window.findChild<OAlert *>()) && notice->isVisible());
        // A single "&" here, unlike the doubled one in the switcher's text.
        QCOMPARE(notice->title(), QStringLiteral("You were removed from Creator Studio & Co"));
        QTRY_VERIFY(!switcher->isVisibleTo(&window));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*notice, appearance, QStringLiteral("workspace-removal-notice"));
        // Dismissing the dialog must also clear the notice held by the session.
        notice->reject();
        QTRY_COMPARE(s->workspaceNotice(), std::nullopt);
    }
};

QTEST_MAIN(TestNotesTeamBackend)
#include "tst_notesteambackend.moc"
