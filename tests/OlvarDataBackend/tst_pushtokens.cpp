/*
 * Runs push-token and local-reminder calls against a test backend and checks the stored rows with
 * direct SQL. Each backend test signs in its own accounts and makes a fresh token, so the queries,
 * which filter on that token, see that test's rows alone. Repository calls act as the signed-in
 * user, while the SQL helper reads the tables directly and so shows what was kept even after a
 * call that changed nothing. The last test needs no backend and works on a settings file in a
 * temporary directory.
 */
#include "SignedInBackend.h"

#include "OlvarData/PushTokens/InstallToken.h"
#include "OlvarData/PushTokens/PushTokensRepository.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A null device name comes back as "-", which keeps it apart from an empty one. Sorting by app
// gives the comparisons a fixed order, with "companion" ahead of "planner".
QList<QStringList> tokenRows(const QString &token)
{
    return BackendFixture::sql("SELECT user_id::text, platform, app, coalesce(device_name, '-'), todo_reminders "
                               "FROM public.push_tokens WHERE token = $1 ORDER BY app",
                               {token.toUtf8()});
}

QString uniqueToken()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

class TestPushTokens : public QObject
{
    Q_OBJECT

private slots:
    void aTokenStaysWithTheAccountThatRegisteredIt()
    {
        SignedInBackend first("push-first");
        SignedInBackend second("push-second");
        const QString token = uniqueToken();
        await(PushTokensRepository(first.online->client())
                  .registerToken(first.user.id, token, QStringLiteral("Studio PC"), "planner", "macos"));
        QCOMPARE(tokenRows(token), (QList<QStringList>{{first.user.id, "macos", "planner", "Studio PC", "local"}}));

        // Registering the same token and app again updates the existing row, and a missing device
        // name clears the stored "Studio PC" instead of leaving it.
        await(PushTokensRepository(first.online->client())
                  .registerToken(first.user.id, token, std::nullopt, "planner", "macos"));
        QCOMPARE(tokenRows(token).first().value(3), QStringLiteral("-"));

        // Another application registers a phone by writing its row directly.
        await(PushTokensRepository(first.online->client())
                  .registerToken(first.user.id, token, std::nullopt, "companion", "ios"));
        // The key includes the app, so one token holds two rows here. Only the planner row carries
        // "local" reminders; the companion row has an empty value.
        const QList<QStringList> kept{{first.user.id, "ios", "companion", "-", ""},
                                      {first.user.id, "macos", "planner", "-", "local"}};
        QCOMPARE(tokenRows(token), kept);

        // Neither the procedure nor a direct write hands a row to another account.
        await(PushTokensRepository(second.online->client())
                  .registerToken(second.user.id, token, QStringLiteral("Other"), "planner", "ios"));
        await(PushTokensRepository(second.online->client())
                  .registerToken(second.user.id, token, QStringLiteral("Other"), "companion", "ios"));
        QCOMPARE(tokenRows(token), kept);

        // A delete by the wrong account changes nothing. The owner's delete then removes the
        // planner row alone, leaving the companion row at index 0.
        await(PushTokensRepository(second.online->client()).deleteToken(token, "planner"));
        QCOMPARE(tokenRows(token), kept);
        await(PushTokensRepository(first.online->client()).deleteToken(token, "planner"));
        QCOMPARE(tokenRows(token), kept.mid(0, 1));
        await(PushTokensRepository(first.offline()->client()).deleteToken(token, "planner")); // never throws
    }

    void acknowledgesAtMostFiveHundredReminders()
    {
        SignedInBackend b("push-ack");
        SignedInBackend stranger("push-stranger");
        const QString token = uniqueToken();
        const PushTokensRepository repo(b.online->client());
        await(repo.registerToken(b.user.id, token, std::nullopt, "planner", "linux"));
        const QList<QStringList> ids = BackendFixture::sql(
            "INSERT INTO public.planner_todos (user_id, title, reminder_at) "
            "SELECT $1, 'task ' || n, now() + n * interval '1 hour' FROM generate_series(1, 501) n "
            "RETURNING id::text",
            {b.user.id.toUtf8()});
        QList<PushTokensRepository::LocalReminder> reminders;
        for (const QStringList &row : ids)
            reminders.append({row.first(), QDateTime::currentDateTimeUtc().addDays(1)});

        QVERIFY(await(repo.ackLocalReminders(token, reminders)));
        // The second count looks for the last id in the list. "500" and "0" together show that the
        // surplus entry dropped is the final one.
        const auto recorded = BackendFixture::sql(
            "SELECT count(*), count(*) FILTER (WHERE todo_id = $2::uuid) FROM public.planner_local_reminders r "
            "JOIN public.push_tokens p ON p.id = r.push_token_id WHERE p.token = $1",
            {token.toUtf8(), ids.last().first().toUtf8()});
        QCOMPARE(recorded.first(), (QStringList{"500", "0"}));

        // An empty list still succeeds, and it clears the 500 rows recorded before: each
        // acknowledgement replaces the previous set.
        QVERIFY(await(repo.ackLocalReminders(token, {})));
        QCOMPARE(BackendFixture::sql("SELECT count(*) FROM public.planner_local_reminders r JOIN public.push_tokens p "
                                     "ON p.id = r.push_token_id WHERE p.token = $1",
                                     {token.toUtf8()})
                     .first()
                     .first(),
                 QStringLiteral("0"));
        // A token the caller never registered answers null.
        QVERIFY(!await(PushTokensRepository(stranger.online->client()).ackLocalReminders(token, reminders.mid(0, 1))));
        QVERIFY(!await(PushTokensRepository(b.offline()->client()).ackLocalReminders(token, reminders.mid(0, 1))));
    }

    void theInstallTokenIsMadeOnce()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("planner.ini"), QSettings::IniFormat);
        const QString token = InstallToken::current(settings);
        QCOMPARE(token.size(), 64);
        QCOMPARE(InstallToken::current(settings), token);
        // A second settings object on the same path must give the same token, not make another.
        QSettings again(dir.filePath("planner.ini"), QSettings::IniFormat);
        QCOMPARE(InstallToken::current(again), token);
    }
};

QTEST_GUILESS_MAIN(TestPushTokens)
#include "tst_pushtokens.moc"
