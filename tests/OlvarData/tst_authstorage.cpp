#include "OlvarCore/AppGroup/SecretBackend.h"
#include "OlvarData/AuthStorage/FileAuthStorage.h"
#include "OlvarData/AuthStorage/KeychainAuthStorage.h"

#include "tests/Support/AwaitTask.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
// A desktop keychain that answers through the event loop, can be told to refuse, as a locked one
// does, and can be slow to answer the next calls, each after its own delay.
class Keychain final : public SecretBackend
{
public:
    QHash<QString, QByteArray> items;
    bool refusing = false;
    // The delay of each next call, in the order the calls were made; then no delay.
    QList<std::chrono::milliseconds> delays;

    QCoro::Task<ReadResult> read(QString key) override
    {
        const bool refused = refusing;
        co_await answerLater();
        if (refused) {
            const ReadResult result{Status::Unavailable, {}};
            co_return result;
        }
        if (!items.contains(key)) {
            const ReadResult result{Status::NotFound, {}};
            co_return result;
        }
        const ReadResult result{Status::Ok, items.value(key)};
        co_return result;
    }
    QCoro::Task<Status> write(QString key, QByteArray data) override
    {
        // Whether the keychain takes the call is decided when it is made, as a locked keychain
        // refuses what it is asked while locked, however late it says so.
        const bool refused = refusing;
        co_await answerLater();
        if (refused)
            co_return Status::Unavailable;
        items.insert(key, data);
        co_return Status::Ok;
    }
    QCoro::Task<Status> remove(QString key) override
    {
        const bool refused = refusing;
        co_await answerLater();
        if (refused)
            co_return Status::Unavailable;
        const Status status = items.remove(key) ? Status::Ok : Status::NotFound;
        co_return status;
    }

private:
    QCoro::Task<void> answerLater()
    {
        const std::chrono::milliseconds delay = delays.isEmpty() ? std::chrono::milliseconds(0) : delays.takeFirst();
        co_await QCoro::sleepFor(delay);
    }
};

// Another storage's view of the same keychain, as after a restart of the application.
class KeychainView final : public SecretBackend
{
public:
    explicit KeychainView(Keychain &keychain)
        : m_keychain(keychain)
    { }
    QCoro::Task<ReadResult> read(QString key) override { return m_keychain.read(key); }
    QCoro::Task<Status> write(QString key, QByteArray data) override { return m_keychain.write(key, data); }
    QCoro::Task<Status> remove(QString key) override { return m_keychain.remove(key); }

private:
    Keychain &m_keychain;
};

constexpr QFile::Permissions ownerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions ownerOnlyFolder = ownerOnlyFile | QFile::ExeOwner;

QFile::Permissions modeOf(const QString &path)
{
    return QFileInfo(path).permissions()
        & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
           | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}
} // namespace

class TestAuthStorage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    int m_folders = 0;

    QString freshFolder() { return m_root.filePath(QStringLiteral("OlvarAuth-%1").arg(++m_folders)); }

private slots:
    void fileStorageKeepsEachKeyInAPrivateFile()
    {
        FileAuthStorage files(freshFolder());
        QCOMPARE(files.retrieve("never-stored"), std::nullopt);
        files.remove("never-stored"); // quiet

        files.store("sb/auth token", "tokens");
        const QString path = files.directory() + "/sb%2Fauth%20token";
        QCOMPARE(files.filePath("sb/auth token"), path);
        QCOMPARE(files.retrieve("sb/auth token"), std::optional<QByteArray>("tokens"));
        QCOMPARE(modeOf(files.directory()), ownerOnlyFolder);
        QCOMPARE(modeOf(path), ownerOnlyFile);

        files.store("sb/auth token", "newer");
        QCOMPARE(files.retrieve("sb/auth token"), std::optional<QByteArray>("newer"));
        files.remove("sb/auth token");
        QVERIFY(!QFile::exists(path));
    }

    void fileNamesKeepOnlyLettersMarksAndDigits_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "abc123"
                               << "abc123";
        QTest::newRow("dots cannot climb") << "../x"
                                           << "%2E%2E%2Fx";
        QTest::newRow("dash and underscore") << "a-b_c"
                                             << "a%2Db%5Fc";
        QTest::newRow("letters of any script") << "ключ"
                                               << "ключ";
        QTest::newRow("emoji as UTF-8 bytes") << "a😀"
                                              << "a%F0%9F%98%80";
    }
    void fileNamesKeepOnlyLettersMarksAndDigits()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QCOMPARE(FileAuthStorage::fileName(key), name);
    }

    void aRefusingKeychainFallsBackToTheFile()
    {
        auto *keychain = new Keychain;
        keychain->refusing = true;
        KeychainAuthStorage storage("com.olvar.planner.auth", std::unique_ptr<SecretBackend>(keychain), freshFolder());
        storage.store("k/1", "session");
        await(storage.flush());
        QVERIFY(QFile::exists(storage.fileFallback().filePath("k/1")));
        QCOMPARE(storage.retrieve("k/1"), std::optional<QByteArray>("session"));

        // The keychain works again: the next store lands there and the file goes.
        keychain->refusing = false;
        storage.store("k/1", "renewed");
        await(storage.flush());
        QVERIFY(!QFile::exists(storage.fileFallback().filePath("k/1")));
        QCOMPARE(keychain->items.value("k/1"), QByteArray("renewed"));
        QCOMPARE(storage.retrieve("k/1"), std::optional<QByteArray>("renewed"));

        storage.remove("k/1");
        QCOMPARE(storage.retrieve("k/1"), std::nullopt);
    }

    void anOlderKeychainItemNeverWinsOverANewerFile()
    {
        auto *keychain = new Keychain;
        const QString folder = freshFolder();
        const auto storageOver = [&] {
            return std::make_unique<KeychainAuthStorage>("com.olvar.planner.auth",
                                                         std::make_unique<KeychainView>(*keychain), folder);
        };
        KeychainAuthStorage storage("com.olvar.planner.auth", std::unique_ptr<SecretBackend>(keychain), folder);
        storage.store("session", "old tokens");
        await(storage.flush());

        // Locked while the session is refreshed, then unlocked again.
        keychain->refusing = true;
        storage.store("session", "new tokens");
        await(storage.flush());
        keychain->refusing = false;
        QCOMPARE(storage.retrieve("session"), std::optional<QByteArray>("new tokens"));
        auto restarted = storageOver();
        await(restarted->load({"session"}));
        QCOMPARE(restarted->retrieve("session"), std::optional<QByteArray>("new tokens"));

        // Signed out while locked: the old item must not sign the user back in.
        keychain->refusing = true;
        storage.remove("session");
        await(storage.flush());
        keychain->refusing = false;
        QCOMPARE(keychain->items.value("session"), QByteArray("old tokens"));
        QCOMPARE(storage.retrieve("session"), std::nullopt);
        QCOMPARE(storage.item("session"), std::nullopt);
        restarted = storageOver();
        await(restarted->load({"session"}));
        QCOMPARE(restarted->item("session"), std::nullopt);
    }

    // A locked keychain that is slow to say so, then an unlocked one that answers at once: the
    // refused older change must not land in the file after the newer one and shadow it.
    void changesLandInTheOrderTheyWereMade()
    {
        auto *keychain = new Keychain;
        const QString folder = freshFolder();
        KeychainAuthStorage storage("com.olvar.planner.auth", std::unique_ptr<SecretBackend>(keychain), folder);
        keychain->refusing = true;
        keychain->delays = {std::chrono::milliseconds(200), std::chrono::milliseconds(0)};
        storage.store("session", "older");
        keychain->refusing = false;
        storage.store("session", "newer");
        await(storage.flush());

        QCOMPARE(keychain->items.value("session"), QByteArray("newer"));
        QVERIFY(!QFile::exists(storage.fileFallback().filePath("session")));
        KeychainAuthStorage restarted("com.olvar.planner.auth", std::make_unique<KeychainView>(*keychain), folder);
        await(restarted.load({"session"}));
        QCOMPARE(restarted.item("session"), std::optional<QString>("newer"));
    }

    // Storage calls come back at once: nothing queued on the event loop (a timer, a reply, the
    // client's follow-up work) runs inside them while the keychain takes its time.
    void noEventRunsInsideAStorageCall()
    {
        auto *keychain = new Keychain;
        keychain->delays = {std::chrono::milliseconds(100), std::chrono::milliseconds(100)};
        KeychainAuthStorage storage("com.olvar.planner.auth", std::unique_ptr<SecretBackend>(keychain), freshFolder());
        bool timerRan = false;
        QTimer::singleShot(0, [&timerRan] { timerRan = true; });
        storage.setItem("session", "tokens");
        storage.removeItem("verifier");
        QCOMPARE(storage.item("session"), std::optional<QString>("tokens"));
        QVERIFY(!timerRan);
        await(storage.flush());
        QVERIFY(timerRan);
        QCOMPARE(keychain->items.value("session"), QByteArray("tokens"));
    }

    // What the keychain holds is read by an awaited load; a change made while it reads wins.
    void loadReadsTheKeychainAndYieldsToLaterChanges()
    {
        auto *keychain = new Keychain;
        keychain->items.insert("session", "stored");
        keychain->items.insert("verifier", "v1");
        keychain->delays = {std::chrono::milliseconds(50), std::chrono::milliseconds(50)};
        KeychainAuthStorage storage("com.olvar.planner.auth", std::unique_ptr<SecretBackend>(keychain), freshFolder());
        QCOMPARE(storage.item("session"), std::nullopt);
        QCoro::Task<void> loading = storage.load({"session", "verifier", "missing"});
        storage.setItem("verifier", "v2");
        await(std::move(loading));
        QCOMPARE(storage.item("session"), std::optional<QString>("stored"));
        QCOMPARE(storage.item("verifier"), std::optional<QString>("v2"));
        QCOMPARE(storage.item("missing"), std::nullopt);
        await(storage.flush());
        QCOMPARE(keychain->items.value("verifier"), QByteArray("v2"));
    }
};

QTEST_GUILESS_MAIN(TestAuthStorage)
#include "tst_authstorage.moc"
