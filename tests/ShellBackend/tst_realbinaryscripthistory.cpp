// The real program under Xvfb, against the local backend: a card with three saved script versions
// opens in the boards screen's panel; its version history lists them, shows a comparison, names
// the oldest as typed and restores the one before the newest; then the teleprompter opens full
// screen and black, plays, mirrors and is left with Escape. The clicks and keys go through
// script_history_on_screen.py; the suite checks the server and the pictures, in light and dark.

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramOnScreen.h"
#include "tests/ShellBackend/ScriptOnScreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

namespace {

const QSize screen(1400, 1000);

QString one(const QByteArray &query, const QList<QByteArray> &parameters)
{
    return sql(query, parameters).value(0).value(0);
}

void addVersion(const QString &card, const QString &user, const QString &html, const QString &text,
                const QString &createdAt, const QString &name = QString())
{
    sql("INSERT INTO public.planner_card_script_versions (card_id, user_id, field, content_html, content_text, "
        "word_count, name, created_at) VALUES ($1::uuid, $2::uuid, 'script', $3, $4, $5::int, nullif($6, ''), "
        "$7::timestamptz)",
        {card.toUtf8(), user.toUtf8(), html.toUtf8(), text.toUtf8(),
         QByteArray::number(text.split(u' ', Qt::SkipEmptyParts).size()), name.toUtf8(), createdAt.toUtf8()});
}

// A script long enough to scroll for a while on a full screen, as HTML and as its plain text; the
// versions differ in a word or two of every beat.
struct Script
{
    QString html;
    QString text;
};

Script readingScript(const QString &desk, const QString &verb)
{
    Script out{QStringLiteral("<h2>Cold open</h2>"), QStringLiteral("Cold open")};
    for (int i = 1; i <= 24; ++i) {
        const QString beat = QStringLiteral("Beat %1: we open on the %2, then cut to the %3 [pause] and %4 through "
                                            "every step of the edit slowly.");
        out.html += QStringLiteral("<p>") + beat.arg(i).arg(desk, QStringLiteral("<strong>reveal</strong>"), verb) + QStringLiteral("</p>");
        out.text += u'\n' + beat.arg(i).arg(desk, QStringLiteral("reveal"), verb);
    }
    return out;
}

// The share of the picture's pixels that are near black, and whether its four corners are.
struct Darkness
{
    double share = 0;
    bool corners = false;
};

Darkness darknessOf(const QImage &image)
{
    Darkness out;
    if (image.isNull())
        return out;
    qint64 dark = 0;
    qint64 all = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4, ++all)
            dark += qGray(image.pixel(x, y)) < 40;
    }
    out.share = double(dark) / double(all);
    out.corners = true;
    for (const QPoint corner : {QPoint(2, 2), QPoint(image.width() - 3, 2), QPoint(2, image.height() - 3),
                                QPoint(image.width() - 3, image.height() - 3)})
        out.corners = out.corners && qGray(image.pixel(corner)) < 16;
    return out;
}

// Near-white pixels along the bottom, where the panel's round white play button sits while shown.
int brightAlongTheBottom(const QImage &image)
{
    int bright = 0;
    for (int y = std::max(0, image.height() - 130); y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            bright += qGray(image.pixel(x, y)) > 230;
    }
    return bright;
}

} // namespace

class TestRealBinaryScriptHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const std::optional<QString> missing
            = ScriptOnScreen::missing({QStringLiteral("xdotool"), QStringLiteral("xwd"), QStringLiteral("xwdtopnm"),
                                       QStringLiteral("pnmtopng")}))
            QSKIP(qPrintable(*missing));
    }

    void historyThenTeleprompter_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void historyThenTeleprompter()
    {
        QFETCH(QString, appearance);
        QTemporaryDir home;
        const User user = signedInUser(QStringLiteral("history-real"));
        const QString board = one("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Channel') "
                                  "RETURNING id",
                                  {user.id.toUtf8()});
        const Script oldest = readingScript(QStringLiteral("desk"), QStringLiteral("talk"));
        const Script pilot = readingScript(QStringLiteral("studio desk"), QStringLiteral("talk"));
        const Script newest = readingScript(QStringLiteral("studio desk"), QStringLiteral("walk"));
        const QString card = one("INSERT INTO public.planner_cards (board_id, user_id, title, position, status, script) "
                                 "VALUES ($1::uuid, $2::uuid, 'Launch vlog', 0, 'scripting', $3) RETURNING id",
                                 {board.toUtf8(), user.id.toUtf8(), newest.html.toUtf8()});
        addVersion(card, user.id, oldest.html, oldest.text, QStringLiteral("2026-03-01T10:00:00Z"));
        addVersion(card, user.id, pilot.html, pilot.text, QStringLiteral("2026-03-02T10:00:00Z"), QStringLiteral("Pilot"));
        addVersion(card, user.id, newest.html, newest.text, QStringLiteral("2026-03-03T10:00:00Z"));

        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        QProcessEnvironment env
            = ProgramOnScreen::signedIn(home, user, {{QStringLiteral("olvar.appearance"), appearance}});
        env.insert(QStringLiteral("PROGRAM"), qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"));
        env.insert(QStringLiteral("CARD"), card);
        env.insert(QStringLiteral("TITLE"), QStringLiteral("Launch vlog"));
        env.insert(QStringLiteral("NAME"), QStringLiteral("First draft"));
        env.insert(QStringLiteral("APPEARANCE"), appearance);
        env.insert(QStringLiteral("PICTURES"), pictures);

        ScriptOnScreen run;
        QVERIFY(run.start(env, screen, QStringLiteral("script_history_on_screen.py")));
        run.waitForFinished(480000);
        const QByteArray output = run.finish();
        // The walk's own account, whole: what it clicked and saw.
        qInfo().noquote() << output;
        QVERIFY2(run.succeeded(), "the walk failed: see its account above");

        // The typed name, trimmed, on the oldest version.
        QTRY_COMPARE_WITH_TIMEOUT(
            one("SELECT coalesce(name, '') FROM public.planner_card_script_versions WHERE card_id = $1::uuid "
                "AND created_at = '2026-03-01T10:00:00Z'",
                {card.toUtf8()}),
            QStringLiteral("First draft"), 30000);
        // The restored version is the card's script, and the newest version on the server.
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT script FROM public.planner_cards WHERE id = $1::uuid", {card.toUtf8()}),
                                  pilot.html, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(one("SELECT content_html FROM public.planner_card_script_versions "
                                      "WHERE card_id = $1::uuid ORDER BY created_at DESC LIMIT 1",
                                      {card.toUtf8()}),
                                  pilot.html, 30000);

        // The teleprompter covered the whole display.
        const QRegularExpressionMatch placed
            = QRegularExpression(QStringLiteral("full screen (\\d+)x(\\d+) at (-?\\d+),(-?\\d+)"))
                  .match(QString::fromUtf8(output));
        QVERIFY(placed.hasMatch());
        QCOMPARE(QRect(placed.captured(3).toInt(), placed.captured(4).toInt(), placed.captured(1).toInt(),
                       placed.captured(2).toInt()),
                 QRect(QPoint(0, 0), screen));

        // The history's pictures are the sheet; the teleprompter's are black in either appearance,
        // and playing with the panel hidden moved the text from where it stood.
        for (const QString &name : {QStringLiteral("history-list"), QStringLiteral("history-comparison")}) {
            const QImage sheet(pictures + QStringLiteral("/%1-real-%2.png").arg(name, appearance));
            QCOMPARE(sheet.size(), QSize(540, 600));
        }
        const QImage ready(pictures + QStringLiteral("/teleprompter-ready-real-%1.png").arg(appearance));
        const QImage playing(pictures + QStringLiteral("/teleprompter-playing-real-%1.png").arg(appearance));
        const QImage mirrored(pictures + QStringLiteral("/teleprompter-mirrored-real-%1.png").arg(appearance));
        for (const QImage &picture : {ready, playing, mirrored}) {
            QCOMPARE(picture.size(), screen);
            const Darkness dark = darknessOf(picture);
            QVERIFY(dark.corners);
            QVERIFY2(dark.share > 0.75, qPrintable(QString::number(dark.share)));
        }
        QVERIFY(ready != playing);
        QVERIFY(playing != mirrored);
        QVERIFY(brightAlongTheBottom(ready) > 500);
        QCOMPARE(brightAlongTheBottom(playing), 0);
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryScriptHistory)
#include "tst_realbinaryscripthistory.moc"
