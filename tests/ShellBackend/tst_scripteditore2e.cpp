// The script editor against the local backend, through the card inspector: a seeded script with
// a figure, an embed, a toggle holding a list, to-dos, a mention and span styles loads, takes typed
// formatting and comes back byte for byte; a pasted picture is uploaded and shown; quitting within
// the typing pause still stores the text; a file over 40 MiB is refused; figures already in a script
// show their pictures from the media host, and only pictures it may show.
#include "OlvarApp/CardInspector/CardDetailInspector.h"
#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptField.h"
#include "OlvarApp/Script/ScriptImageUploadButton.h"
#include "OlvarApp/Script/ScriptImageUploadCoordinator.h"
#include "OlvarApp/Script/ScriptTextView.h"
#include "OlvarApp/Services/PendingSaveRegistry.h"
#include "OlvarApp/Shell/QuitProtocol.h"
#include "OlvarCore/Script/ScriptHTMLDeserializer.h"
#include "OlvarCore/Script/ScriptHTMLSerializer.h"
#include "OlvarCore/Script/ScriptImageBlock.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarData/Media/MediaFetch.h"
#include "OlvarUI/Images/ImageLoader.h"
#include "tests/OlvarDataBackend/AuthSessionHarness.h"
#include "tests/OlvarDataBackend/SignedInBackend.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QImage>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTimer>

using namespace BackendFixture;

namespace {

// In milliseconds. The waiting macros stop as soon as their condition holds, so only a failing run
// spends the whole time.
constexpr int patience = 30000;

// Has to survive loading and saving unchanged, attribute order included: a test looks for exactly
// this text in the saved draft.
const QString embed = QStringLiteral("<iframe src=\"https://example.com/embed/1\" width=\"560\"></iframe>");
// Unlike the embed, this is compared in the form the serializer gives it, not character by
// character with this literal.
const QString toggle = QStringLiteral("<details><summary>B-roll</summary><ul><li><p>street</p></li></ul></details>");

// The order matters. The first test expects the heading, the embed, the toggle and the checked
// to-do in the first four lines of the editor's plain text.
QString seededScript()
{
    return QStringLiteral("<h2>Cold open</h2>") + embed + toggle
        + QStringLiteral("<ul data-type=\"taskList\"><li data-checked=\"true\"><p>Charge</p></li>"
                         "<li data-checked=\"false\"><p>Book</p></li></ul>"
                         "<p>Ask <span data-type=\"mention\" data-id=\"u1\" data-value=\"Ana\" class=\"mention\">@Ana</span>"
                         " about <span style=\"color:#dc2626;font-size:1.3em\">the reveal</span></p>");
}

// A signed-in user's card whose script the test seeds, and the user's boards store.
struct ScriptCard
{
    // Declared before the store because the store's constructor takes the client and user id from
    // it. Members are destroyed in reverse, so the store also goes first.
    SignedInBackend backend;
    QString card;
    BoardsStore store;

    // Board and card are inserted with SQL, so the script reaches the database without passing
    // through the editor's serializer. An insert that returns no row leaves an empty id, because
    // value() falls back to a default.
    ScriptCard(const QString &tag, const QString &script)
        : backend(tag)
        , store(backend.online, backend.user.id, std::nullopt)
    {
        const QString board = sql("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Channel') "
                                  "RETURNING id",
                                  {backend.user.id.toUtf8()})
                                  .value(0)
                                  .value(0);
        // The script travels as a bound parameter, so the quotes in its HTML need no escaping.
        card = sql("INSERT INTO public.planner_cards (board_id, user_id, title, position, status, script) "
                   "VALUES ($1::uuid, $2::uuid, 'Card', 0, 'idea', $3) RETURNING id",
                   {board.toUtf8(), backend.user.id.toUtf8(), script.toUtf8()})
                   .value(0)
                   .value(0);
        await(store.listBoards());
    }

    // The script as the server has it, read over the same REST interface the application uses.
    QString storedScript()
    {
        // Each call fetches the card again, which lets the retrying comparisons poll it. A card
        // that isn't found reads as an empty script.
        const std::optional<PlannerCard> stored = await(store.fetchCard(card));
        return stored ? stored->script : QString();
    }

    // Loads the card from the server on each call, so a second inspector shows what was stored and
    // not what the first had in memory. The inspector keeps a pointer to this object's store and
    // must be destroyed before it; the tests declare the ScriptCard first for that reason.
    std::unique_ptr<CardDetailInspector> inspector()
    {
        const std::optional<PlannerCard> loaded = await(store.fetchCard(card));
        auto made = std::make_unique<CardDetailInspector>(nullptr, &store, *loaded, CardDetailInspector::CloseAction(),
                                                          nullptr, backend.online);
        // Short, so that a committed change is saved almost at once. A test that needs another
        // delay sets it again on the returned inspector.
        made->editor()->setSaveDelay(std::chrono::milliseconds(30));
        made->resize(480, 1400);
        made->show();
        return made;
    }
};

// The field belongs to the inspector, so the pointer is dead once the inspector is reset. It is
// null if there is no child of that name and type.
ScriptField *scriptField(CardDetailInspector &inspector)
{
    return inspector.findChild<ScriptField *>(QStringLiteral("scriptField"));
}

// Encodes in memory. One flat colour compresses to few bytes, which leaves paddedTo room to fill
// up to an exact size.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x2563EB));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// A new UUID on each call makes two figures of the same address distinct blocks. The numbers 1200
// and 800 are the same for every figure, also for one whose served picture is 40 by 30.
QString figure(const QString &url)
{
    return ScriptImageBlock::figure(QUuid::createUuid().toString(QUuid::WithoutBraces), url, 1200, 800);
}

// A picture followed by padding up to `size` bytes: it still decodes.
QByteArray paddedTo(const QByteArray &picture, qsizetype size)
{
    // PNG data ends with its own end chunk, so a decoder doesn't need the zeros behind it. The
    // size must not be below that of the picture, or nothing is added and the result is longer
    // than asked.
    return picture + QByteArray(size - picture.size(), '\0');
}

} // namespace

// Tests that open an inspector create their own card, but the save registry, the image memory and
// the clipboard are shared by the whole process. A test that depends on one of them sets it up
// first.
class TestScriptEditorEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // The settings are cleared last, once the process is isolated and the standard paths are in
    // test mode.
    void initTestCase()
    {
        AuthSessionHarness::isolateProcess();
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
    }
    // Runs before each test, so that a save left registered by one can't keep the next from seeing
    // an empty registry.
    void init() { PendingSaveRegistry::reset(); }

    // Follows typed keys through the document, the draft and the delayed save to the server, then
    // back into a new inspector.
    void typedFormattingReachesTheScriptAndTheRestStaysByteForByte()
    {
        ScriptCard f("script-typed", seededScript());
        auto inspector = f.inspector();
        ScriptField *field = scriptField(*inspector);
        QVERIFY(field);
        ScriptTextView *editor = field->editor();
        // The embed and the toggle each take one object replacement character on a line of their
        // own, and a checked to-do starts with a ballot box and a tab.
        QVERIFY(editor->toPlainText().startsWith(QStringLiteral("Cold open\n\uFFFC\n\uFFFC\n\u2611\tCharge")));
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        // Ctrl+B is pressed again before the space is typed, so the space falls outside the bold
        // run: "<strong>Bold</strong> plain".
        QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("Bold"));
        QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral(" plain"));
        // Moves the text into the draft now instead of after the typing pause. The draft's own
        // save delay still follows.
        field->controller()->commitHTML();

        // The writer's own form of the seeded script, then the typed paragraph.
        const QString expected = ScriptHTMLSerializer::html(ScriptHTMLDeserializer::blocks(seededScript()))
            + QStringLiteral("<p><strong>Bold</strong> plain</p>");
        QTRY_COMPARE_WITH_TIMEOUT(f.storedScript(), expected, patience);
        // The text can be on the server before the save has left the registry, so this is waited
        // for separately, before the inspector is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(PendingSaveRegistry::isEmpty(), patience);

        // Reopened, the same text comes back and commits to the same HTML.
        inspector.reset();
        auto again = f.inspector();
        // The expected text is already in the serializer's form, so reading and writing it once
        // more must change nothing.
        scriptField(*again)->controller()->commitHTML();
        QCOMPARE(again->editor()->draft().script, expected);
        QVERIFY(again->editor()->draft().script.contains(embed));
        QVERIFY(again->editor()->draft().script.contains(
            ScriptHTMLSerializer::html(ScriptHTMLDeserializer::blocks(toggle))));
    }

    void aPastedPictureIsUploadedAndShown()
    {
        ScriptCard f("script-paste", QStringLiteral("<p>Intro</p>"));
        auto inspector = f.inspector();
        ScriptField *field = scriptField(*inspector);
        ScriptTextView *editor = field->editor();
        editor->setFocus();
        // Puts the caret behind "Intro", so that the figure follows the paragraph, as the check on
        // the script's start requires.
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        // The clipboard takes ownership of the data, so it isn't deleted here.
        auto *data = new QMimeData;
        data->setData(QStringLiteral("image/png"), png(320, 200));
        QApplication::clipboard()->setMimeData(data);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        // The upload must already be running when the key press returns. Otherwise the next wait
        // would succeed before anything had started.
        QVERIFY(field->controller()->isUploadingImage());
        QTRY_VERIFY_WITH_TIMEOUT(!field->controller()->isUploadingImage(), patience);
        const QString script = inspector->editor()->draft().script;
        QVERIFY2(script.startsWith(QStringLiteral("<p>Intro</p><figure data-type=\"image\"")), qPrintable(script));
        // The closing tag has 9 characters and "<p>Intro</p>" has 12. With the closing tag at 200,
        // end is 209 and mid(12, 197) cuts out exactly the figure.
        const qsizetype end = script.indexOf(QStringLiteral("</figure>")) + 9;
        const std::optional<QUrl> url = ScriptImageBlock::imageURL(script.mid(12, end - 12));
        QVERIFY(url);
        QVERIFY(!field->controller()->preview(*url).isNull());
        QTRY_COMPARE_WITH_TIMEOUT(f.storedScript(), script, patience);
        // A single paste must leave a single row. The count comes back as text.
        QCOMPARE(sql("SELECT count(*) FROM public.planner_script_images WHERE card_id = $1", {f.card.toUtf8()})
                     .value(0)
                     .value(0),
                 QStringLiteral("1"));
    }

    void quittingWithinThePauseStoresTheText()
    {
        ScriptCard f("script-quit", QStringLiteral("<p>Start</p>"));
        auto inspector = f.inspector();
        // Replaces the 30 ms from inspector(), so the timed save can't be what stores the text.
        inspector->editor()->setSaveDelay(std::chrono::hours(1));
        ScriptTextView *editor = scriptField(*inspector)->editor();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral(" now"));
        // The typed text is still only in the document. The flush has to commit it to the draft
        // and then save the draft.
        QVERIFY(scriptField(*inspector)->controller()->hasPendingCommit());
        // A grace period that never ends: only the flush answers.
        auto never = std::make_shared<QTimer>();
        // The coroutine resumes when the timer fires. The test shares ownership of the timer so
        // that it can end the wait itself.
        QuitProtocol quit([never]() -> QCoro::Task<void> {
            never->start(std::chrono::hours(1));
            co_await *never;
        }, {});
        // Connected before the request, so the answer can't be missed.
        QSignalSpy answered(&quit, &QuitProtocol::answered);
        QCOMPARE(quit.request(), QuitProtocol::Answer::Later);
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, patience);
        QCOMPARE(answered.first().first().toBool(), true);
        // Compared once, without retrying: the text has to be stored by the time the answer
        // arrives.
        QCOMPARE(f.storedScript(), QStringLiteral("<p>Start now</p>"));
        // Let the grace period end, so that nothing of it outlives the test.
        never->start(0);
        // Runs the event loop so that the timer fires and the coroutine finishes while the
        // protocol object still exists.
        QTest::qWait(20);
    }

    void storedFiguresShowTheirPictures()
    {
        const QString photo = servedFile(png(1200, 800), QStringLiteral("png"));
        // This file and the next hold the same picture and differ by one byte in length, so only
        // the limit can explain why one is shown and the other isn't.
        const QString atLimit
            = servedFile(paddedTo(png(40, 30), ScriptEditorController::previewByteLimit), QStringLiteral("png"));
        const QString overLimit
            = servedFile(paddedTo(png(40, 30), ScriptEditorController::previewByteLimit + 1), QStringLiteral("png"));
        // Served with a PNG extension although the content is SVG that refers to a local file. It
        // must give no preview.
        const QString svg = servedFile("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                                       "<image href=\"file:///etc/hostname\" width=\"64\" height=\"64\"/></svg>",
                                       QStringLiteral("png"));
        // Has the form of a media address, but the id is new, so there is no file behind it.
        const QString missing = info().mediaUrl + QStringLiteral("/planner/") + QUuid::createUuid().toString(QUuid::Id128)
            + QStringLiteral(".png");
        const QString script = QStringLiteral("<p>Intro</p>") + figure(photo) + figure(photo) + figure(atLimit)
            + figure(overLimit) + figure(svg) + figure(missing);
        ScriptCard f("script-previews", script);
        // The loader is shared by the process. A picture already in its memory would be shown
        // without the download this test expects.
        OImageLoader::shared().clearMemory();

        auto inspector = f.inspector();
        ScriptField *field = scriptField(*inspector);
        ScriptEditorController *controller = field->controller();
        QSignalSpy finished(controller, &ScriptEditorController::previewFinished);
        // One download per address, whatever the number of figures showing it.
        const QStringList all{photo, atLimit, overLimit, svg, missing};
        // Checked before the event loop runs again, while none of the downloads can have finished.
        for (const QString &url : all)
            QVERIFY2(controller->isLoadingPreview(QUrl(url)), qPrintable(url));
        // Six figures but five addresses, so five signals. Refused and missing pictures finish
        // too.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), all.size(), patience);
        // Leaves time for a surplus signal, such as a second one for the repeated photo, to show
        // up in the count.
        QTest::qWait(50);
        QCOMPARE(finished.count(), all.size());

        // The width is reduced to 640 and the height follows: 800 * 640 / 1200 = 426.7, rounded to
        // 427. The 40 by 30 picture is not enlarged.
        QCOMPARE(controller->preview(QUrl(photo)).size(), QSize(640, 427));
        QCOMPARE(controller->preview(QUrl(atLimit)).size(), QSize(40, 30));
        for (const QString &refused : {overLimit, svg, missing})
            QVERIFY2(controller->preview(QUrl(refused)).isNull(), qPrintable(refused));
        // A preview is no edit: nothing to undo or to commit, and the script commits as it was stored.
        QVERIFY(!controller->document()->isUndoAvailable());
        QVERIFY(!controller->hasPendingCommit());
        controller->commitHTML();
        QCOMPARE(inspector->editor()->draft().script,
                 ScriptHTMLSerializer::html(ScriptHTMLDeserializer::blocks(script)));
        // A picture to look at; no check depends on it.
        field->grab().save(QStringLiteral(OLVAR_PICTURES_DIR "/script-stored-figures.png"));

        // Seen once, the picture shows at once in the next editor; a refused one is asked again.
        inspector.reset();
        auto again = f.inspector();
        ScriptEditorController *next = scriptField(*again)->controller();
        QVERIFY(!next->isLoadingPreview(QUrl(photo)));
        QVERIFY(!next->preview(QUrl(photo)).isNull());
        QVERIFY(next->isLoadingPreview(QUrl(missing)));
        QSignalSpy settled(next, &ScriptEditorController::previewFinished);
        // The three without a preview, overLimit, svg and missing, are requested again. The other
        // two come from memory.
        QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 3, patience);
    }

    // A host that takes the connection and never answers: the download gives up at its limit.
    void aSilentMediaHostTimesOut()
    {
        // This test creates no signed-in backend, so it hands over the media configuration itself
        // before fetching.
        OlvarSupabase::trustMedia(SignedInBackend::fixtureConfig());
        QTcpServer silent;
        // The system completes connections to a listening socket by itself. As the test never
        // takes one up, the request gets no reply. The port is chosen by the system.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QUrl url(info().mediaUrl + QStringLiteral("/planner/") + QUuid::createUuid().toString(QUuid::Id128)
                 + QStringLiteral(".png"));
        // Only the port changes; host and path keep the form of a media address.
        url.setPort(silent.serverPort());
        QNetworkAccessManager network;
        QString failure;
        try {
            await(MediaFetch::fetch(&network, url, {ScriptEditorController::previewByteLimit, std::chrono::milliseconds(300), true}));
        } catch (const std::runtime_error &error) {
            // Stays empty if the fetch returns normally, which fails the comparison below.
            failure = QString::fromUtf8(error.what());
        }
        QCOMPARE(failure, QStringLiteral("timed out"));
    }

    void aFileOverFortyMegabytesIsRefused()
    {
        ScriptCard f("script-large", QStringLiteral("<p>x</p>"));
        auto inspector = f.inspector();
        auto *button = scriptField(*inspector)->findChild<ScriptImageUploadButton *>();
        QVERIFY(button);
        QTemporaryDir dir;
        QFile large(dir.filePath(QStringLiteral("large.png")));
        QVERIFY(large.open(QIODevice::WriteOnly));
        const QByteArray head = png(8, 8);
        // A real PNG start, so that the size is the reason for the refusal and not unreadable
        // content.
        large.write(head);
        // 40 * 1024 * 1024 = 41,943,040, plus one byte: the smallest size over the limit.
        QVERIFY(large.resize(41'943'041));
        large.close();
        scriptField(*inspector)->editor()->setFocus();
        // Accepting only means that the work has begun. The refusal arrives later as the error
        // message.
        QVERIFY(button->coordinator()->accept({large.fileName(), {}}));
        QTRY_VERIFY_WITH_TIMEOUT(button->coordinator()->errorMessage().has_value(), patience);
        QCOMPARE(*button->coordinator()->errorMessage(),
                 PlannerImageUpload::UploadError(PlannerImageUpload::UploadError::Kind::SourceTooLarge).description());
        // The same file would be too large again, so no retry is offered.
        QVERIFY(!button->coordinator()->canRetry());
        QVERIFY(button->errorAlert());
        QCOMPARE(f.storedScript(), QStringLiteral("<p>x</p>"));
    }
};

QTEST_MAIN(TestScriptEditorEndToEnd)
#include "tst_scripteditore2e.moc"
