// The Notes and Team sections in the main window of a signed-in session over the local backend,
// reached by clicking the sidebar as a user does: each screen takes the section's place, and going
// back and forth leaves nothing behind.

#include "OlvarApp/Notes/NotesView.h"
#include "OlvarApp/Services/DeepLinkRouter.h"
#include "OlvarApp/Shell/MainWindowView.h"
#include "OlvarApp/Shell/SoftwareUpdate.h"
#include "OlvarApp/Team/TeamView.h"

#include "tests/OlvarDataBackend/AuthSessionHarness.h"

#include <QListWidget>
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
};

QTEST_MAIN(TestNotesTeamBackend)
#include "tst_notesteambackend.moc"
