/*
 * Exercises the idea cards, the masonry grid that holds them and the image loader under both,
 * fetching pictures from a server the test class runs itself. A request goes from a card or image
 * view to the shared loader, which fetches, decodes and caps the picture, keeps it in memory and
 * answers through a callback tied to a context object. The loader's memory and the server's
 * request counts live on from one test to the next, so tests clear the memory or compare with an
 * earlier count where that matters. Answers that need a fetch arrive through the event loop, hence
 * the waits.
 */
#include "LoopbackServer.h"
#include "Pictures.h"

#include "OlvarUI/Components/IdeaMasonryGrid.h"
#include "OlvarUI/Components/IdeaVisualCard.h"
#include "OlvarUI/Presentation/RelativeDate.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Images/CoverPicture.h"
#include "OlvarUI/Images/ImageLoader.h"
#include "OlvarUI/Images/RemoteImage.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Pictures;

namespace {

// Paints the top left quarter orange over the given colour, so that scaling and cropping can be
// checked by sampling. At 300 by 200 the orange covers 150 by 100.
QByteArray encoded(QSize size, const char *format, QColor color = QColor(0x3b, 0x82, 0xf6))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height() / 2), QColor(0xf5, 0x9e, 0x0b));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Waits for the loader's answer to one address.
QPixmap load(const QUrl &url)
{
    // Ends the request's claim on this function: after a timeout the context is gone, so a late
    // answer cannot write into the dead result.
    QObject context;
    // The optional tells no answer yet from an answer with a null pixmap, which is how the loader
    // reports a failure.
    std::optional<QPixmap> result;
    OImageLoader::shared().image(url, &context, [&result](const QPixmap &p) { result = p; });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 10000))
        return QPixmap(QSize(1, 1)); // a timeout is not a picture either
    return *result;
}

PlannerIdea idea(const QString &id, const QString &title)
{
    PlannerIdea i;
    i.id = id;
    i.title = title;
    i.createdAt = QDateTime::currentDateTimeUtc().addDays(-3).toString(Qt::ISODate);
    return i;
}

PlannerTag tag(const QString &id, const QString &name, const QString &color)
{
    PlannerTag t;
    t.id = id;
    t.name = name;
    t.color = color;
    return t;
}

} // namespace

class TestIdeaComponents : public QObject
{
    Q_OBJECT

    LoopbackServer m_server;

private slots:
    void initTestCase()
    {
        // Sends QStandardPaths to Qt's test locations before the loader is first used, so paths
        // looked up through it stay away from the user's own folders.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_server.isListening());
        m_server.answer("/cover.png", {200, encoded({300, 200}, "PNG")});
        m_server.answer("/big.jpg", {200, encoded({4000, 3000}, "JPG"), "image/jpeg"});
        m_server.answer("/broken.png", {200, "not a picture at all"});
        m_server.answer("/shared.png", {200, encoded({64, 64}, "PNG")});
    }

    // The first three rows fail by their scheme, the last because it names no host although its
    // scheme is http.
    void onlyWebAddressesAreFetched_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("qrc") << "qrc:/olvar/icons/LICENSE";
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=";
        QTest::newRow("no host") << "http:///cover.png";
    }

    // A refused address is answered with a null pixmap inside the image() call itself; that is why
    // the flag is checked without running the event loop.
    void onlyWebAddressesAreFetched()
    {
        QFETCH(QString, url);
        QVERIFY(!OImageLoader::isFetchable(QUrl(url)));
        bool answered = false;
        QObject context;
        OImageLoader::shared().image(QUrl(url), &context, [&answered](const QPixmap &p) {
            answered = true;
            QVERIFY(p.isNull());
        });
        QVERIFY(answered);
    }

    // The three requests go out before the event loop runs, so the later two find the first still
    // under way and join it. Equal cache keys show that the callers got the same pixmap. The count
    // of 1 is absolute, so no earlier test may ask for this address.
    void concurrentRequestsShareOneFetch()
    {
        const QUrl url(m_server.url("/shared.png"));
        QObject context;
        QList<QPixmap> results;
        for (int i = 0; i < 3; ++i)
            OImageLoader::shared().image(url, &context, [&results](const QPixmap &p) { results << p; });
        QVERIFY(QTest::qWaitFor([&results] { return results.size() == 3; }, 10000));
        QCOMPARE(m_server.requests("/shared.png"), 1);
        QCOMPARE(results.at(0).cacheKey(), results.at(2).cacheKey());
        QVERIFY(OImageLoader::shared().cached(url));
        load(url); // from memory
        QCOMPARE(m_server.requests("/shared.png"), 1);
    }

    // Fits a large picture into the thumbnail limit with its shape kept: 4000 by 3000 shrinks five
    // times to 800 by 600, which costs 800 * 600 * 4 = 1920000 bytes. A 10 by 20 picture is not
    // enlarged.
    void thumbnailsAreCapped()
    {
        const QPixmap big = load(QUrl(m_server.url("/big.jpg")));
        QCOMPARE(big.size(), QSize(800, 600));
        QCOMPARE(OImageLoader::costOf(big), 1920000);
        QVERIFY(OImageLoader::decode(encoded({10, 20}, "PNG")).size() == QSize(10, 20));
        QVERIFY(OImageLoader::decode("garbage").isNull());
    }

    void answersAndPixelsAreCapped()
    {
        // A real picture with padding after its end: readable, but more bytes than an answer may have.
        QByteArray padded = encoded({40, 30}, "PNG");
        QVERIFY(!OImageLoader::decode(padded).isNull());
        // Brings the data to one byte over the limit. It still decodes, so the null result of the
        // load comes from the size of the answer and not from its content.
        padded.append(QByteArray(OImageLoader::answerByteLimit + 1 - padded.size(), '\0'));
        QVERIFY(!OImageLoader::decode(padded).isNull());
        m_server.answer("/padded.png", {200, padded});
        QVERIFY(load(QUrl(m_server.url("/padded.png"))).isNull());

        // A small file of many pixels: read scaled down to a thumbnail as it is decoded, never whole.
        const QByteArray huge = encoded({6000, 4500}, "PNG");
        // The byte limit does not stop this one, since two flat colours compress well. Its 6000 by
        // 4500 pixels have the same 4:3 shape as the big JPEG and end at the same 800 by 600.
        QVERIFY(huge.size() < OImageLoader::answerByteLimit);
        QCOMPARE(OImageLoader::decode(huge).size(), QSize(800, 600));
    }

    // Two loads of a missing picture make two requests, so a failure leaves nothing behind that
    // would block a later retry. The broken address fails differently: the server answers 200, but
    // the bytes do not decode.
    void failuresAreNotRemembered()
    {
        QVERIFY(load(QUrl(m_server.url("/missing.png"))).isNull());
        QVERIFY(load(QUrl(m_server.url("/missing.png"))).isNull());
        QCOMPARE(m_server.requests("/missing.png"), 2);
        QVERIFY(load(QUrl(m_server.url("/broken.png"))).isNull());
    }

    void deletedContextIsNotCalled()
    {
        auto *context = new QObject;
        bool called = false;
        const QUrl url(m_server.url("/cover.png"));
        // Forces a fetch: with the picture in memory the answer could come before the context is
        // deleted, and the test would prove nothing.
        OImageLoader::shared().clearMemory();
        OImageLoader::shared().image(url, context, [&called](const QPixmap &) { called = true; });
        delete context;
        QVERIFY(QTest::qWaitFor([&] { return OImageLoader::shared().cached(url).has_value(); }, 10000));
        QVERIFY(!called);
    }

    void coversAreMadeForTheirSize_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1x") << qreal(1);
        QTest::newRow("2x") << qreal(2);
    }

    // A card's cover comes from the loader scaled to fill its size and rounded, made once for
    // all who ask, kept beside the picture within the same limits.
    void coversAreMadeForTheirSize()
    {
        QFETCH(qreal, ratio);
        OImageLoader &loader = OImageLoader::shared();
        loader.clearMemory();
        const QUrl url(m_server.url("/cover.png"));
        // Size in logical pixels, corner radius and device pixel ratio. The half pixel in the
        // height brings rounding into play: 150 by 100.5 gives 150 by 101 pixels at 1x and 300 by
        // 201 at 2x.
        const OImageLoader::CoverShape shape{QSizeF(150, 100.5), 12, ratio};
        // Other tests and rows fetch this picture too, so the later count is compared with its
        // value here.
        const int fetched = m_server.requests("/cover.png");
        QVERIFY(!loader.cachedCover(url, shape));

        QObject context;
        auto *gone = new QObject;
        bool goneCalled = false;
        QList<QPixmap> covers;
        loader.cover(url, shape, gone, [&goneCalled](const QPixmap &) { goneCalled = true; });
        for (int i = 0; i < 2; ++i)
            loader.cover(url, shape, &context, [&covers](const QPixmap &p) { covers << p; });
        // Deleted while the shared work is under way. This asker came first, and the two after it
        // must still get their cover.
        delete gone;
        QVERIFY(QTest::qWaitFor([&covers] { return covers.size() == 2; }, 10000));
        QVERIFY(!goneCalled);
        QCOMPARE(m_server.requests("/cover.png"), fetched + 1);
        const QPixmap cover = covers.first();
        QCOMPARE(cover.cacheKey(), covers.last().cacheKey());
        QCOMPARE(cover.size(), (shape.size * ratio).toSize());
        QCOMPARE(cover.devicePixelRatio(), ratio);

        // The same pixels a card made on its own before: the picture scaled, then cut round.
        const QPixmap picture = *loader.cached(url);
        // QImage compares formats as well as pixels, so both sides are converted to ARGB32 before
        // the comparison.
        QImage made = cover.toImage().convertToFormat(QImage::Format_ARGB32);
        made.setDevicePixelRatio(1);
        QCOMPARE(made,
                 CoverPicture::render(picture.toImage(), shape.size * ratio, 12 * ratio)
                     .convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(qAlpha(made.pixel(0, 0)), 0); // the rounded corner
        // In a 150 by 100 cover the orange quarter ends near (75, 50), so (30, 30) is orange and
        // (120, 80) is blue; both points scale with the ratio.
        QVERIFY(near(made.pixelColor(int(30 * ratio), int(30 * ratio)), QColor(0xf5, 0x9e, 0x0b)));
        QVERIFY(near(made.pixelColor(int(120 * ratio), int(80 * ratio)), QColor(0x3b, 0x82, 0xf6)));

        QCOMPARE(loader.cachedCover(url, shape)->cacheKey(), cover.cacheKey());
        // One picture and one cover: the three requests for the same shape added a single cover,
        // and both entries count towards the memory cost.
        QCOMPARE(loader.memoryCount(), 2);
        QCOMPARE(loader.memoryCost(), OImageLoader::costOf(picture) + OImageLoader::costOf(cover));
        // Another size is another cover.
        QVERIFY(!loader.cachedCover(url, {QSizeF(151, 100.5), 12, ratio}));

        bool answered = false;
        loader.cover(QUrl("file:///etc/passwd"), shape, &context,
                     [&answered](const QPixmap &p) { answered = p.isNull(); });
        QVERIFY(answered);
        answered = false;
        loader.cover(QUrl(m_server.url("/broken.png")), shape, &context,
                     [&answered](const QPixmap &p) { answered = p.isNull(); });
        QVERIFY(QTest::qWaitFor([&answered] { return answered; }, 10000));
    }

    // A card paints its placeholder until its cover arrives; a card that takes an idea of the same
    // picture at the same size shows it at once; a resized card asks for its new size.
    void cardCoversArriveReadyForTheirSize()
    {
        OImageLoader::shared().clearMemory();
        PlannerIdea a = idea("a", QStringLiteral("Cover"));
        a.thumbnailUrl = m_server.url("/cover.png");
        a.thumbnailWidth = 300;
        a.thumbnailHeight = 200;
        IdeaVisualCard card(a, {}, false, true);
        card.resize(240, card.heightForWidth(240));
        QVERIFY(!card.hasCoverPicture());
        // grab() paints the card without showing it; here and below, a wait for a cover follows
        // such a paint.
        card.grab();
        QVERIFY(QTest::qWaitFor([&card] { return card.hasCoverPicture(); }, 10000));

        PlannerIdea b = idea("b", QStringLiteral("Other"));
        IdeaVisualCard reused(b, {}, false, true);
        reused.resize(240, reused.heightForWidth(240));
        reused.grab();
        // Differs from the first idea in its id alone, so address and size lead to the cover
        // already in memory and no wait is needed.
        PlannerIdea samePicture = a;
        samePicture.id = QStringLiteral("c");
        reused.setIdea(samePicture, {}, false);
        reused.grab();
        QVERIFY(reused.hasCoverPicture());

        card.resize(300, card.heightForWidth(300));
        QVERIFY(!card.hasCoverPicture());
        card.grab(); // the earlier size stands in meanwhile
        QVERIFY(QTest::qWaitFor([&card] { return card.hasCoverPicture(); }, 10000));
    }

    void remoteImageStates()
    {
        ORemoteImage none(std::nullopt, ORemoteImage::ContentMode::Fill, new QLabel("…"), new QLabel("x"));
        QVERIFY(!none.hasImage());
        QVERIFY(!none.hasFailed()); // no address: the failure view, without a load
        // Without this the view could find the picture in memory at once, and there would be no
        // running load to overtake.
        OImageLoader::shared().clearMemory();
        ORemoteImage view(QUrl(m_server.url("/cover.png")), ORemoteImage::ContentMode::Fit, nullptr, nullptr);
        QVERIFY(!view.hasImage());
        // The address changes while the first load runs: its result never lands here.
        view.setUrl(QUrl(m_server.url("/missing-too.png")));
        QVERIFY(QTest::qWaitFor([&view] { return view.hasFailed(); }, 10000));
        QVERIFY(!view.hasImage());
        // Waits until the first address has been fetched, so that its late result has come in
        // before the view is checked again.
        QVERIFY(QTest::qWaitFor(
            [this] { return OImageLoader::shared().cached(QUrl(m_server.url("/cover.png"))).has_value(); }, 10000));
        QVERIFY(!view.hasImage());
        // Back to an address in memory: shown at once; then to none: the picture stays.
        view.setUrl(QUrl(m_server.url("/cover.png")));
        QVERIFY(view.hasImage());
        view.setUrl(std::nullopt);
        QVERIFY(view.hasImage());
        // Fit takes the smaller scale, 100 / 200 = 0.5, and centres 100 by 50 with 25 above. Fill
        // takes the larger, 100 / 100 = 1, so 200 by 100 hangs over by 50 on either side.
        QCOMPARE(ORemoteImage::placement(QSizeF(200, 100), QRectF(0, 0, 100, 100), ORemoteImage::ContentMode::Fit),
                 QRectF(0, 25, 100, 50));
        QCOMPARE(ORemoteImage::placement(QSizeF(200, 100), QRectF(0, 0, 100, 100), ORemoteImage::ContentMode::Fill),
                 QRectF(-50, 0, 200, 100));
    }

    void cardPresentation()
    {
        PlannerIdea i = idea("1", QString());
        i.thumbnailUrl = QStringLiteral("https://example.com/t.jpg");
        i.thumbnailWidth = 1200;
        i.thumbnailHeight = 600;
        IdeaVisualCard card(i, {}, false, true);
        // The ratio is width over height: 1200 / 600 = 2. Without a usable height it falls back to
        // 0.8.
        QCOMPARE(card.coverRatio(), 2.0);
        i.thumbnailHeight = 0;
        card.setIdea(i, {}, false);
        QCOMPARE(card.coverRatio(), 0.8);
        i.thumbnailUrl.reset();
        i.imageUrl = QStringLiteral("https://example.com/i.jpg");
        // The size is whole again, yet the ratio stays 0.8: the thumbnail's measurements do not
        // speak for an idea that has just an image address.
        i.thumbnailHeight = 600;
        card.setIdea(i, {}, false);
        QCOMPARE(card.coverRatio(), 0.8);
        QCOMPARE(card.titleText(), QStringLiteral("Untitled idea"));

        PlannerIdea pending = idea("2", QString());
        // Pending needs both the exact lower-case status and a source address; the capitalised
        // status further down does not count.
        pending.thumbnailStatus = QStringLiteral("pending");
        card.setIdea(pending, {}, false);
        QVERIFY(!card.isThumbnailPending()); // no source address
        pending.sourceUrl = QStringLiteral("https://www.youtube.com/watch?v=1");
        card.setIdea(pending, {}, false);
        QVERIFY(card.isThumbnailPending());
        pending.thumbnailStatus = QStringLiteral("Pending");
        card.setIdea(pending, {}, false);
        QVERIFY(!card.isThumbnailPending());

        PlannerIdea text = idea("3", QStringLiteral("   "));
        text.note = QStringLiteral(" \n ");
        text.sourceUrl = QStringLiteral("https://shop.www.example.com/x");
        card.setIdea(text, {}, false);
        QCOMPARE(card.headline(), QStringLiteral("shop.example.com"));
        text.sourceUrl = QStringLiteral("not an address");
        card.setIdea(text, {}, false);
        QCOMPARE(card.headline(), QString());

        text.voiceUrl = QStringLiteral("https://example.com/v.m4a");
        card.setIdea(text, {}, false);
        QCOMPARE(card.voiceText(), QStringLiteral("Voice note"));
        text.voiceDurationSeconds = 42;
        card.setIdea(text, {}, false);
        QCOMPARE(card.voiceText(), QStringLiteral("42s"));

        // An id the catalog does not know is skipped, so four ids give three tags.
        text.tagIds = {"a", "missing", "b", "c"};
        const QList<PlannerTag> catalog{tag("a", "A", "teal"), tag("b", "B", "rose"), tag("c", "C", "blue")};
        card.setIdea(text, catalog, false);
        QCOMPARE(card.matchedTags().size(), 3);

        // Archived wins over promoted while both are set; with the archive flag cleared the same
        // idea reads On board.
        text.isArchived = true;
        text.promotedAt = QStringLiteral("2026-01-01T00:00:00Z");
        card.setIdea(text, catalog, false);
        QCOMPARE(card.metaText(), QStringLiteral("Archived"));
        QVERIFY(!card.isUnread());
        text.isArchived = false;
        card.setIdea(text, catalog, false);
        QCOMPARE(card.metaText(), QStringLiteral("On board"));
        // isHidden() asks about the button's own flag; isVisible() would be false anyway because
        // this card is not shown.
        QVERIFY(card.promoteButton()->isHidden());
    }

    // A just-saved idea read "in 0 sec.": its age goes through the same "now" as every other age.
    void aJustSavedIdeaReadsNow_data()
    {
        QTest::addColumn<int>("secondsAgo");
        QTest::newRow("this instant") << 0;
        // A negative age puts createdAt after now: minus 3 gives 12:00:03 against a now of
        // 12:00:00.
        QTest::newRow("a clock a little behind the server's") << -3;
        QTest::newRow("two minutes ago") << 120;
    }
    void aJustSavedIdeaReadsNow()
    {
        QFETCH(int, secondsAgo);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
        PlannerIdea saved = idea("n", QStringLiteral("Fresh"));
        saved.createdAt = now.addSecs(-secondsAgo).toString(Qt::ISODateWithMs);
        IdeaVisualCard card(saved, {}, false, true);
        // Fixes the card's clock, so the expected text does not depend on when the test runs.
        card.setNow(now);
        QCOMPARE(card.metaText(), RelativeDate::sinceTimestamp(saved.createdAt, now, QLocale().name()));
        QVERIFY2(!card.metaText().startsWith(QStringLiteral("in ")), qPrintable(card.metaText()));
    }

    void cardButtonsAndPromotion()
    {
        PlannerIdea i = idea("p", QStringLiteral("Sunset timelapse"));
        i.platform = ContentPlatform::Youtube;
        i.thumbnailUrl = m_server.url("/cover.png");
        IdeaVisualCard card(i, {}, false, true);
        card.resize(240, card.heightForWidth(240));
        QVERIFY(card.showsPlayBadge());
        QSignalSpy favourite(&card, &IdeaVisualCard::favoriteRequested);
        QSignalSpy promote(&card, &IdeaVisualCard::promoteRequested);
        QTest::mouseClick(card.favoriteButton(), Qt::LeftButton, {}, QPoint(11, 11));
        QTest::mouseClick(card.promoteButton(), Qt::LeftButton, {}, QPoint(11, 11));
        QCOMPARE(favourite.size(), 1);
        QCOMPARE(promote.size(), 1);
        // The grid's star reads as the list's does.
        QCOMPARE(card.favoriteButton()->accessibleName(), QStringLiteral("Favorite"));
        PlannerIdea starred = i;
        starred.isFavorited = true;
        QCOMPARE(IdeaVisualCard(starred, {}, false, true).favoriteButton()->accessibleName(), QStringLiteral("Unfavorite"));
        card.setIdea(i, {}, true);
        QVERIFY(!card.promoteButton()->isEnabled());

        // The same idea turns from unpromoted to promoted on a living card, which is what starts
        // the confirmation. It takes the place of the play badge until it ends by itself.
        i.promotedAt = QStringLiteral("2026-01-01T00:00:00Z");
        card.setIdea(i, {}, false);
        QVERIFY(card.isShowingConfirmation());
        QVERIFY(!card.showsPlayBadge());
        QTRY_VERIFY_WITH_TIMEOUT(!card.isShowingConfirmation(), 5000);
        QVERIFY(card.showsPlayBadge());
        // A card first shown for a promoted idea never confirms.
        IdeaVisualCard already(i, {}, false, true);
        QVERIFY(!already.isShowingConfirmation());
        // Nor does a card the grid hands from an unpromoted idea to another, promoted one.
        PlannerIdea other = idea("other", QStringLiteral("Other"));
        IdeaVisualCard reused(other, {}, false, true);
        // The id changes from other to p here, so the promotion date is not taken as a promotion
        // that has just happened.
        reused.setIdea(i, {}, false);
        QVERIFY(!reused.isShowingConfirmation());
    }

    void gridPictures_data()
    {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::Light;
        QTest::newRow("dark") << Appearance::Dark;
    }

    void gridPictures()
    {
        QFETCH(Appearance, appearance);
        const QList<PlannerTag> catalog{tag("a", "Travel", "teal"), tag("b", "Recipes", "#E11D48"),
                                        tag("c", "Gear", "blue")};
        QList<PlannerIdea> ideas;
        PlannerIdea a = idea("a", QStringLiteral("Cold brew at home, the slow way #coffee"));
        a.platform = ContentPlatform::Youtube;
        a.thumbnailUrl = m_server.url("/cover.png");
        a.thumbnailWidth = 300;
        a.thumbnailHeight = 200;
        a.tagIds = {"a", "b", "c"};
        a.isFavorited = true;
        ideas << a;
        PlannerIdea b = idea("b", QString());
        b.note = QStringLiteral("Try a one-take walking tour of the old town, no cuts at all");
        b.voiceUrl = QStringLiteral("https://example.com/v.m4a");
        b.voiceDurationSeconds = 42;
        ideas << b;
        PlannerIdea c = idea("c", QStringLiteral("Gear list"));
        c.sourceUrl = QStringLiteral("https://www.example.com/post");
        c.thumbnailStatus = QStringLiteral("pending");
        c.platform = ContentPlatform::Instagram;
        c.isRead = true;
        ideas << c;
        PlannerIdea d = idea("d", QString());
        d.promotedAt = QStringLiteral("2026-01-01T00:00:00Z");
        d.isRead = true;
        ideas << d;
        PlannerIdea e = idea("e", QStringLiteral("Broken cover"));
        e.imageUrl = m_server.url("/missing-cover.png");
        e.isArchived = true;
        ideas << e;

        // The grid hands over the cell's existing widget, if it has one, and takes back the one to
        // show: a card is refilled and kept, otherwise a new one is made. The lambda holds the
        // catalog by reference, so the catalog is declared first and outlives the grid.
        IdeaMasonryGrid grid(12, [&catalog](const PlannerIdea &i, QWidget *existing) -> QWidget * {
            if (auto *card = qobject_cast<IdeaVisualCard *>(existing)) {
                card->setIdea(i, catalog, false);
                return card;
            }
            return new IdeaVisualCard(i, catalog, false, true);
        });
        grid.setIdeas(ideas);
        QWidget page;
        page.setAutoFillBackground(true);
        grid.setParent(&page);
        grid.move(16, 16);
        grid.resize(760, 10);
        page.show();
        // The height depends on the width, so the grid first gets its width of 760 and then the
        // height that goes with it. 760 holds three columns: 3 * 230 + 2 * 12 = 714 fits, while
        // four would need 956.
        grid.resize(760, grid.heightForWidth(760));
        QCOMPARE(grid.columnCount(), 3);
        // Let the cover arrive, made for the card's size, then paint.
        grid.grab();
        auto *firstCard = qobject_cast<IdeaVisualCard *>(grid.cellAt(0, 0));
        QVERIFY(firstCard);
        QVERIFY(QTest::qWaitFor([firstCard] { return firstCard->hasCoverPicture(); }, 10000));
        page.resize(792, grid.height() + 32);
        const QImage image = render(page, appearance, QStringLiteral("idea-grid"));
        // The first card's cover shows the picture's orange quarter at its top left.
        const QRect first = grid.cellAt(0, 0)->geometry().translated(grid.pos());
        QVERIFY(contains(image, QRect(first.left() + 40, first.top() + 40, 10, 10), QColor(0xf5, 0x9e, 0x0b), 20));
        // Ideas go to the shortest column by estimated height. a counts 200 / 300 + 0.32, about
        // 0.99, and b and c count 0.94, so d goes under b, the leftmost of the two shortest, and e
        // under c.
        QCOMPARE(grid.split(), (QList<QStringList>{{"a"}, {"b", "d"}, {"c", "e"}}));
        grid.setParent(nullptr); // the page goes first and must not delete it
    }

    void gridColumnsFollowWidth()
    {
        IdeaMasonryGrid grid(12,
                             [](const PlannerIdea &, QWidget *existing) { return existing ? existing : new QWidget; });
        grid.setIdeas({idea("1", "a"), idea("2", "b"), idea("3", "c")});
        QCOMPARE(grid.columnCount(), 2);
        grid.resize(1440, 300);
        grid.show(); // the first width applies at once
        QCOMPARE(grid.columnCount(), 6);
        // 713 is one short of the 714 that three columns need. The count follows after the width
        // has settled, so it still reads 6 right after the resize.
        grid.resize(713, 300);
        QCOMPARE(grid.columnCount(), 6);
        QTRY_COMPARE_WITH_TIMEOUT(grid.columnCount(), 2, 5000);
        // Away and back within the settling time: nothing changes.
        grid.resize(1000, 300);
        grid.resize(700, 300);
        // Waits twice the settling time, so a change set off by the brief 1000, wide enough for
        // four columns, would have come through.
        QTest::qWait(IdeaMasonryGrid::settleMs * 2);
        QCOMPARE(grid.columnCount(), 2);

        IdeaMasonryGrid fixed(0, 12,
                              [](const PlannerIdea &, QWidget *existing) { return existing ? existing : new QWidget; });
        // A repeated id keeps both entries, and the second gets a widget of its own instead of
        // taking over the first one's.
        fixed.setIdeas({idea("1", "a"), idea("2", "b"), idea("1", "dup")});
        fixed.resize(900, 300);
        fixed.show();
        QCOMPARE(fixed.columnCount(), 1);
        QCOMPARE(fixed.split(), (QList<QStringList>{{"1", "2", "1"}}));
        QVERIFY(fixed.cellAt(0, 2) && fixed.cellAt(0, 2) != fixed.cellAt(0, 0));
    }
};

QTEST_MAIN(TestIdeaComponents)
#include "tst_ideacomponents.moc"
