#include "FlakyLink.h"
#include "SignedInBackend.h"

#include "OlvarData/CardSections/CardSectionsStore.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

QString profileColumn(const SignedInBackend &backend, const char *column)
{
    return BackendFixture::sql(QByteArray("SELECT coalesce(array_to_json(") + column
                                   + ")::text, 'null') FROM public.profiles WHERE id = $1",
                               {backend.user.id.toUtf8()})
        .first()
        .first();
}

QStringList keys(const QList<CardSection> &sections)
{
    QStringList result;
    for (CardSection section : sections)
        result.append(id(section));
    return result;
}

} // namespace

class TestCardSectionsStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
    }

    // An edit goes to the profile row and the local copy; a new store starts from the copy and a
    // load gives the row back as it is.
    void layoutRoundTrip()
    {
        SignedInBackend backend("sections-roundtrip");
        BackendFixture::sql("UPDATE public.profiles SET planner_hidden_card_sections = NULL, "
                            "planner_card_section_order = NULL WHERE id = $1",
                            {backend.user.id.toUtf8()});
        {
            CardSectionsStore store(backend.online, backend.user.id);
            QVERIFY(!store.isAvailable());
            await(store.setHidden(CardSection::Tags, true)); // nothing known yet: no edit
            QVERIFY(store.hiddenKeys().isEmpty());

            await(store.load());
            QVERIFY(store.isAvailable());
            QVERIFY(store.canMove());
            QVERIFY(store.hiddenKeys().isEmpty());
            QCOMPARE(store.orderedSections(), allCases<CardSection>());

            await(store.setHidden(CardSection::VoiceNotes, true));
            await(store.setHidden(CardSection::Caption, true));
            QCOMPARE(store.hiddenKeys(), QStringList({"caption", "voice_notes"}));
            QCOMPARE(profileColumn(backend, "planner_hidden_card_sections"), R"(["caption","voice_notes"])");

            QList<CardSection> order = allCases<CardSection>();
            order.move(order.indexOf(CardSection::Script), 0);
            await(store.setOrder(order));
            QCOMPARE(store.orderedSections(), order);
            QCOMPARE(store.generation(), 3);
            QVERIFY(!store.lastError());
            QVERIFY(profileColumn(backend, "planner_card_section_order").startsWith(R"(["script","due_date")"));

            // Back to the default order stores the empty list.
            await(store.setOrder(allCases<CardSection>()));
            QCOMPARE(profileColumn(backend, "planner_card_section_order"), "[]");
            await(store.setOrder(order));
        }
        CardSectionsStore reopened(backend.online, backend.user.id);
        QVERIFY(reopened.isAvailable());
        QVERIFY(reopened.canMove());
        QCOMPARE(reopened.hiddenKeys(), QStringList({"caption", "voice_notes"}));
        QCOMPARE(reopened.orderedSections().first(), CardSection::Script);

        // Another device changed the row: a load takes it whole.
        BackendFixture::sql(
            "UPDATE public.profiles SET planner_hidden_card_sections = ARRAY['tags'], "
            "planner_card_section_order = ARRAY['references', 'due_date', 'future_section'] WHERE id = $1",
            {backend.user.id.toUtf8()});
        await(reopened.load());
        QCOMPARE(reopened.hiddenKeys(), QStringList({"tags"}));
        QCOMPARE(reopened.orderedSections().first(), CardSection::References);
        QVERIFY(reopened.isHidden(CardSection::Tags));

        // Keys this version does not know keep their place through an edit.
        QList<CardSection> order = reopened.orderedSections();
        order.move(order.indexOf(CardSection::Hashtags), 0);
        await(reopened.setOrder(order));
        QCOMPARE(reopened.orderKeys().mid(0, 4), QStringList({"hashtags", "references", "due_date", "future_section"}));

        await(reopened.resetToDefault());
        QCOMPARE(profileColumn(backend, "planner_hidden_card_sections"), "[]");
        QCOMPARE(profileColumn(backend, "planner_card_section_order"), "[]");
        QCOMPARE(keys(reopened.orderedSections()), keys(allCases<CardSection>()));
    }

    // An edit made while a load is on its way wins over the load's answer.
    void anEditDuringALoadWins()
    {
        SignedInBackend backend("sections-generation");
        CardSectionsStore store(backend.online, backend.user.id);
        await(store.load());
        BackendFixture::sql("UPDATE public.profiles SET planner_hidden_card_sections = ARRAY['priority'] WHERE id = $1",
                            {backend.user.id.toUtf8()});
        QCoro::Task<void> loading = store.load();
        await(store.setHidden(CardSection::Checklist, true));
        await(std::move(loading));
        // The load's answer (with "priority") came after the edit began and is dropped.
        QCOMPARE(store.hiddenKeys(), QStringList({"checklist"}));
        QCOMPARE(profileColumn(backend, "planner_hidden_card_sections"), R"(["checklist"])");
    }

    // Each change sends the whole list: a later one waits for the earlier one's answer, so the
    // server keeps the list the user chose last even when the first is held up on the way.
    void theLastListChosenStaysStored()
    {
        SignedInBackend backend("sections-order");
        BackendFixture::sql("UPDATE public.profiles SET planner_hidden_card_sections = '{}' WHERE id = $1",
                            {backend.user.id.toUtf8()});
        FlakyLink link(quint16(QUrl(BackendFixture::info().url).port()));
        CardSectionsStore store(backend.through(link.url()), backend.user.id);
        await(store.load());

        link.holdNextRequest(700);
        QCoro::Task<WriteOutcome> first = store.setHidden(CardSection::Tags, true);
        QTest::qWait(100);
        QVERIFY(await(store.setHidden(CardSection::Checklist, true)).isDone());
        QVERIFY(await(std::move(first)).isDone());
        QCOMPARE(store.hiddenKeys(), QStringList({"checklist", "tags"}));
        QCOMPARE(profileColumn(backend, "planner_hidden_card_sections"), R"(["checklist","tags"])");
    }

    // A save that cannot reach the backend takes the edit back and says so.
    void aFailedSaveTakesTheEditBack()
    {
        SignedInBackend backend("sections-offline");
        {
            CardSectionsStore online(backend.online, backend.user.id);
            await(online.load());
        }
        CardSectionsStore store(backend.offline(), backend.user.id);
        QVERIFY(store.isAvailable());
        QSignalSpy hidden(&store, &CardSectionsStore::hiddenKeysChanged);
        QCOMPARE(await(store.setHidden(CardSection::Sponsorship, true)).refusal(),
                 QStringLiteral("Couldn’t save that. Check your connection and try again."));
        QCOMPARE(hidden.count(), 2); // shown hidden at once, then back
        QVERIFY(!store.isHidden(CardSection::Sponsorship));
        QCOMPARE(store.lastError(), QStringLiteral("Couldn’t save that. Check your connection and try again."));
        await(store.load()); // a failed load keeps the state and says nothing more
        QVERIFY(store.isAvailable());
    }
};

QTEST_GUILESS_MAIN(TestCardSectionsStore)
#include "tst_cardsectionsstore.moc"
