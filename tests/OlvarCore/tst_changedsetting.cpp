/*
 * Checks that writing a setting touches the file only when the value differs from the one held,
 * and that the return value tells whether it was written. Each row stores a value, writes the same
 * value again from a fresh settings object, then writes another one, comparing the file's inode
 * between the steps.
 */
#include "OlvarCore/Settings/ChangedSetting.h"

#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

// Whether the settings file was replaced is told by its inode: QSettings writes a new file and
// renames it over the old one.
class TestChangedSetting : public QObject
{
    Q_OBJECT

    static ino_t settingsFileInode()
    {
        // The struct keyword is required, since the function stat hides the type of the same name.
        // The empty braces zero the fields.
        struct stat info
        {
        };
        return stat(QFile::encodeName(QSettings().fileName()).constData(), &info) == 0 ? info.st_ino : 0;
    }

private slots:
    // Runs ahead of all tests, so test locations are in force before the first QSettings object is
    // made.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void valuesAlreadyHeldAreNotWrittenAgain_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("other");
        QTest::newRow("text") << QVariant(QStringLiteral("board-1")) << QVariant(QStringLiteral("board-2"));
        QTest::newRow("boolean") << QVariant(true) << QVariant(false);
        QTest::newRow("number") << QVariant(qint64(42)) << QVariant(qint64(43));
        QTest::newRow("list") << QVariant(QStringList{"a", "b"}) << QVariant(QStringList{"a"});
    }
    void valuesAlreadyHeldAreNotWrittenAgain()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, other);
        const QString key = QStringLiteral("changed.setting");
        {
            // The inner scopes matter: destroying a QSettings object flushes its pending changes,
            // so the inode is read only after the file is up to date.
            QSettings settings;
            settings.clear();
            settings.setValue(QStringLiteral("unrelated"), 1);
            QVERIFY(ChangedSetting::write(settings, key, value));
        }
        const ino_t written = settingsFileInode();
        QVERIFY(written != 0);
        {
            // Read back from the file, as a later start does.
            QSettings settings;
            settings.sync();
            // With an INI file, booleans and numbers come back as text, so equality has to hold
            // across that change of type as well.
            QVERIFY(!ChangedSetting::write(settings, key, value));
        }
        QCOMPARE(settingsFileInode(), written);
        {
            QSettings settings;
            QVERIFY(ChangedSetting::write(settings, key, other));
        }
        // The new file exists beside the old one until the rename, so the two cannot share an
        // inode.
        QVERIFY(settingsFileInode() != written);
        QCOMPARE(QSettings().value(key).toString(), other.toString());
    }
};

QTEST_GUILESS_MAIN(TestChangedSetting)
#include "tst_changedsetting.moc"
