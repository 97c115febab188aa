// The real program under Xvfb, against the local backend: a card link opens the card in the
// boards screen's panel, beside the board, and the tile's "Open in New Window" opens it in a card
// window, painted in light and dark; both windows are saved into the build folder's pictures/.
#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramOnScreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

namespace {

QString picturesDir()
{
    const QString given = qEnvironmentVariable("OLVAR_PICTURES_DIR");
    return given.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../../pictures") : given;
}

QString run(const QString &command, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(command, arguments);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The first shown window whose name is the given one, waited for; empty when none came. Hidden
// top-level windows (menus made ahead of time, for one) can carry the application's name too.
QString windowNamed(const QString &name, const QProcessEnvironment &env)
{
    QString found;
    for (int i = 0; i < 120 && found.isEmpty(); ++i) {
        QTest::qWait(500);
        found = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name}, env)
                    .section(QLatin1Char('\n'), 0, 0);
    }
    return found;
}

// The window itself: without a window manager the root need not show it. A loaded machine can
// map a window late, so the picture is taken again until it is one.
void saveWindow(const QString &window, const QString &display, const QString &picture, const QProcessEnvironment &env)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QFile::remove(picture);
        QProcess shot;
        shot.setProcessEnvironment(env);
        shot.start(QStringLiteral("sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("xwd -id %1 -display %2 | xwdtopnm 2>/dev/null | pnmtopng > '%3'")
                        .arg(window, display, picture)});
        shot.waitForFinished(60000);
        if (!QImage(picture).isNull())
            return;
        QTest::qWait(1000);
    }
}

} // namespace

class TestCardInspectorRealBinary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtopng"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
        }
    }

    void cardOpensBesideTheBoardAndInItsOwnWindow_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void cardOpensBesideTheBoardAndInItsOwnWindow()
    {
        QFETCH(QString, appearance);
        QTemporaryDir home;
        const User user = signedInUser(QStringLiteral("card-window"));
        const QString board = sql("INSERT INTO public.planner_boards (user_id, title) VALUES ($1::uuid, 'Channel') "
                                  "RETURNING id",
                                  {user.id.toUtf8()})
                                  .value(0)
                                  .value(0);
        const QString card
            = sql("INSERT INTO public.planner_cards (board_id, user_id, title, position, status, priority, platform, "
                  "caption, hashtags, tags, due_date, reference_links) VALUES ($1::uuid, $2::uuid, "
                  "'Tokyo street food night', 0, 'idea', 'high', 'youtube', 'Five stalls, one night.', "
                  "'#tokyo #streetfood #travel', '{vlog}', current_date + 3, "
                  "'[{\"url\":\"https://example.com/map\",\"title\":\"Stall "
                  "map\",\"added_at\":\"2026-12-01T10:00:00.000Z\"}]') "
                  "RETURNING id",
                  {board.toUtf8(), user.id.toUtf8()})
                  .value(0)
                  .value(0);

        QProcessEnvironment env
            = ProgramOnScreen::signedIn(home, user, {{QStringLiteral("olvar.appearance"), appearance}});
        ProgramOnScreen app;
        QVERIFY(app.start(env, QSize(1400, 1000), {QStringLiteral("olvarplanner://boards/card/") + card}));
        const QString display = app.display();
        env.insert(QStringLiteral("DISPLAY"), display);

        // The main window comes up, goes to the boards and opens the linked card in its panel.
        const QString main = windowNamed(QStringLiteral("^Olvar Planner$"), env);
        // Time to read the boards, the card and its board, and to paint.
        QTest::qWait(8000);
        const QString pictures = picturesDir();
        QDir().mkpath(pictures);
        const QString picture = pictures + QStringLiteral("/card-panel-real-%1.png").arg(appearance);
        const QString windowPicture = pictures + QStringLiteral("/card-window-real-%1.png").arg(appearance);
        QString cardWindow;
        if (!main.isEmpty()) {
            saveWindow(main, display, picture, env);
            // The card's tile heads the first column: its menu's second entry opens the card window.
            run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QStringLiteral("--window"), main, QStringLiteral("400"),
                 QStringLiteral("200"), QStringLiteral("click"), QStringLiteral("3")},
                env);
            QTest::qWait(1500);
            run(QStringLiteral("xdotool"),
                {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200"), QStringLiteral("Down"),
                 QStringLiteral("Down"), QStringLiteral("Return")},
                env);
            cardWindow = windowNamed(QStringLiteral("^Tokyo street food night$"), env);
            if (!cardWindow.isEmpty()) {
                QTest::qWait(4000);
                saveWindow(cardWindow, display, windowPicture, env);
            }
        }
        const QByteArray output = app.stop();
        QVERIFY2(!main.isEmpty(), output.constData());
        const QImage image(picture);
        QVERIFY2(!image.isNull(), qPrintable(picture));
        QVERIFY(image.width() >= 960 && image.height() >= 640);
        QVERIFY2(!cardWindow.isEmpty(), output.constData());
        const QImage windowImage(windowPicture);
        QVERIFY2(!windowImage.isNull(), qPrintable(windowPicture));
        QCOMPARE(windowImage.size(), QSize(520, 660));
    }
};

QTEST_GUILESS_MAIN(TestCardInspectorRealBinary)
#include "tst_cardinspectorrealbinary.moc"
