// The pictures shown for a script's figures: thumbnails made only from the formats a script image
// may be, turned upright, kept in the program's one picture memory within its limits.
#include "OlvarApp/Script/ScriptImagePreviews.h"
#include "OlvarUI/Images/ImageLoader.h"
#include "tests/Support/HeicPicture.h"

#include <QBuffer>
#include <QStandardPaths>
#include <QTest>

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filled(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x2563eb));
    return image;
}

QUrl address(int n)
{
    return QUrl(QStringLiteral("https://media.example/planner/%1.png").arg(n));
}

} // namespace

class TestScriptImagePreviews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { OImageLoader::shared().clearMemory(); }

    void thumbnails_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QSize>("size");
        QTest::newRow("large jpeg") << encoded(filled({4000, 3000}), "jpeg") << QSize(640, 480);
        QTest::newRow("tall png") << encoded(filled({300, 1200}), "png") << QSize(160, 640);
        QTest::newRow("small png, not enlarged") << encoded(filled({120, 80}), "png") << QSize(120, 80);
        QTest::newRow("webp") << encoded(filled({800, 800}), "webp") << QSize(640, 640);
        QTest::newRow("heic turned a quarter")
            << TestImages::heic(96, 64, Qt::darkCyan, heif_orientation_rotate_90_cw) << QSize(64, 96);
        // Refused by content, whatever a decoder could make of them.
        QTest::newRow("svg") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                                           "<image href=\"file:///etc/hostname\" width=\"64\" height=\"64\"/></svg>")
                             << QSize();
        QTest::newRow("tiff") << encoded(filled({64, 64}), "tiff") << QSize();
        QTest::newRow("not a picture") << QByteArray("hello") << QSize();
        QTest::newRow("png cut short") << encoded(filled({64, 64}), "png").left(40) << QSize();
    }
    void thumbnails()
    {
        QFETCH(QByteArray, data);
        QFETCH(QSize, size);
        const QImage thumbnail = scriptImageThumbnail(data);
        QCOMPARE(thumbnail.isNull() ? QSize() : thumbnail.size(), size);
    }

    // Previews live in the program's one picture memory and obey its limits: a flood of other
    // pictures pushes the least recently used preview out, while one just read stays.
    void previewsShareThePictureMemory()
    {
        OImageLoader &memory = OImageLoader::shared();
        ScriptPreviews::keep(address(1), filled({40, 30}));
        ScriptPreviews::keep(address(2), filled({40, 30}));
        QCOMPARE(memory.memoryCount(), 2);
        QCOMPARE(memory.memoryCost(), 2 * 40 * 30 * 4);
        QCOMPARE(ScriptPreviews::find(address(1)).size(), QSize(40, 30));
        QVERIFY(ScriptPreviews::find(address(3)).isNull());

        // Stored again, an address counts once.
        ScriptPreviews::keep(address(2), filled({20, 20}));
        QCOMPARE(memory.memoryCount(), 2);
        QCOMPARE(ScriptPreviews::find(address(2)).size(), QSize(20, 20));

        for (int n = 0; n < OImageLoader::memoryCountLimit - 1; ++n) {
            memory.keep(QStringLiteral("other:%1").arg(n), QPixmap::fromImage(filled({4, 4})));
            // A preview drawn again is in use: the other one is now the least recently used.
            if (n == 0)
                QVERIFY(!ScriptPreviews::find(address(1)).isNull());
        }
        QCOMPARE(memory.memoryCount(), OImageLoader::memoryCountLimit);
        QVERIFY(!ScriptPreviews::find(address(1)).isNull());
        QVERIFY(ScriptPreviews::find(address(2)).isNull());
    }

    // A preview was read by content from the trusted host; a cover of the same address was not.
    // Neither stands in for the other.
    void previewsAndCoversOfOneAddressStayApart()
    {
        ScriptPreviews::keep(address(7), filled({40, 30}));
        QVERIFY(!OImageLoader::shared().cached(address(7)));
        OImageLoader::shared().keep(address(8).toString(), QPixmap::fromImage(filled({40, 30})));
        QVERIFY(!OImageLoader::shared().cached(address(8)));
        QVERIFY(ScriptPreviews::find(address(8)).isNull());
    }
};

QTEST_MAIN(TestScriptImagePreviews)
#include "tst_scriptimagepreviews.moc"
