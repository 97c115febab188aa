// The real program under Xvfb, against the local backend: a card whose script holds a picture
// stored on the https media host opens in the boards screen's panel; a line typed on the keyboard,
// with a word made bold from the toolbar, reaches the card's row exactly; focus mode opens over
// the window and closes with the keyboard back in the script. Then the server refuses the card's
// saves: the next line stays in the editor, an alert tells of the failure, the row keeps the old
// script, and the card's Save stores the line, once, when saves are taken again. Then the format
// shortcuts on the keyboard mark a typed line's words and tick a to-do line's box, and a picture
// pasted from the X clipboard is uploaded and shown in the script. The clicks and what is on screen
// go through script_editor_on_screen.py; the suite checks the server and refuses the saves. Light
// and dark, photographed into the build folder's pictures/.

#include "OlvarCore/Script/ScriptHTMLDeserializer.h"
#include "OlvarCore/Script/ScriptHTMLSerializer.h"
#include "OlvarCore/Script/ScriptImageBlock.h"
#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramOnScreen.h"
#include "tests/ShellBackend/ScriptOnScreen.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

using namespace BackendFixture;

namespace {

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// A picture put in the media host's folder as an upload would be; its address on the host.
QString servedPicture()
{
    QImage image(1200, 675, QImage::Format_RGB32);
    image.fill(QColor(0x0d9488));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 450, 1200, 225), QColor(0xf59e0b));
    painter.end();
    return servedFile(png(image), QStringLiteral("png"));
}

// The pasted picture: a colour nothing else on screen has, so that a photograph tells it.
const QColor pastedColour(0x84cc16);

QString storedScript(const QString &card)
{
    return sql("SELECT script FROM public.planner_cards WHERE id = $1::uuid", {card.toUtf8()}).value(0).value(0);
}

// The card's script once the server holds what is wanted, or as it is after a minute of saving.
QString storedOnce(const QString &card, const std::function<bool(const QString &)> &wanted)
{
    QString script = storedScript(card);
    for (QDeadlineTimer deadline(60000); !wanted(script) && !deadline.hasExpired(); script = storedScript(card))
        QTest::qWait(300);
    return script;
}

// The upload is sent again as JPEG, which moves a colour a little.
bool near(QRgb seen, QColor colour)
{
    const auto close = [](int a, int b) { return std::abs(a - b) <= 8; };
    return close(qRed(seen), colour.red()) && close(qGreen(seen), colour.green()) && close(qBlue(seen), colour.blue());
}

// How much of a photograph is the colour.
qsizetype pixelsOf(const QString &photograph, QColor colour)
{
    const QImage image = QImage(photograph).convertToFormat(QImage::Format_RGB32);
    qsizetype count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        count += std::count_if(line, line + image.width(), [&colour](QRgb seen) { return near(seen, colour); });
    }
    return count;
}

// Saves of one card fail at the server while this lives, and it counts them: a sequence keeps its
// count through the refused transaction. The trigger runs as its owner: the server's caller has no
// right to the sequence, and a refusal for want of that right would count nothing.
class RefusedSaves
{
public:
    explicit RefusedSaves(const QString &card)
        : m_name(QStringLiteral("refuse_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        sql(QStringLiteral("CREATE SEQUENCE public.%1").arg(m_name).toUtf8());
        sql(QStringLiteral("CREATE FUNCTION public.%1() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
                           "SET search_path = pg_catalog, public AS $$ BEGIN "
                           "IF NEW.id = '%2'::uuid THEN PERFORM nextval('public.%1'); "
                           "RAISE EXCEPTION 'saves of this card are refused'; END IF; RETURN NEW; END $$")
                .arg(m_name, card)
                .toUtf8());
        sql(QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON public.planner_cards FOR EACH ROW EXECUTE FUNCTION "
                           "public.%1()")
                .arg(m_name)
                .toUtf8());
    }
    ~RefusedSaves() { end(); }

    int refusals() const
    {
        return sql(QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM public.%1")
                       .arg(m_name)
                       .toUtf8())
            .value(0)
            .value(0)
            .toInt();
    }

    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        sql(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON public.planner_cards").arg(m_name).toUtf8());
        sql(QStringLiteral("DROP FUNCTION IF EXISTS public.%1()").arg(m_name).toUtf8());
        sql(QStringLiteral("DROP SEQUENCE IF EXISTS public.%1").arg(m_name).toUtf8());
    }

private:
    QString m_name;
    bool m_ended = false;
};

void raiseFlag(const QString &flags, const char *name)
{
    QFile(flags + u'/' + QLatin1String(name)).open(QIODevice::WriteOnly);
}

} // namespace

class TestRealBinaryScriptEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const std::optional<QString> missing
            = ScriptOnScreen::missing({QStringLiteral("xdotool"), QStringLiteral("xwd"), QStringLiteral("xwdtopnm"),
                                       QStringLiteral("pnmtopng"), QStringLiteral("xclip")}))
            QSKIP(qPrintable(*missing));
    }

    void typeFormatAndKeepARefusedLine_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void typeFormatAndKeepARefusedLine()
    {
        QFETCH(QString, appearance);
        QTemporaryDir home;
        const User user = signedInUser(QStringLiteral("script-real"));
        const QString picture
            = ScriptImageBlock::figure(QUuid::createUuid().toString(QUuid::WithoutBraces), servedPicture(), 1200, 675);
        // The card's script with its to-do line's box ticked or not.
        const auto script = [&picture](bool ticked) {
            return QStringLiteral("<h2>Cold open</h2><ul><li data-checked=\"%1\">Book the crew</li></ul>"
                                  "<p>Start on the <em>street</em>.</p>")
                       .arg(ticked ? QStringLiteral("true") : QStringLiteral("false"))
                + picture + QStringLiteral("<p>Walk to the stall.</p>");
        };
        const QString seeded = script(false);
        const QString board = sql("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Channel') "
                                  "RETURNING id",
                                  {user.id.toUtf8()})
                                  .value(0)
                                  .value(0);
        const QString card
            = sql("INSERT INTO public.planner_cards (board_id, user_id, title, position, status, script) "
                  "VALUES ($1::uuid, $2::uuid, 'Night market', 0, 'idea', $3) RETURNING id",
                  {board.toUtf8(), user.id.toUtf8(), seeded.toUtf8()})
                  .value(0)
                  .value(0);
        const QString flags = home.filePath(QStringLiteral("flags"));
        QVERIFY(QDir().mkpath(flags));
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        QImage pastedImage(480, 270, QImage::Format_RGB32);
        pastedImage.fill(pastedColour);
        const QByteArray pasted = png(pastedImage);
        QFile pastedFile(home.filePath(QStringLiteral("pasted.png")));
        QVERIFY(pastedFile.open(QIODevice::WriteOnly) && pastedFile.write(pasted) == pasted.size());
        pastedFile.close();

        QProcessEnvironment env
            = ProgramOnScreen::signedIn(home, user, {{QStringLiteral("olvar.appearance"), appearance}});
        const Info backend = info();
        env.insert(QStringLiteral("OLVAR_MEDIA_URL"), backend.mediaUrl);
        env.insert(QStringLiteral("OLVAR_MEDIA_CA_FILE"), backend.mediaCaFile);
        env.insert(QStringLiteral("PROGRAM"), qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"));
        env.insert(QStringLiteral("CARD"), card);
        env.insert(QStringLiteral("APPEARANCE"), appearance);
        env.insert(QStringLiteral("PICTURES"), pictures);
        env.insert(QStringLiteral("FLAGS"), flags);
        env.insert(QStringLiteral("PASTED"), pastedFile.fileName());

        // What the card holds after each step: the seeded script as the editor writes it back, then
        // each typed line.
        const QString written = ScriptHTMLSerializer::html(ScriptHTMLDeserializer::blocks(seeded));
        const QString typed = written + QStringLiteral("<p>Hook line <strong>loud</strong>.</p>");
        const QString kept = typed + QStringLiteral("<p>Keep this.</p>");
        const QString formatted
            = ScriptHTMLSerializer::html(ScriptHTMLDeserializer::blocks(script(true)))
            + QStringLiteral("<p>Hook line <strong>loud</strong>.</p><p>Keep this.</p>")
            + QStringLiteral(
                  "<p>Keys make <strong>bold</strong>, <em>slanted</em>, <u>under</u> and <s>struck</s></p>");

        ScriptOnScreen run;
        QVERIFY(run.start(env, QSize(1400, 1500), QStringLiteral("script_editor_on_screen.py")));
        std::optional<RefusedSaves> refused;
        QString afterTyping;
        QString afterRefusal;
        int refusals = 0;
        QString afterSaving;
        QString afterShortcuts;
        QString afterPaste;
        std::optional<QDeadlineTimer> typedSaved;
        const auto has = [&flags](const char *name) { return QFile::exists(flags + u'/' + QLatin1String(name)); };
        QDeadlineTimer deadline(480000);
        while (run.isRunning() && !deadline.hasExpired()) {
            run.waitForFinished(300);
            if (has("typed") && !refused) {
                // The card saves after its pause; the saves are refused only once it has.
                if (!typedSaved)
                    typedSaved.emplace(60000);
                afterTyping = storedScript(card);
                if (afterTyping == typed || typedSaved->hasExpired()) {
                    refused.emplace(card);
                    raiseFlag(flags, "refusing");
                }
            }
            if (has("retyped") && refused && !has("refused") && refused->refusals() > 0)
                raiseFlag(flags, "refused");
            if (has("failed") && !has("restored")) {
                afterRefusal = storedScript(card);
                refusals = refused->refusals();
                refused->end();
                raiseFlag(flags, "restored");
            }
            if (has("saved") && !has("stored")) {
                afterSaving = storedOnce(card, [&kept](const QString &stored) { return stored == kept; });
                raiseFlag(flags, "stored");
            }
            if (has("formatted") && !has("checked")) {
                afterShortcuts = storedOnce(card, [&formatted](const QString &stored) { return stored == formatted; });
                raiseFlag(flags, "checked");
            }
            if (has("pasted") && !has("uploaded")) {
                // The seeded figure and the pasted one.
                afterPaste = storedOnce(
                    card, [](const QString &stored) { return stored.count(QStringLiteral("<figure")) == 2; });
                raiseFlag(flags, "uploaded");
            }
        }
        if (refused)
            refused->end();
        const QByteArray output = run.finish();
        qInfo().noquote() << output;
        QVERIFY2(run.succeeded(), "the walk failed: see its account above");

        // The typed line with its bold word, byte for byte; the figure and the rest as they were.
        QCOMPARE(afterTyping, typed);
        // Refused, the row kept what it had while the editor kept the line.
        QVERIFY(refusals >= 1);
        QCOMPARE(afterRefusal, typed);
        // Saved once the server took saves again.
        QCOMPARE(afterSaving, kept);

        // Each shortcut's mark on its word, and the to-do line ticked, byte for byte.
        QCOMPARE(afterShortcuts, formatted);

        // The pasted picture went up to the server, and the figure after the typed lines shows it
        // from where the server keeps it.
        QVERIFY2(afterPaste.startsWith(formatted), qPrintable(afterPaste));
        const qsizetype figure = afterPaste.indexOf(QStringLiteral("<figure"), formatted.size());
        QVERIFY2(figure >= 0, qPrintable(afterPaste));
        const std::optional<QUrl> url = ScriptImageBlock::imageURL(
            afterPaste.mid(figure, afterPaste.indexOf(QStringLiteral("</figure>"), figure) + 9 - figure),
            QUrl(info().mediaUrl).host());
        QVERIFY2(url, qPrintable(afterPaste));
        const QList<QStringList> uploads
            = sql("SELECT url, file_name FROM public.planner_script_images WHERE card_id = $1::uuid", {card.toUtf8()});
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(url->toString(), uploads.value(0).value(0));
        const QImage uploaded(QDir(info().dataDir).filePath(QStringLiteral("media/") + uploads.value(0).value(1)));
        QCOMPARE(uploaded.size(), pastedImage.size());
        QVERIFY(near(uploaded.pixel(uploaded.rect().center()), pastedColour));
        // On screen: the picture's colour shows once it is pasted, and not before.
        const QString photographs = pictures + QStringLiteral("/script-real-%1-") + appearance + QStringLiteral(".png");
        QCOMPARE(pixelsOf(photographs.arg(QStringLiteral("shortcuts")), pastedColour), 0);
        QVERIFY(pixelsOf(photographs.arg(QStringLiteral("pasted")), pastedColour) > 100 * 100);
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryScriptEditor)
#include "tst_realbinaryscripteditor.moc"
