/*
 * Runs a card's checklist store through the life of a template (save, list, apply, change, delete)
 * against a backend that the tests also reach by direct SQL. The SQL goes around the store, so a
 * test can leave it holding a stale list, as if another device had written. A store's scope comes
 * from its last constructor argument: std::nullopt for a user's own templates, a workspace id for
 * shared ones. Outcomes are checked in several places: the returned value, the notice after an
 * apply, and lastError after a refusal. The small helpers reduce lists to titles or names, so that
 * one comparison covers content and order.
 */
#include "CardStoresBackend.h"

#include "OlvarData/CardChecklist/CardChecklistStore.h"
#include "OlvarData/CardChecklist/ChecklistRepository.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace {

QStringList titles(const QList<ChecklistItem> &items)
{
    QStringList out;
    for (const ChecklistItem &item : items)
        out << item.title;
    return out;
}

QStringList names(const QList<ChecklistTemplate> &templates)
{
    QStringList out;
    for (const ChecklistTemplate &t : templates)
        out << t.name;
    return out;
}

// Template items with a title and no extra fields, for tests where only the titles matter.
QList<ChecklistTemplateItem> lines(const QStringList &titles)
{
    QList<ChecklistTemplateItem> out;
    for (const QString &title : titles)
        out.append(ChecklistTemplateItem(title, {}));
    return out;
}

// Unwraps a save that the test needs to succeed. QVERIFY can't be used here, since it leaves the
// function with a plain return and this one returns a value. qFatal ends the whole run instead, so
// the tests after it don't run either.
ChecklistTemplate saved(const CardChecklistStore::SaveTemplateResult &result)
{
    if (!std::holds_alternative<CardChecklistStore::Saved>(result))
        qFatal("the template was not saved");
    return std::get<CardChecklistStore::Saved>(result).stored;
}

} // namespace

class TestChecklistTemplates : public QObject
{
    Q_OBJECT

private slots:
    void aSavedChecklistAppliesToAnotherCard()
    {
        SignedInBackend backend("templates-apply");
        const QString source = CardStoresBackend::newCard(backend);
        CardChecklistStore first(backend.online, backend.user.id, source, std::nullopt);
        // The third line repeats the first in another letter case. The card takes all four, but
        // the template below keeps three: "Script" stays and "script" is dropped.
        QVERIFY(await(first.add("Script\nFilm\nscript\nEdit")));
        const ChecklistTemplate stored = saved(await(first.saveAsTemplate("  Video   launch  ")));
        QCOMPARE(stored.name, QStringLiteral("Video launch"));
        QCOMPARE(stored.items, lines({"Script", "Film", "Edit"}));
        QCOMPARE(stored.organizationId, std::nullopt);

        const QString target = CardStoresBackend::newCard(backend);
        CardChecklistStore second(backend.online, backend.user.id, target, std::nullopt);
        // Matches the template's "Film" when letter case is ignored, so applying adds two of the
        // three items and keeps the card's own spelling.
        QVERIFY(await(second.add("FILM")));
        await(second.loadTemplates());
        QCOMPARE(names(second.templates()), QStringList({"Video launch"}));
        await(second.applyTemplate(second.templates().first()));
        QCOMPARE(titles(second.items()), QStringList({"FILM", "Script", "Edit"}));
        QCOMPARE(second.notice(), QStringLiteral(u"Added 2 items from “Video launch”. 1 was already on this card."));
        // The use count and time show in the listed template without another loadTemplates().
        QCOMPARE(second.templates().first().useCount, 1);
        QVERIFY(second.templates().first().lastUsedAt.has_value());
        QVERIFY(!second.isWorking());

        // The card now holds all three titles, so a second apply adds nothing and counts three as
        // already there.
        await(second.applyTemplate(second.templates().first()));
        QCOMPARE(second.notice(), QStringLiteral(u"Nothing new in “Video launch”. 3 were already on this card."));
    }

    void applyingToANearlyFullCardReportsWhatDidNotFit()
    {
        SignedInBackend backend("templates-full");
        const QString card = CardStoresBackend::newCard(backend);
        // 98 rows leave room for two more under the limit of 100.
        BackendFixture::sql("INSERT INTO public.planner_card_checklist_items (card_id, title, position) "
                            "SELECT $1, 'Item ' || n, n FROM generate_series(1, 98) n",
                            {card.toUtf8()});
        CardChecklistStore store(backend.online, backend.user.id, card, std::nullopt);
        await(store.load());
        // Made through the repository rather than the store, so the template is passed to
        // applyTemplate() without the store having saved or listed it.
        const ChecklistTemplate five
            = await(ChecklistRepository(backend.online->client())
                        .createTemplate(QUuid::createUuid().toString(QUuid::WithoutBraces), backend.user.id,
                                        std::nullopt, "Five", lines({"A", "B", "C", "D", "E"})));
        const CardChecklistStore::ApplyOutcome outcome = await(store.applyTemplate(five));
        QVERIFY(outcome.applied());
        // Of five new titles two fit, 98 + 2 = 100, and the other three are counted in the notice.
        // A partial fit still answers as applied.
        QCOMPARE(outcome.gained, 2);
        QCOMPARE(store.items().size(), 100);
        QCOMPARE(store.notice(), QStringLiteral(u"Added 2 items from “Five”. 3 didn’t fit (100 items at most)."));
    }

    void aTemplateDeletedMeanwhileLeavesTheList()
    {
        SignedInBackend backend("templates-gone");
        CardChecklistStore store(backend.online, backend.user.id, CardStoresBackend::newCard(backend), std::nullopt);
        const ChecklistTemplate stored = saved(await(store.saveTemplate("Gone soon", lines({"One"}))));
        // Deleted behind the store's back: its list still has the template when the apply starts.
        BackendFixture::sql("DELETE FROM public.planner_checklist_templates WHERE id = $1", {stored.id.toUtf8()});

        const CardChecklistStore::ApplyOutcome outcome = await(store.applyTemplate(stored));
        QCOMPARE(outcome.status, CardChecklistStore::ApplyOutcome::Status::Failed);
        QCOMPARE(store.lastError(), QStringLiteral("That template was deleted. Pick another one."));
        // The failed apply also takes the template off the list, so it can't be picked again, and
        // leaves the card without items.
        QVERIFY(store.templates().isEmpty());
        QVERIFY(store.items().isEmpty());
        // The working flag has to drop on the failure path too, not only after a successful apply.
        QVERIFY(!store.isWorking());
    }

    // The answer counts what the template brought, not rows another device added meanwhile; a
    // second apply while the first runs is turned away as busy, with nothing changed.
    void applyingAnswersWhatTheCardGained()
    {
        SignedInBackend backend("templates-answer");
        const QString card = CardStoresBackend::newCard(backend);
        CardChecklistStore store(backend.online, backend.user.id, card, std::nullopt);
        QVERIFY(await(store.add("Script")));
        // "script" is already on the card as "Script", so two of these three items are new.
        const ChecklistTemplate launch = saved(await(store.saveTemplate("Launch", lines({"script", "Film", "Edit"}))));
        // The store doesn't know this row yet: it holds one item while the server has two.
        BackendFixture::sql("INSERT INTO public.planner_card_checklist_items (card_id, title, position) "
                            "VALUES ($1, 'Added elsewhere', 7)",
                            {card.toUtf8()});

        // Not awaited yet. A QCoro task runs at once up to its first suspension, so the first
        // apply is already under way when the second is asked for.
        QCoro::Task<CardChecklistStore::ApplyOutcome> applying = store.applyTemplate(launch);
        const CardChecklistStore::ApplyOutcome busy = await(store.applyTemplate(launch));
        QCOMPARE(busy.status, CardChecklistStore::ApplyOutcome::Status::Busy);
        const CardChecklistStore::ApplyOutcome outcome = await(std::move(applying));
        QVERIFY(outcome.applied());
        QCOMPARE(outcome.gained, 2);
        // One line of its own, one added elsewhere and two from the template make four. Counting
        // the growth of the list instead, from one to four, would wrongly give a gain of three.
        QCOMPARE(store.items().size(), 4);
        QCOMPARE(store.notice(), QStringLiteral(u"Added 2 items from “Launch”. 1 was already on this card."));
    }

    // A failed load keeps its sentence for the template screens until the next load starts.
    void aFailedTemplateLoadIsToldApart()
    {
        SignedInBackend backend("templates-loadfail");
        CardChecklistStore store(backend.offline(), backend.user.id, CardStoresBackend::newCard(backend),
                                 std::nullopt);
        // Watches only the offline store. The count of one at the end means that the failed load
        // told once and that clearing lastError told nothing more.
        QSignalSpy told(&store, &CardChecklistStore::templatesLoadErrorChanged);
        await(store.loadTemplates());
        QVERIFY(!store.templatesLoaded());
        QVERIFY(store.templatesLoadError().has_value());
        QCOMPARE(store.templatesLoadError(), store.lastError());
        // lastError and the template load error start with the same sentence but are kept apart:
        // clearing the first must leave the second.
        store.setLastError(std::nullopt);
        QVERIFY(store.templatesLoadError().has_value());

        CardChecklistStore online(backend.online, backend.user.id, store.cardID(), std::nullopt);
        await(online.loadTemplates());
        QVERIFY(online.templatesLoaded());
        QCOMPARE(online.templatesLoadError(), std::nullopt);
        QCOMPARE(told.size(), 1);
    }

    void namesAreUniquePerScopeWithoutLetterCase()
    {
        SignedInBackend backend("templates-names");
        CardChecklistStore store(backend.online, backend.user.id, CardStoresBackend::newCard(backend), std::nullopt);
        const ChecklistTemplate stored = saved(await(store.saveTemplate("Shoot day", lines({"One"}))));

        // Known locally: no request.
        const auto local = await(store.saveTemplate("SHOOT  DAY", lines({"Two"})));
        // Both letter case and the doubled space are ignored in the match. The answer carries the
        // whole existing template, not just its name.
        QCOMPARE(std::get<CardChecklistStore::NameTaken>(local).existing, stored);

        // Known only to the backend: the list is read again and the clash is named.
        CardChecklistStore other(backend.online, backend.user.id, CardStoresBackend::newCard(backend), std::nullopt);
        const auto remote = await(other.saveTemplate("shoot day", lines({"Two"})));
        QCOMPARE(std::get<CardChecklistStore::NameTaken>(remote).existing, stored);
        // This store never loaded its templates itself; the clash filled the list. A taken name is
        // an answer of its own, so lastError stays empty.
        QCOMPARE(names(other.templates()), QStringList({"Shoot day"}));
        QVERIFY(!other.lastError());

        // Another user's templates are their own scope.
        SignedInBackend stranger("templates-names-other");
        CardChecklistStore theirs(stranger.online, stranger.user.id, CardStoresBackend::newCard(stranger),
                                  std::nullopt);
        // The call is the check: saved() ends the run if the name counts as taken across users.
        saved(await(theirs.saveTemplate("Shoot day", lines({"One"}))));

        // The name is fine. The save fails because this store's card has no lines to make items
        // from.
        const auto empty = await(store.saveAsTemplate("Nothing on the card"));
        QVERIFY(std::holds_alternative<CardChecklistStore::Failed>(empty));
        QCOMPARE(store.lastError(), QStringLiteral("That text is empty or too long."));
    }

    void theHundredAndFirstTemplateIsRefused()
    {
        SignedInBackend backend("templates-limit");
        // Fills the user's allowance directly, so the store has seen none of the hundred templates
        // when it tries to save one more.
        BackendFixture::sql("INSERT INTO public.planner_checklist_templates (user_id, name, items) "
                            "SELECT $1, 'Template ' || n, '[{\"title\": \"x\"}]' FROM generate_series(1, 100) n",
                            {backend.user.id.toUtf8()});
        CardChecklistStore store(backend.online, backend.user.id, CardStoresBackend::newCard(backend), std::nullopt);
        const auto result = await(store.saveTemplate("One too many", lines({"One"})));
        QVERIFY(std::holds_alternative<CardChecklistStore::Failed>(result));
        QCOMPARE(store.lastError(),
                 QStringLiteral("You can keep up to 100 checklist templates. Delete one you no longer use first."));
        // Reading again shows that the refused template was not stored: still 100, not 101.
        await(store.loadTemplates());
        QCOMPARE(store.templates().size(), 100);
    }

    void changingTemplates()
    {
        SignedInBackend backend("templates-change");
        const QString card = CardStoresBackend::newCard(backend);
        CardChecklistStore store(backend.online, backend.user.id, card, std::nullopt);
        // Fields beyond the title, which must survive saving. They cover a whole number, a
        // fraction and a whole number nested in an array.
        JSONValue::Object extra{{"minutes", JSONValue::fromNumber(5.0)},
                                {"share", JSONValue::fromNumber(0.1)},
                                {"tags", JSONValue::fromArray({JSONValue::fromNumber(3.0)})}};
        const ChecklistTemplate stored = saved(await(store.saveTemplate(
            "B-roll", {ChecklistTemplateItem("Drone shot", extra), ChecklistTemplateItem("Old", {})})));
        // Whole numbers travel as integers, all the way down.
        const QString column
            = BackendFixture::sql("SELECT items::text FROM public.planner_checklist_templates WHERE id = $1",
                                  {stored.id.toUtf8()})
                  .first()
                  .first();
        // Reads the stored text, since parsed values would compare 5 and 5.0 as equal. The pattern
        // wants a comma or brace right after the 5, so "5.0" fails, and "[3]" likewise rules out
        // "[3.0]".
        QVERIFY2(column.contains(QRegularExpression("\"minutes\": 5[,}]")) && column.contains("\"share\": 0.1")
                     && column.contains("[3]"),
                 qPrintable(column));

        // The first line matches the template's "Drone shot" apart from letter case; the second is
        // new, and nothing on the card matches "Old".
        QVERIFY(await(store.add("DRONE SHOT\nNew line")));
        const std::optional<ChecklistTemplate> replaced = await(store.replaceTemplateItems(stored));
        QVERIFY(replaced);
        // The card's lines become the items: "DRONE SHOT" takes the card's spelling and "Old" is
        // gone. The expected first item borrows its extra fields from the result, so this compares
        // titles only for it; the next check shows that the fields were carried over.
        QCOMPARE(replaced->items,
                 QList<ChecklistTemplateItem>({ChecklistTemplateItem("DRONE SHOT", replaced->items.first().extra),
                                               ChecklistTemplateItem("New line", {})}));
        QCOMPARE(replaced->items.first().extra.value("minutes"), JSONValue::fromNumber(5));

        QCOMPARE(await(store.updateTemplate(stored, "   ", std::nullopt)), std::nullopt);
        QCOMPARE(store.lastError(), QStringLiteral("That text is empty or too long."));
        // std::nullopt leaves a part as it is, while an empty list asks for a template without
        // items and is refused.
        QCOMPARE(await(store.updateTemplate(stored, std::nullopt, QList<ChecklistTemplateItem>())), std::nullopt);
        QCOMPARE(store.lastError(), QStringLiteral("A template needs at least one item."));
        const auto renamed = await(store.updateTemplate(stored, QString(100, u'n'), std::nullopt));
        // A name that is too long is cut rather than refused: 100 characters become 80.
        QCOMPARE(renamed->name, QString(80, u'n'));

        // A template the user may not change.
        SignedInBackend stranger("templates-change-other");
        CardChecklistStore theirs(stranger.online, stranger.user.id, CardStoresBackend::newCard(stranger),
                                  std::nullopt);
        const QString refused = QStringLiteral("You need edit access to Planner in this workspace to do that.");
        QCOMPARE(await(theirs.updateTemplate(stored, "Mine now", std::nullopt)), std::nullopt);
        QCOMPARE(theirs.lastError(), refused);
        // Cleared so that the check after the delete can't pass on the message left by the update.
        theirs.setLastError(std::nullopt);
        QVERIFY(!await(theirs.deleteTemplate(stored)));
        QCOMPARE(theirs.lastError(), refused);

        await(store.loadTemplates());
        QVERIFY(await(store.deleteTemplate(stored)));
        QVERIFY(store.templates().isEmpty());
    }

    void workspaceTemplatesAreListedForTheWholeWorkspace()
    {
        SignedInBackend owner("templates-org-owner");
        SignedInBackend editor("templates-org-editor");
        const QString workspace = CardStoresBackend::newWorkspace(owner, editor, "editor");
        CardChecklistStore ownerStore(owner.online, owner.user.id, CardStoresBackend::newCard(owner, workspace),
                                      workspace);
        saved(await(ownerStore.saveTemplate("Team list", lines({"One"}))));
        saved(await(ownerStore.saveTemplate("another", lines({"Two"}))));
        // The same owner but no workspace, so "Private" must not appear in the editor's list
        // below.
        CardChecklistStore personal(owner.online, owner.user.id, CardStoresBackend::newCard(owner), std::nullopt);
        saved(await(personal.saveTemplate("Private", lines({"Three"}))));

        // The owner makes the card and the editor opens it. Both templates listed here were saved
        // by the owner, so they are found by workspace and not by user.
        CardChecklistStore editorStore(editor.online, editor.user.id, CardStoresBackend::newCard(owner, workspace),
                                       workspace);
        await(editorStore.loadTemplates());
        QCOMPARE(names(editorStore.templates()), QStringList({"Team list", "another"}));
        QVERIFY(editorStore.templatesLoaded());
    }
};

// Starts a QCoreApplication without a GUI, which gives the awaited calls their event loop. The
// .moc include has to come after the class, because a Q_OBJECT class defined in a .cpp file needs
// its generated code compiled in here.
QTEST_GUILESS_MAIN(TestChecklistTemplates)
#include "tst_checklisttemplates.moc"
