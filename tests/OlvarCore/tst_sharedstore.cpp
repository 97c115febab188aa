/*
 * Exercises what the programs of one app group share on disk: the sign-in record, kept in a
 * keychain or in an owner-only fallback file, and the tags, kept in a common settings file. The
 * start-up code takes the session bus away and init gives each test a new group folder through the
 * environment, so the sign-in record lands in a file whose bytes, mode and inode can be looked at.
 * writeAsPeer plays another program of the group. The vault tests use FakeKeychain instead, to
 * switch between a keychain that works and one that does not.
 */
#include "OlvarCore/AppGroup/KeychainOutcome.h"
#include "OlvarCore/AppGroup/PrivateFile.h"
#include "OlvarCore/AppGroup/SecretVault.h"
#include "OlvarCore/AppGroup/SharedAppGroup.h"
#include "OlvarCore/AppGroup/SharedDefaults.h"
#include "OlvarCore/AppGroup/SharedStore.h"
#include "OlvarCore/AppGroup/SystemKeychain.h"
#include "tests/Support/AwaitTask.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <limits>

#include <sys/stat.h>

namespace {
constexpr QFile::Permissions ownerFile = QFile::ReadOwner | QFile::WriteOwner;
// A folder also needs the execute bit, or its owner could not open the files inside.
constexpr QFile::Permissions ownerFolder = ownerFile | QFile::ExeOwner;
// Serves twice: as the mask in modeOf and as the wide open mode a test gives a folder before it is
// narrowed.
constexpr QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
    | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
    | QFile::WriteOther | QFile::ExeOther;

QFile::Permissions modeOf(const QString &path)
{
    // Qt reports the rights of the current user in the User bits, next to those of the owner. They
    // are masked out, so a 0600 file compares equal to ownerFile, while group and other bits
    // remain visible.
    return QFile::permissions(path) & everyone & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

// noTokenOutsideTheOwnerOnlyFile searches the disk for these two default tokens, so both places
// must change together. The expiry has a fraction that a double holds exactly, so a round trip can
// be compared for equality.
SharedAuth sampleAuth(const QString &accessToken = "access-token-7f3a", const QString &refresh = "refresh-token-91c2")
{
    return SharedAuth("http://127.0.0.1:54321", "anon-key", accessToken, refresh, 1767225600.25,
                      "0b6c1c8e-0000-4000-8000-000000000001");
}

// As another program of the group would: replace a file whole, behind this process's back.
void writeAsPeer(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes a temporary file and renames it over the path on commit, so a reader finds
    // the old content or the new, never half of it. The checks only leave this helper: after a
    // failure the calling test runs on, though it is marked as failed.
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    QVERIFY(file.commit());
}

// A keychain whose availability the test switches.
class FakeKeychain final : public SecretBackend
{
public:
    Status mode = Status::Ok; // what the next calls answer when they do not succeed
    QHash<QString, QByteArray> items;

    // The key is taken by value because a coroutine can outlive the caller's argument; a reference
    // could dangle after a suspension.
    QCoro::Task<ReadResult> read(QString key) override
    {
        if (mode != Status::Ok) {
            const ReadResult result{mode, {}};
            co_return result;
        }
        // NotFound is an answer from a working keychain, distinct from the failures that mode
        // stands for.
        if (!items.contains(key)) {
            const ReadResult result{Status::NotFound, {}};
            co_return result;
        }
        const ReadResult result{Status::Ok, items.value(key)};
        co_return result;
    }
    QCoro::Task<Status> write(QString key, QByteArray data) override
    {
        // A failing write leaves the earlier item in place. The vault test depends on this to get
        // a keychain that holds an older value than the file.
        if (mode != Status::Ok)
            co_return mode;
        items.insert(key, data);
        co_return Status::Ok;
    }
    QCoro::Task<Status> remove(QString key) override
    {
        if (mode != Status::Ok)
            co_return mode;
        // QHash::remove tells whether the key was there, so removing an absent item answers
        // NotFound and not Ok.
        const Status status = items.remove(key) ? Status::Ok : Status::NotFound;
        co_return status;
    }
};
} // namespace

class TestSharedStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Set anew by init before each test. The folder does not exist at that point.
    QString m_groupDir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Keep every location a library might write to inside the temporary folder, and make sure
        // no real keychain of the developer's session is touched.
        qputenv("XDG_DATA_HOME", m_root.filePath("data").toLocal8Bit());
        // Settings files go below this folder, which settingsFilesAreTheOwnersAlone checks before
        // it removes one.
        qputenv("XDG_CONFIG_HOME", m_root.filePath("config").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_root.filePath("cache").toLocal8Bit());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Without an address, D-Bus libraries may still look for a bus socket in the runtime
        // folder, so this variable has to go as well.
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void init()
    {
        // The counter lives across tests, so no test finds the files of an earlier one. Neither
        // level of "group-1/nested" is created here, which leaves that to the code under test.
        static int run = 0;
        m_groupDir = m_root.filePath(QStringLiteral("group-%1/nested").arg(++run));
        qputenv("OLVAR_GROUP_DIR", m_groupDir.toLocal8Bit());
    }

    void groupFolderFollowsTheEnvironment()
    {
        QCOMPARE(SharedAppGroup::directory(), m_groupDir);
        // Needs no restoring, as init sets the variable again before the next test.
        qunsetenv("OLVAR_GROUP_DIR");
        QCOMPARE(SharedAppGroup::directory(), m_root.filePath("data/group.com.olvar.planner"));
    }

    void authRoundTripWithoutKeychain()
    {
        QCOMPARE(await(SharedStore::loadAuth()), std::nullopt);
        await(SharedStore::saveAuth(sampleAuth()));
        QCOMPARE(await(SharedStore::loadAuth()), sampleAuth());

        const QString file = SharedStore::authFallbackDirectory() + "/olvar.sharedAuth";
        QCOMPARE(modeOf(SharedStore::authFallbackDirectory()), ownerFolder);
        QCOMPARE(modeOf(file), ownerFile);
        // The group folder itself must be closed to others too, not only the private folder within
        // it.
        QCOMPARE(modeOf(m_groupDir), ownerFolder);
        const QJsonObject stored = QJsonDocument::fromJson(PrivateFileBytes(file)).object();
        // Exactly the six fields of the record, so an additional key in the file would be noticed.
        QCOMPARE(stored.size(), 6);
        QVERIFY(stored.value("expiresAt").isDouble());

        await(SharedStore::saveAuth(sampleAuth("newer-access", "newer-refresh")));
        QCOMPARE(await(SharedStore::loadAuth())->accessToken, QStringLiteral("newer-access"));
        // A record JSON cannot carry is not written, and the previous one stays.
        SharedAuth unwritable = sampleAuth("unwritable");
        // JSON has no way to write NaN, which makes this record impossible to encode.
        unwritable.expiresAt = std::numeric_limits<double>::quiet_NaN();
        await(SharedStore::saveAuth(unwritable));
        QCOMPARE(await(SharedStore::loadAuth())->accessToken, QStringLiteral("newer-access"));
        await(SharedStore::clearAuth());
        QCOMPARE(await(SharedStore::loadAuth()), std::nullopt);
        // Holds whether clearing deletes the file or empties it, since a missing file reads as no
        // bytes.
        QVERIFY(!PrivateFileBytes(file).contains("newer-access"));
    }

    void unreadableAuthLoadsAsNothing_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("no refresh token")
            << QByteArray(R"({"supabaseURL":"u","anonKey":"k","accessToken":"a","expiresAt":1,"userID":"i"})");
        QTest::newRow("expiry as text") << QByteArray(R"({"supabaseURL":"u","anonKey":"k","accessToken":"a",)"
                                                      R"("refreshToken":"r","expiresAt":"1","userID":"i"})");
        QTest::newRow("not JSON") << QByteArray("{\"supabaseURL\":");
        // Valid JSON, but not an object, so it cannot be a sign-in record.
        QTest::newRow("an array") << QByteArray("[]");
    }
    void unreadableAuthLoadsAsNothing()
    {
        QFETCH(QByteArray, stored);
        // Saving first creates the fallback folder; QSaveFile makes no folders, so the write as a
        // peer would fail without it.
        await(SharedStore::saveAuth(sampleAuth()));
        const QString file = SharedStore::authFallbackDirectory() + "/olvar.sharedAuth";
        writeAsPeer(file, stored);
        QCOMPARE(await(SharedStore::loadAuth()), std::nullopt);
        QCOMPARE(PrivateFileBytes(file), stored); // a load neither repairs nor removes
    }

    void tagsRoundTrip()
    {
        QCOMPARE(SharedStore::loadTags(), QList<SharedTag>());
        const QList<SharedTag> tags{{"t1", "Travel", "blue"}, {"t2", "Ünïcode / tags", "red"}};
        SharedStore::saveTags(tags);
        QCOMPARE(SharedStore::loadTags(), tags);

        // Saving no tags stores an empty array under the key and does not remove the key, as the
        // check on "[]" shows.
        SharedStore::saveTags({});
        const auto suite = SharedDefaults::open(SharedAppGroup::suite());
        QVERIFY(suite);
        QCOMPARE(suite->data("olvar.sharedTags"), std::optional<QByteArray>("[]"));
        QCOMPARE(SharedStore::loadTags(), QList<SharedTag>());
        QCOMPARE(modeOf(suite->filePath()), ownerFile);
    }

    void freshReadSeesAnotherWriter()
    {
        SharedStore::saveTags({{"t1", "Old", "blue"}});
        const auto suite = SharedDefaults::open(SharedAppGroup::suite());
        QVERIFY(suite);
        const QByteArray tags = R"([{"id":"t9","name":"From the widget","color":"green"}])";
        // The suite file is a JSON object whose data values are base64 text, so the peer has to
        // encode the tag array before embedding it.
        writeAsPeer(suite->filePath(), R"({"olvar.sharedTags":")" + tags.toBase64() + R"("})");
        // Only a read from the disk can find t9: this process last saved t1, and a remembered
        // value would still return that.
        QCOMPARE(SharedStore::loadTags(), (QList<SharedTag>{{"t9", "From the widget", "green"}}));

        await(SharedStore::saveAuth(sampleAuth()));
        QByteArray peerAuth = Json::encode(sampleAuth("peer-access"));
        writeAsPeer(SharedStore::authFallbackDirectory() + "/olvar.sharedAuth", peerAuth);
        QCOMPARE(await(SharedStore::loadAuth())->accessToken, QStringLiteral("peer-access"));
    }

    // A start saves the tags and the session it has just read back; the same record again leaves
    // the file as it is (no new file, no flush to the disk), while a changed one replaces it.
    void anUnchangedRecordIsNotRewritten()
    {
        // The inode number tells whether the file was replaced. A new file renamed into place gets
        // another number, because the old one is still in use while it is written; 0 stands for a
        // file that cannot be looked up.
        const auto fileOf = [](const QString &path) {
            struct stat info{};
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
        };
        const QList<SharedTag> tags{{"t1", "Travel", "blue"}};
        SharedStore::saveTags(tags);
        const QString suiteFile = SharedDefaults::open(SharedAppGroup::suite())->filePath();
        const ino_t tagsFile = fileOf(suiteFile);
        QVERIFY(tagsFile != 0);
        SharedStore::saveTags(tags);
        QCOMPARE(fileOf(suiteFile), tagsFile);
        // Same id and name, only the color differs: comparing ids alone would miss this change.
        SharedStore::saveTags({{"t1", "Travel", "red"}});
        QVERIFY(fileOf(suiteFile) != tagsFile);
        QCOMPARE(SharedStore::loadTags(), (QList<SharedTag>{{"t1", "Travel", "red"}}));

        const QString authFile = SharedStore::authFallbackDirectory() + "/olvar.sharedAuth";
        await(SharedStore::saveAuth(sampleAuth()));
        const ino_t authWritten = fileOf(authFile);
        QVERIFY(authWritten != 0);
        await(SharedStore::saveAuth(sampleAuth()));
        QCOMPARE(fileOf(authFile), authWritten);
        await(SharedStore::saveAuth(sampleAuth("refreshed-access")));
        QVERIFY(fileOf(authFile) != authWritten);
        QCOMPARE(await(SharedStore::loadAuth())->accessToken, QStringLiteral("refreshed-access"));
    }

    void unreadableTagsLoadAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("suiteFile");
        // One good element and one without a color. The good one is not rescued: the whole list
        // loads as empty.
        const QByteArray oneBad
            = QByteArray(R"([{"id":"a","name":"A","color":"red"},{"id":"b","name":"B"}])").toBase64();
        QTest::newRow("element without color") << QByteArray(R"({"olvar.sharedTags":")" + oneBad + R"("})");
        QTest::newRow("not a data value") << QByteArray(R"({"olvar.sharedTags":[1]})");
        QTest::newRow("not base64") << QByteArray(R"({"olvar.sharedTags":"*not base64*"})");
        QTest::newRow("suite not JSON") << QByteArray("garbage");
    }
    void unreadableTagsLoadAsEmpty()
    {
        QFETCH(QByteArray, suiteFile);
        // Creates the suite file and its folder, and leaves a valid value that must not show
        // through once the file is overwritten.
        SharedStore::saveTags({{"t1", "Travel", "blue"}});
        writeAsPeer(SharedDefaults::open(SharedAppGroup::suite())->filePath(), suiteFile);
        QCOMPARE(SharedStore::loadTags(), QList<SharedTag>());
    }

    void writersOfDifferentKeysKeepEachOthersValues()
    {
        const auto suite = SharedDefaults::open(SharedAppGroup::suite());
        QVERIFY(suite);
        // Both threads write through the same suite, whose file holds both keys. Reading, changing
        // and writing back must be one step: if b read the file before a stored 39 and wrote it
        // afterwards, a would fall back to 38.
        auto writer = [&](const QString &key) {
            for (int i = 0; i < 40; ++i)
                QVERIFY(suite->setData(key, QByteArray::number(i)));
        };
        QFuture<void> a = QtConcurrent::run(writer, QStringLiteral("a"));
        QFuture<void> b = QtConcurrent::run(writer, QStringLiteral("b"));
        // The lambda holds references to local variables, so both threads must finish before the
        // function returns.
        a.waitForFinished();
        b.waitForFinished();
        QCOMPARE(suite->data("a"), std::optional<QByteArray>("39"));
        QCOMPARE(suite->data("b"), std::optional<QByteArray>("39"));
        QVERIFY(suite->remove("a"));
        // Removing one key must keep the other, for the same reason as in the writes.
        QCOMPARE(suite->data("a"), std::nullopt);
        QCOMPARE(suite->data("b"), std::optional<QByteArray>("39"));
    }

    void noTokenOutsideTheOwnerOnlyFile()
    {
        SharedStore::saveTags({{"t1", "Travel", "blue"}});
        await(SharedStore::saveAuth(sampleAuth()));
        QVERIFY(await(SharedStore::loadAuth()));
        const QList<QByteArray> secrets{"access-token-7f3a", "refresh-token-91c2"};
        // Starts at the root and includes hidden files, so it also covers the data, config and
        // cache folders and what earlier tests left behind.
        QDirIterator it(m_root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int scanned = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            const QByteArray bytes = PrivateFileBytes(path);
            ++scanned;
            // Tokens are searched as they are and in base64, the form in which the suite file
            // keeps its values. The first 16 base64 characters encode the first 12 bytes of a
            // token; the end is left out, because it depends on what follows.
            bool holdsSecret = false;
            for (const QByteArray &secret : secrets)
                holdsSecret = holdsSecret || bytes.contains(secret) || bytes.contains(secret.toBase64().left(16));
            if (!holdsSecret)
                continue;
            const QFileInfo file(path);
            QVERIFY2(file.fileName() == u"olvar.sharedAuth" && file.dir().dirName() == u"private", qPrintable(path));
            QCOMPARE(modeOf(path), ownerFile);
            QCOMPARE(modeOf(file.absolutePath()), ownerFolder);
        }
        QVERIFY(scanned > 1); // the suite file and the sign-in file at least
    }

    // The real keychain on a session bus that does not exist: the call must give up and fall back.
    void systemKeychainWithoutServiceFallsBack()
    {
        // An address that leads to no socket, unlike the missing address in the other tests, so
        // that connecting itself fails.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_root.filePath("no-such-bus").toLocal8Bit());
        SystemKeychain keychain("group.com.olvar.planner.test", std::chrono::seconds(2));
        // Any status but Ok will do, because the way a missing bus is reported may vary; what
        // counts is that the call returns.
        QVERIFY(await(keychain.write("k", "secret")) != SecretBackend::Status::Ok);
        QVERIFY(await(keychain.read("k")).status != SecretBackend::Status::Ok);

        await(SharedStore::saveAuth(sampleAuth()));
        QCOMPARE(await(SharedStore::loadAuth()), sampleAuth());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // A job that reports just as its wait runs out, both due in one turn of the event loop: the
    // wait ends once, and nothing is left queued to reach it after it ended.
    void aReportAsTheWaitRunsOutEndsTheWaitOnce()
    {
        const auto outcome = std::make_shared<KeychainOutcome>();
        // The outcome is also the context object of the timer, so the call is dropped if the
        // outcome is destroyed first. That is what makes the raw pointer usable in the lambda.
        QTimer::singleShot(1, outcome.get(), [raw = outcome.get()] {
            raw->finish({SecretBackend::Status::Ok, "secret"});
        });
        // A QCoro task starts running when it is created, so the wait of 1 ms begins here and not
        // at the await below.
        QCoro::Task<SecretBackend::ReadResult> waiting
            = KeychainOutcome::awaitReport(outcome, std::chrono::milliseconds(1));
        // Sleeps without running the event loop. After 20 ms both 1 ms timers are overdue and come
        // up together in the next turn.
        QThread::msleep(20);
        const SecretBackend::ReadResult result = await(std::move(waiting));
        // Either may come first, so the report and the timeout are both accepted.
        QVERIFY(result.status == SecretBackend::Status::Ok || result.status == SecretBackend::Status::Unavailable);
        // Runs the event loop a little longer, so that anything still queued for the finished wait
        // would be delivered while the test is watching.
        QTest::qWait(20);
    }

    void vaultPrefersTheNewerFile()
    {
        FakeKeychain keychain;
        const QString dir = m_groupDir + "/private";
        const SecretVault vault(keychain, dir);

        await(vault.write("auth", "v1"));
        QCOMPARE(keychain.items.value("auth"), QByteArray("v1"));
        // With a working keychain there is no copy of the secret on disk.
        QVERIFY(!QFile::exists(vault.fallbackPath("auth")));
        QCOMPARE(await(vault.read("auth")), std::optional<QByteArray>("v1"));

        // The keychain refuses the next write: the file holds it and wins over the older item.
        keychain.mode = SecretBackend::Status::Failed;
        await(vault.write("auth", "v2"));
        QCOMPARE(modeOf(vault.fallbackPath("auth")), ownerFile);
        QCOMPARE(modeOf(dir), ownerFolder);
        keychain.mode = SecretBackend::Status::Ok;
        // The keychain works again but still holds v1. The file was written later, so the vault
        // must look at it first.
        QCOMPARE(await(vault.read("auth")), std::optional<QByteArray>("v2"));

        // Back in the keychain, the file goes.
        await(vault.write("auth", "v3"));
        // If the file stayed, the next read would prefer its v2 to the newer v3.
        QVERIFY(!QFile::exists(vault.fallbackPath("auth")));
        QCOMPARE(await(vault.read("auth")), std::optional<QByteArray>("v3"));

        // A removal the keychain cannot do must not let the old item come back later.
        keychain.mode = SecretBackend::Status::Unavailable;
        // The item v3 stays in the keychain, because the fake refuses the removal. The vault has
        // to remember on its own that the value is gone, or the read below would bring v3 back.
        await(vault.remove("auth"));
        keychain.mode = SecretBackend::Status::Ok;
        QCOMPARE(await(vault.read("auth")), std::nullopt);
        // A new write ends the remembered removal: v4 must be readable again.
        await(vault.write("auth", "v4"));
        QCOMPARE(await(vault.read("auth")), std::optional<QByteArray>("v4"));
        await(vault.remove("auth"));
        QVERIFY(keychain.items.isEmpty());
        QCOMPARE(await(vault.read("auth")), std::nullopt);
    }

    void vaultNarrowsAnExistingFallbackFolder()
    {
        FakeKeychain keychain;
        keychain.mode = SecretBackend::Status::Unavailable;
        const QString dir = m_groupDir + "/private";
        QVERIFY(QDir().mkpath(dir));
        // Opens the folder to everyone beforehand. Setting the mode only when creating the folder
        // would not be enough here.
        QVERIFY(QFile::setPermissions(dir, everyone));
        const SecretVault vault(keychain, dir);
        await(vault.write("auth", "secret"));
        QCOMPARE(modeOf(dir), ownerFolder);
        QCOMPARE(modeOf(vault.fallbackPath("auth")), ownerFile);
    }

    // The programs' settings files were 0644 while every other file they keep is 0600. Narrowed
    // once, they stay so through every later save of their settings.
    void settingsFilesAreTheOwnersAlone()
    {
        // QSettings derives its file name from these two names, so they must be set before the
        // first QSettings below.
        QCoreApplication::setOrganizationName(QStringLiteral("Olvar"));
        QCoreApplication::setApplicationName(QStringLiteral("olvar-planner-settings-test"));
        const QString path = QSettings().fileName();
        // Guards the removal that follows: outside the temporary folder it would delete real
        // settings.
        QVERIFY(path.startsWith(m_root.path()));
        QFile::remove(path);
        // The file has just been removed, so narrowing must also create it, with the owner's
        // rights from the beginning.
        QVERIFY(PrivateFile::narrow(path));
        QCOMPARE(modeOf(path), ownerFile);
        {
            QSettings settings;
            settings.setValue(QStringLiteral("olvar.appearance"), QStringLiteral("dark"));
            // Forces the write now, so that status reports its result and the mode is checked
            // after a real save.
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }
        QCOMPARE(modeOf(path), ownerFile);
        QCOMPARE(QSettings().value(QStringLiteral("olvar.appearance")).toString(), QStringLiteral("dark"));
        // An existing file, as older versions left it, is narrowed and keeps its settings.
        QVERIFY(QFile::setPermissions(path, ownerFile | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(PrivateFile::narrow(path));
        QCOMPARE(modeOf(path), ownerFile);
        QCOMPARE(QSettings().value(QStringLiteral("olvar.appearance")).toString(), QStringLiteral("dark"));
    }

private:
    static QByteArray PrivateFileBytes(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened gives the same empty result as an empty one, so callers
        // cannot tell the two apart.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// A QCoreApplication is enough: timers and awaited tasks need an event loop, but no display.
QTEST_GUILESS_MAIN(TestSharedStore)
#include "tst_sharedstore.moc"
