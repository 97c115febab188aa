// The pictures shown for a script's figures: thumbnails made only from the formats a script image
// may be, turned upright, and the run's shared cache, bounded in count and in pixel bytes.
#include "OlvarApp/Script/ScriptImagePreviews.h"
#include "tests/Support/HeicPicture.h"

#include <QBuffer>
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
    void cleanup() { ScriptPreviewCache::shared().clear(); }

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

    void theCacheKeepsTheMostRecentWithinItsBounds()
    {
        ScriptPreviewCache &cache = ScriptPreviewCache::shared();
        for (int n = 0; n < ScriptPreviewCache::countLimit + 5; ++n)
            cache.insert(address(n), filled({10, 10}));
        QCOMPARE(cache.count(), ScriptPreviewCache::countLimit);
        QVERIFY(cache.find(address(4)).isNull());
        QVERIFY(!cache.find(address(5)).isNull());

        // Pixel bytes: three 1,600 × 1,600 pictures are 30.7 MB, a fourth goes over 32 MiB and the
        // least recently used go; address 5, just read, stays.
        cache.clear();
        cache.insert(address(5), filled({10, 10}));
        for (int n = 100; n < 104; ++n) {
            cache.insert(address(n), filled({1600, 1600}));
            QVERIFY(!cache.find(address(5)).isNull());
        }
        QVERIFY(cache.cost() <= ScriptPreviewCache::costLimit);
        QVERIFY(cache.find(address(100)).isNull());
        QVERIFY(!cache.find(address(103)).isNull());
        QCOMPARE(cache.cost(), 3 * ScriptPreviewCache::costOf(filled({1600, 1600})) + 400);

        // Stored again, an address counts once.
        cache.insert(address(103), filled({20, 20}));
        QCOMPARE(cache.find(address(103)).size(), QSize(20, 20));
        QCOMPARE(cache.cost(), 2 * ScriptPreviewCache::costOf(filled({1600, 1600})) + 400 + 1600);
    }
};

QTEST_MAIN(TestScriptImagePreviews)
#include "tst_scriptimagepreviews.moc"
