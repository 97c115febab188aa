/*
 * Checks how a chosen picture is made ready for upload: limits on bytes and pixels, the choice
 * between JPEG and PNG, turning upright, shrinking in steps, and HEIC decoding. Helpers build the
 * pictures in memory, and most tests hand the bytes to prepare, then look at the result or at the
 * kind of error thrown. Two tests go past prepare: one calls the HEIC functions with a library
 * that cannot be opened, the other checks which server answers are accepted.
 */
#include "OlvarData/ScriptImages/HeicLibrary.h"
#include "OlvarData/ScriptImages/ImageDecoding.h"
#include "OlvarData/ScriptImages/PlannerImageUpload.h"
#include "tests/Support/ClaimedPng.h"
#include "tests/Support/HeicPicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

namespace {

using UploadError = PlannerImageUpload::UploadError;

// Writes the picture into a byte array in memory. A quality of -1 leaves the choice to the
// format's own default.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

QImage filled(int width, int height, QImage::Format format, QColor colour)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// Random pixels hardly compress, which gives files that are large for their dimensions.
QImage noise(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    auto *generator = QRandomGenerator::global();
    for (int y = 0; y < height; ++y) {
        // The cast needs a format with four bytes a pixel. Setting the top byte to 0xff keeps
        // alpha at 255, so an ARGB32 picture has an alpha channel but no transparent pixel.
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = generator->generate() | 0xff000000u;
    }
    return image;
}

using TestImages::claimedPng;

// A JPEG whose EXIF orientation says "turn 90° clockwise to show".
QByteArray sidewaysJpeg(int width, int height)
{
    const QByteArray plain = encoded(filled(width, height, QImage::Format_RGB32, Qt::darkCyan), "jpeg", 90);
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end.
    const QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08"
                          "\x00\x01"
                          "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                          "\x00\x00\x00\x00",
                          26);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    QByteArray length(2, '\0');
    // A JPEG segment's length is big-endian and counts its own two bytes but not the marker before
    // it: 6 + 26 + 2 = 34.
    qToBigEndian(quint16(payload.size() + 2), length.data());
    segment += length + payload;
    // The first two bytes are the start-of-image marker, which must stay in front; the segment
    // goes in directly after it, ahead of the picture's own segments.
    return plain.left(2) + segment + plain.mid(2);
}

// Gives the kind of error prepare threw. Rejected doubles as the value for success, so this helper
// cannot be used to test for a real Rejected error.
UploadError::Kind failureOf(const QByteArray &source)
{
    try {
        PlannerImageUpload::prepare(source);
    } catch (const UploadError &error) {
        return error.kind();
    }
    return UploadError::Kind::Rejected; // stands for "no failure"
}

// Reads the dimensions from the header without decoding the pixels. The copy is there because this
// QBuffer constructor takes a pointer to a non-const array.
QSize sizeOf(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(UploadError::Kind)

class TestPlannerImagePrepare : public QObject
{
    Q_OBJECT

private slots:
    void limits_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<UploadError::Kind>("failure");
        const QByteArray small = encoded(filled(8, 8, QImage::Format_RGB32, Qt::red), "png");
        // Zero bytes after the end of a PNG do not disturb its reading, so this is still an 8 x 8
        // picture while its size is exactly the limit. The limit itself is allowed; one byte more
        // is not.
        const QByteArray atLimit = small + QByteArray(PlannerImageUpload::sourceByteLimit - small.size(), '\0');
        const auto none = UploadError::Kind::Rejected;
        QTest::newRow("40 MiB exactly") << atLimit << none;
        QTest::newRow("one byte more") << atLimit + '\0' << UploadError::Kind::SourceTooLarge;
        // The pixel limit is met before anything is decoded: the truncated pixels of a size that
        // passes fail only later, when a rendering is made.
        QTest::newRow("6000 x 10000") << claimedPng(6000, 10000) << UploadError::Kind::InvalidImage;
        // 7746 x 7746 is 60,000,516 pixels, just above the 60,000,000 of the row before, which
        // gets past the pixel check. The two rows enclose the limit closely.
        QTest::newRow("7746 x 7746") << claimedPng(7746, 7746) << UploadError::Kind::SourceTooLarge;
        // The product is 4,294,836,225, more than a signed 32-bit integer holds, so the pixel
        // count has to be computed in a wider type or this size could slip through.
        QTest::newRow("65535 x 65535") << claimedPng(65535, 65535) << UploadError::Kind::SourceTooLarge;
        QTest::newRow("empty") << QByteArray() << UploadError::Kind::InvalidImage;
        QTest::newRow("text") << QByteArray("not a picture at all") << UploadError::Kind::InvalidImage;
        // Twenty bytes of a PNG end right after the width: 8 of signature, 4 of length, 4 of chunk
        // type, 4 of width. Not even the size can be read.
        QTest::newRow("truncated") << small.left(20) << UploadError::Kind::InvalidImage;
        // Only JPEG, PNG, HEIC and WebP by content: an SVG could draw a local file into the upload.
        QTest::newRow("svg naming a local file")
            << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "width=\"64\" height=\"64\"><image xlink:href=\"file:///etc/hostname\" width=\"64\" "
                          "height=\"64\"/></svg>")
            << UploadError::Kind::InvalidImage;
        QTest::newRow("tiff") << encoded(filled(8, 8, QImage::Format_RGB32, Qt::red), "tiff") << UploadError::Kind::InvalidImage;
        QTest::newRow("gif") << encoded(filled(8, 8, QImage::Format_RGB32, Qt::red), "gif") << UploadError::Kind::InvalidImage;
        QTest::newRow("bmp") << encoded(filled(8, 8, QImage::Format_RGB32, Qt::red), "bmp") << UploadError::Kind::InvalidImage;
    }

    void limits()
    {
        QFETCH(QByteArray, source);
        QFETCH(UploadError::Kind, failure);
        QCOMPARE(failureOf(source), failure);
    }

    void formatFollowsAlpha_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("filename");
        // The output format goes by alpha and not by the source format: a PNG without an alpha
        // channel becomes a JPEG, while the half-transparent one below stays a PNG, as JPEG cannot
        // store alpha.
        QTest::newRow("opaque png") << encoded(filled(800, 600, QImage::Format_RGB32, Qt::blue), "png") << "image/jpeg"
                                    << "image.jpg";
        QTest::newRow("png with alpha") << encoded(filled(800, 600, QImage::Format_ARGB32, QColor(0, 0, 255, 128)),
                                                   "png")
                                        << "image/png"
                                        << "image.png";
        QTest::newRow("jpeg") << encoded(filled(800, 600, QImage::Format_RGB32, Qt::green), "jpeg", 95) << "image/jpeg"
                              << "image.jpg";
    }

    void formatFollowsAlpha()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, mimeType);
        QFETCH(QString, filename);
        const PlannerImageUpload::PreparedImage prepared = PlannerImageUpload::prepare(source);
        QCOMPARE(prepared.mimeType, mimeType);
        QCOMPARE(prepared.filename, filename);
        QCOMPARE(sizeOf(prepared.data), QSize(800, 600)); // a small picture keeps its size
    }

    // Qt's plugins here read no HEIC: libheif decodes it, turned upright, and it goes up as a JPEG.
    void heicIsDecodedUpright_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::newRow("as stored") << int(heif_orientation_normal) << QSize(96, 64);
        // A quarter turn swaps the sides, so the stored 96 x 64 comes out as 64 x 96.
        QTest::newRow("turned a quarter") << int(heif_orientation_rotate_90_cw) << QSize(64, 96);
    }
    void heicIsDecodedUpright()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        const QByteArray source = TestImages::heic(96, 64, QColor(0x16a34a), heif_orientation(orientation));
        // Confirms that the helper really produced a HEIC file, since a source in another format
        // would let the rest pass without touching the HEIC path.
        QVERIFY(source.mid(4, 8) == "ftypheic");
        const PlannerImageUpload::PreparedImage prepared = PlannerImageUpload::prepare(source);
        QCOMPARE(prepared.mimeType, QStringLiteral("image/jpeg"));
        QCOMPARE(QSize(prepared.width, prepared.height), size);
        QImage shown;
        QVERIFY(shown.loadFromData(prepared.data, "jpeg"));
        QCOMPARE(shown.size(), size);
        const QColor middle = shown.pixelColor(size.width() / 2, size.height() / 2);
        // The JPEG step is lossy, so red and green may each be off by up to 11 from the 0x16 and
        // 0xa3 that were put in.
        QVERIFY2(qAbs(middle.green() - 0xa3) < 12 && qAbs(middle.red() - 0x16) < 12, qPrintable(middle.name()));
        // Cut short, the same file is no picture.
        QCOMPARE(failureOf(source.left(source.size() / 2)), UploadError::Kind::InvalidImage);
    }

    // libheif is opened on first use, not linked: where it cannot be opened, a HEIC picture reads
    // as no picture, which the upload reports as it does any unreadable one.
    void heicWithoutTheLibraryIsNoPicture()
    {
        // Announced before the constructor runs, because that is where opening the library is
        // tried and the warning is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HEIC pictures cannot be read: ")));
        const HeicLibrary missing(QStringLiteral("olvar-absent-heif"), 1);
        QVERIFY(!missing.loaded);
        const QByteArray source = TestImages::heic(96, 64, QColor(0x16a34a));
        // A default QSize is -1 by -1, which no real picture can have, so it can stand for "not
        // readable".
        QCOMPARE(ImageDecoding::heicStoredSize(missing, source), QSize());
        QVERIFY(ImageDecoding::heicUpright(missing, source, 100, PlannerImageUpload::pixelLimit).isNull());
        // The same picture through the system's library.
        QCOMPARE(ImageDecoding::heicStoredSize(HeicLibrary::system(), source), QSize(96, 64));
    }

    void jpegQualityIs82()
    {
        const QImage picture = noise(640, 480, QImage::Format_RGB32);
        const PlannerImageUpload::PreparedImage prepared = PlannerImageUpload::prepare(encoded(picture, "png"));
        // Byte-for-byte equality pins the quality. It works because PNG is lossless, so prepare
        // sees the same pixels as the encoder here, and because 640 x 480 is small enough not to
        // be scaled. In noise, a different quality shows up in the bytes.
        QCOMPARE(prepared.data, encoded(picture, "jpeg", 82));
    }

    void exifOrientationTurnsThePicture()
    {
        const PlannerImageUpload::PreparedImage prepared = PlannerImageUpload::prepare(sidewaysJpeg(40, 20));
        QCOMPARE(prepared.width, 20);
        QCOMPARE(prepared.height, 40);
        // QImageReader reports the stored size and ignores any orientation tag, so 20 x 40 here
        // means the pixels themselves were turned and not merely labelled.
        QCOMPARE(sizeOf(prepared.data), QSize(20, 40));
    }

    void largePicturesComeDownTheLadder()
    {
        const PlannerImageUpload::PreparedImage photo
            = PlannerImageUpload::prepare(encoded(filled(4000, 3000, QImage::Format_RGB32, Qt::gray), "jpeg"));
        // The longer side comes down to 2560 and the other follows in proportion: 3000 * 2560 /
        // 4000 = 1920.
        QCOMPARE(QSize(photo.width, photo.height), QSize(2560, 1920));

        // Noise in one channel with alpha: too large as a PNG at 2560, within the target lower down.
        QImage grainy(3000, 3000, QImage::Format_ARGB32);
        auto *generator = QRandomGenerator::global();
        for (int y = 0; y < grainy.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(grainy.scanLine(y));
            for (int x = 0; x < grainy.width(); ++x) {
                // One random value from 0 to 255 is used for all three colours, so the picture
                // holds about a third of the randomness of full noise. That is what lets a smaller
                // step fit.
                const quint32 grey = generator->bounded(256u);
                line[x] = 0xff000000u | (grey << 16) | (grey << 8) | grey;
            }
        }
        const QByteArray source = encoded(grainy, "png");
        // Checks the premise first: at 2560 this picture is over the target as a PNG, so a
        // narrower result below must come from a further step down.
        QVERIFY(encoded(grainy.scaled(2560, 2560), "png").size() > PlannerImageUpload::encodedTarget);
        const PlannerImageUpload::PreparedImage stepped = PlannerImageUpload::prepare(source);
        QCOMPARE(stepped.mimeType, QStringLiteral("image/png"));
        QVERIFY(stepped.width < 2560);
        QVERIFY(stepped.data.size() <= PlannerImageUpload::encodedTarget);

        // Noise in every channel stays too large even at 1280 and is not tried as a JPEG.
        QCOMPARE(
            failureOf(encoded(noise(3000, 3000, QImage::Format_ARGB32).convertToFormat(QImage::Format_ARGB32), "png")),
            UploadError::Kind::UploadTooLarge);
    }

    void uploadChecksTheAnswer_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("id");
        // QtTest does not convert between column types, so the numbers in the rows are written as
        // qint64 to match this column exactly.
        QTest::addColumn<qint64>("width");
        QTest::addColumn<bool>("acceptable");
        const QString id = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
        // The one acceptable answer, with an upper-case UUID. Each row after it changes a single
        // thing, so a failing row points to the rule that broke: scheme, host, path, width or id.
        QTest::newRow("media host") << "https://media.olvarplanner.com/planner/a.png" << id << qint64(1) << true;
        QTest::newRow("http") << "http://media.olvarplanner.com/planner/a.png" << id << qint64(1) << false;
        QTest::newRow("other host") << "https://example.com/planner/a.png" << id << qint64(1) << false;
        QTest::newRow("other path") << "https://media.olvarplanner.com/other/a.png" << id << qint64(1) << false;
        QTest::newRow("no width") << "https://media.olvarplanner.com/planner/a.png" << id << qint64(0) << false;
        QTest::newRow("id no uuid") << "https://media.olvarplanner.com/planner/a.png"
                                    << "abc" << qint64(1) << false;
    }

    void uploadChecksTheAnswer()
    {
        QFETCH(QString, url);
        QFETCH(QString, id);
        QFETCH(qint64, width);
        QFETCH(bool, acceptable);
        // Only id, url and width vary. The last two numbers stay at 1 and 10, so they cannot be
        // the cause of a refusal.
        QCOMPARE(PlannerImageUpload::isAcceptableAnswer({id, url, width, 1, 10}), acceptable);
    }
};

QTEST_GUILESS_MAIN(TestPlannerImagePrepare)
#include "tst_plannerimageprepare.moc"
