// A file given to the script's image button or dropped on the script is read only when it is a
// regular file within the size limit, judged on the opened handle: a pipe never blocks the read.
#include "OlvarApp/Script/ScriptImageUploadCoordinator.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>

using UploadError = PlannerImageUpload::UploadError;
Q_DECLARE_METATYPE(std::optional<UploadError::Kind>)

class TestScriptImageFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void chosenFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<UploadError::Kind>>("refusal");

        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(0x2563eb));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "png");
        write(QStringLiteral("photo.png"), png);
        QTest::newRow("a picture") << QStringLiteral("photo.png") << std::optional<UploadError::Kind>();

        // Nothing is written into the pipe and nobody opens it for writing: a blocking open or read
        // would never return.
        QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);
        QTest::newRow("a pipe named like a picture")
            << QStringLiteral("pipe.png") << std::optional(UploadError::Kind::InvalidImage);

        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.png")));
        QTest::newRow("a folder") << QStringLiteral("folder.png") << std::optional(UploadError::Kind::InvalidImage);
        QTest::newRow("gone") << QStringLiteral("missing.png") << std::optional(UploadError::Kind::InvalidImage);

        // Sparse: the stated size alone refuses it, before anything is read.
        QFile large(m_dir.filePath(QStringLiteral("large.png")));
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.write(png) == png.size());
        QVERIFY(large.resize(PlannerImageUpload::sourceByteLimit + 1));
        QTest::newRow("one byte over the limit")
            << QStringLiteral("large.png") << std::optional(UploadError::Kind::SourceTooLarge);
    }

    void chosenFiles()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<UploadError::Kind>, refusal);
        std::optional<UploadError::Kind> refused;
        try {
            const PlannerImageUpload::PreparedImage prepared
                = ScriptImageUploadCoordinator::prepareNow({m_dir.filePath(name), {}});
            QVERIFY(!prepared.data.isEmpty());
        } catch (const UploadError &error) {
            refused = error.kind();
        }
        QCOMPARE(refused, refusal);
    }

private:
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    QTemporaryDir m_dir;
};

QTEST_MAIN(TestScriptImageFiles)
#include "tst_scriptimagefiles.moc"
