// The team screen and the invite sheet over the local backend's web API: the loading and error
// states, the menus each role is offered on each row, an owner inviting (once, however fast the
// clicks), copying the link, revoking, changing a role and removing a member, the explanation an
// editor gets, and pictures of the screen and the sheet in both appearances.

#include "OlvarApp/Team/InviteTeammateSheet.h"
#include "OlvarApp/Team/TeamRows.h"
#include "OlvarApp/Team/TeamView.h"

#include "OlvarData/Team/TeamStore.h"

#include "tests/OlvarDataBackend/SignedInBackend.h"
#include "tests/OlvarUI/Pictures.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Components/QuietScrollBar.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

using BackendFixture::sql;

namespace {

constexpr int patience = 30000;

// Three people in a new workspace: its owner, an admin and an editor, plus a manager and a
// viewer who never sign in here.
struct Crew
{
    SignedInBackend owner{"screen-owner"};
    SignedInBackend admin{"screen-admin"};
    SignedInBackend editor{"screen-editor"};
    SignedInBackend manager{"screen-manager"};
    SignedInBackend viewer{"screen-viewer"};
    QString org;

    Crew()
    {
        org = sql("INSERT INTO public.organizations (name, owner_id) VALUES ('Crew', $1) RETURNING id",
                  {owner.user.id.toUtf8()})
                  .first()
                  .first();
        const QList<std::pair<SignedInBackend *, QByteArray>> people{
            {&owner, "owner"}, {&admin, "admin"}, {&editor, "editor"}, {&manager, "manager"}, {&viewer, "viewer"}};
        for (const auto &[person, role] : people) {
            if (role != "owner")
                sql("INSERT INTO public.organization_members (organization_id, user_id, role) VALUES ($1, $2, $3)",
                    {org.toUtf8(), person->user.id.toUtf8(), role});
            sql("UPDATE public.profiles SET active_organization_id = $1, full_name = $3 WHERE id = $2",
                {org.toUtf8(), person->user.id.toUtf8(), "Pat " + role});
        }
    }

    std::unique_ptr<TeamStore> storeOf(const SignedInBackend &person) const
    {
        auto store = std::make_unique<TeamStore>(person.online, person.user.id, org);
        await(store->load());
        return store;
    }
};

QStringList entries(QMenu *menu)
{
    QStringList texts;
    if (!menu)
        return texts;
    for (QAction *action : menu->actions()) {
        texts << action->text();
        if (QMenu *sub = action->menu()) {
            for (QAction *entry : sub->actions())
                texts << QStringLiteral("  ") + entry->text() + (entry->icon().isNull() ? QString() : QStringLiteral(" ✓"));
        }
    }
    delete menu;
    return texts;
}

TeamMember memberNamed(const TeamStore &store, const QString &name)
{
    for (const TeamMember &member : store.members())
        if (member.displayName() == name)
            return member;
    return {};
}

QAbstractButton *buttonOf(OAlert *box, OAlert::Role role)
{
    for (QAbstractButton *button : box->buttons())
        if (box->role(button) == role)
            return button;
    return nullptr;
}

} // namespace

class TestTeamScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    // The menus each signed-in role finds on each row.
    void menusByRole()
    {
        Crew crew;
        const QList<std::pair<SignedInBackend *, QStringList>> cases{
            {&crew.owner,
             {"Pat owner:", "Pat admin:Change role|  Admin ✓|  Manager|  Editor|  Viewer|Remove from workspace",
              "Pat manager:Change role|  Admin|  Manager ✓|  Editor|  Viewer|Remove from workspace",
              "Pat editor:Change role|  Admin|  Manager|  Editor ✓|  Viewer|Remove from workspace",
              "Pat viewer:Change role|  Admin|  Manager|  Editor|  Viewer ✓|Remove from workspace"}},
            {&crew.admin,
             {"Pat owner:", "Pat admin:", "Pat manager:Remove from workspace", "Pat editor:Remove from workspace",
              "Pat viewer:Remove from workspace"}},
            {&crew.editor, {"Pat owner:", "Pat admin:", "Pat manager:", "Pat editor:", "Pat viewer:"}},
        };
        for (const auto &[person, expected] : cases) {
            const auto store = crew.storeOf(*person);
            TeamView view(store.get());
            QStringList menus;
            for (const TeamMember &member : store->members())
                menus << member.displayName() + QStringLiteral(":") + entries(view.memberMenu(member)).join(u'|');
            QCOMPARE(menus, expected);
            QCOMPARE(view.inviteButton()->mayInvite(), person != &crew.editor);
        }
    }

    void anEditorIsToldWhoMayInvite()
    {
        Crew crew;
        const auto store = crew.storeOf(crew.editor);
        TeamView view(store.get());
        view.show();
        view.inviteButton()->click();
        OAlert *alert = view.openDialog();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Inviting is for owners and admins"));
        QVERIFY(alert->message().startsWith(QStringLiteral("Your role in this workspace is Editor. ")));
        QVERIFY(!view.inviteSheet());
        alert->reject();
    }

    // An owner's afternoon: invite (a double click sends once), copy the link, revoke it, change
    // a role and remove a member; every change shows in the lists.
    void anOwnerManagesTheTeam()
    {
        Crew crew;
        const auto store = crew.storeOf(crew.owner);
        TeamView view(store.get());
        view.resize(760, 720);
        view.show();
        QCOMPARE(view.memberRows().size(), 5);
        const QList<QLabel *> labels = view.findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [&](const QLabel *label) { return label->text() == QLatin1String("Team") && label->isVisibleTo(&view); }));

        view.inviteButton()->click();
        InviteTeammateSheet *sheet = view.inviteSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->role(), TeamRole::Editor);
        QVERIFY(!sheet->sendButton()->isEnabled());
        const QString address = BackendFixture::uniqueEmail(QStringLiteral("guest"));
        const QString typed = QStringLiteral(" ") + address + QStringLiteral(" ");
        sheet->addressField()->setText(typed);
        QVERIFY(sheet->sendButton()->isEnabled());
        sheet->roleRows().at(3)->click();
        QCOMPARE(sheet->role(), TeamRole::Viewer);
        sheet->send();
        sheet->send();
        QTest::keyClick(sheet->addressField(), Qt::Key_Return);
        QVERIFY(sheet->isSending());
        QTRY_VERIFY_WITH_TIMEOUT(sheet->result().has_value(), patience);
        QCOMPARE(sql("SELECT count(*) FROM public.organization_invites WHERE email = $1", {address.toUtf8()}).first().first(),
                 QStringLiteral("1"));
        QCOMPARE(sheet->resultTitle(), QStringLiteral("Invite sent"));
        QCOMPARE(sheet->resultSubtitle(), QStringLiteral("We emailed ") + typed + QStringLiteral(" an invitation to join."));
        QVERIFY(sheet->copyButton());
        sheet->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), *sheet->result()->inviteLink);
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});
        QVERIFY(sheet->linkCopied());
        // The result fits the sheet: no scroll bar with nothing to scroll.
        QCoreApplication::processEvents();
        const auto *sheetScroll = sheet->findChild<QScrollArea *>();
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*sheet, appearance, QStringLiteral("invite-sheet-result"));
        const auto *sheetBar = sheetScroll ? qobject_cast<const QuietScrollBar *>(sheetScroll->verticalScrollBar()) : nullptr;
        QVERIFY2(sheetBar && !sheetBar->showsThumb(),
                 qPrintable(QStringLiteral("page %1 in %2").arg(sheetScroll->widget()->height()).arg(sheetScroll->viewport()->height())));
        sheet->inviteAnotherButton()->click();
        QCOMPARE(sheet->addressField()->text(), QString());
        QCOMPARE(sheet->role(), TeamRole::Editor);
        QVERIFY(!sheet->linkCopied());
        sheet->addressField()->setText(QStringLiteral("@nobody.example"));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*sheet, appearance, QStringLiteral("invite-sheet-form"));
        sheet->closeButton()->click();
        QTRY_VERIFY(!view.inviteSheet());

        // The pending invitation, then revoked.
        QTRY_COMPARE(view.inviteRows().size(), 1);
        // Its menu is named after the address it was sent to.
        bool named = false;
        for (const QWidget *button : view.inviteRows().first()->findChildren<QWidget *>())
            named = named || button->accessibleName() == QStringLiteral("Actions for ") + address;
        QVERIFY(named);
        // The page fits: its scroll bar draws nothing.
        QScrollBar *pageBar = view.findChild<QScrollArea *>()->verticalScrollBar();
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
            const QImage image = Pictures::render(view, appearance, QStringLiteral("team-screen"));
            QCOMPARE(Pictures::legibilityFault(image, appearance), QString());
            QVERIFY2(Pictures::drawsNothing(*pageBar), "a bar with nothing to scroll should not show");
        }
        view.askToRevoke(store->pendingInvites().first());
        QCOMPARE(view.openDialog()->message(),
                 address + QStringLiteral(" won't be able to join with this invitation."));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*view.openDialog(), appearance, QStringLiteral("team-revoke-confirmation"));
        buttonOf(view.openDialog(), OAlert::Role::Destructive)->click();
        // A closed confirmation is over at once: the next one asked for right after it is shown,
        // although the closed one is deleted only on a later turn of the loop.
        QVERIFY(!view.openDialog());
        view.askToRemove(memberNamed(*store, "Pat editor"));
        QVERIFY(view.openDialog());
        QCOMPARE(buttonOf(view.openDialog(), OAlert::Role::Destructive)->text(), QStringLiteral("Remove Pat editor"));
        view.openDialog()->reject();
        QVERIFY(!view.openDialog());
        QTRY_VERIFY_WITH_TIMEOUT(view.inviteRows().isEmpty(), patience);

        // A role chosen again is still sent; a new one moves the row.
        const TeamMember viewer = memberNamed(*store, "Pat viewer");
        view.changeRole(viewer, TeamRole::Admin);
        QTRY_COMPARE_WITH_TIMEOUT(memberNamed(*store, "Pat viewer").role, TeamRole::Admin, patience);
        QCOMPARE(view.memberRows().at(1)->member().displayName(), QStringLiteral("Pat admin"));

        const TeamMember manager = memberNamed(*store, "Pat manager");
        view.askToRemove(manager);
        QCOMPARE(buttonOf(view.openDialog(), OAlert::Role::Destructive)->text(), QStringLiteral("Remove Pat manager"));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*view.openDialog(), appearance, QStringLiteral("team-remove-confirmation"));
        buttonOf(view.openDialog(), OAlert::Role::Destructive)->click();
        QTRY_COMPARE_WITH_TIMEOUT(view.memberRows().size(), 4, patience);
        // The row goes at once and the server is told meanwhile.
        QTRY_COMPARE_WITH_TIMEOUT(
            sql("SELECT count(*) FROM public.organization_members WHERE organization_id = $1 AND user_id = $2",
                {crew.org.toUtf8(), crew.manager.user.id.toUtf8()})
                .first()
                .first(),
            QStringLiteral("0"), patience);
    }

    // Nothing cached and nothing reachable: the spinner while the first load runs, then the
    // store's sentence with "Try again".
    // A personal account, in a window wider than the page: the header's button ends the header
    // row where the page's column ends.
    void aPersonalAccountsHeader()
    {
        SignedInBackend solo("screen-solo");
        TeamStore store(solo.online, solo.user.id, std::nullopt);
        await(store.load());
        TeamView view(&store);
        view.resize(1100, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(view, appearance, QStringLiteral("team-personal"));
    }

    void loadingThenTheError()
    {
        SignedInBackend person("screen-offline");
        SupabaseConfig config = SignedInBackend::fixtureConfig();
        config.apiBaseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(SignedInBackend::closedPort()));
        TeamStore store(std::make_shared<OlvarSupabase>(config, person.storage), person.user.id, std::nullopt);
        TeamView view(&store);
        view.resize(760, 420);
        view.show();
        QCOMPARE(view.state(), TeamView::State::Loading);
        QTRY_COMPARE_WITH_TIMEOUT(view.state(), TeamView::State::Error, patience);
        QCOMPARE(view.errorText(), QStringLiteral("Something went wrong. Please check your connection and try again."));
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(view, appearance, QStringLiteral("team-error"));
    }
};

QTEST_MAIN(TestTeamScreen)
#include "tst_teamscreen.moc"
