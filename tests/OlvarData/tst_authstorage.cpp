#include "OlvarCore/AppGroup/SecretBackend.h"
#include "OlvarData/AuthStorage/FileAuthStorage.h"
#include "OlvarData/AuthStorage/KeychainAuthStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A desktop keychain that can be told to refuse, as a locked one does.
class Keychain final : public SecretBackend
{
public:
    QHash<QString, QByteArray> items;
    bool refusing = false;

    ReadResult read(const QString &key) override
    {
        if (refusing)
            return {Status::Unavailable, {}};
        if (!items.contains(key))
            return {Status::NotFound, {}};
        return {Status::Ok, items.value(key)};
    }
    Status write(const QString &key, const QByteArray &data) override
    {
        if (refusing)
            return Status::Unavailable;
        items.insert(key, data);
        return Status::Ok;
    }
    Status remove(const QString &key) override
    {
        if (refusing)
            return Status::Unavailable;
        return items.remove(key) ? Status::Ok : Status::NotFound;
    }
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
        QVERIFY(QFile::exists(storage.fileFallback().filePath("k/1")));
        QCOMPARE(storage.retrieve("k/1"), std::optional<QByteArray>("session"));

        // The keychain works again: the next store lands there and the file goes.
        keychain->refusing = false;
        storage.store("k/1", "renewed");
        QVERIFY(!QFile::exists(storage.fileFallback().filePath("k/1")));
        QCOMPARE(keychain->items.value("k/1"), QByteArray("renewed"));
        QCOMPARE(storage.retrieve("k/1"), std::optional<QByteArray>("renewed"));

        storage.remove("k/1");
        QCOMPARE(storage.retrieve("k/1"), std::nullopt);
    }

    void anOlderKeychainItemNeverWinsOverANewerFile()
    {
        auto *keychain = new Keychain;
        KeychainAuthStorage storage("com.olvar.planner.auth", std::unique_ptr<SecretBackend>(keychain), freshFolder());
        storage.store("session", "old tokens");

        // Locked while the session is refreshed, then unlocked again.
        keychain->refusing = true;
        storage.store("session", "new tokens");
        keychain->refusing = false;
        QCOMPARE(storage.retrieve("session"), std::optional<QByteArray>("new tokens"));

        // Signed out while locked: the old item must not sign the user back in.
        keychain->refusing = true;
        storage.remove("session");
        keychain->refusing = false;
        QCOMPARE(keychain->items.value("session"), QByteArray("old tokens"));
        QCOMPARE(storage.retrieve("session"), std::nullopt);
        QCOMPARE(storage.item("session"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestAuthStorage)
#include "tst_authstorage.moc"
