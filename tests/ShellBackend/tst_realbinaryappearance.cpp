// The real program under Xvfb with a session bus of its own, where a stand-in for the desktop's
// settings portal says "dark" and, while the archive sheet is open, announces "light": the sheet's
// title must be drawn dark on light afterwards, as it was light on dark before. Both pictures go
// into the build folder.

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramOnScreen.h"
#include "tests/ShellBackend/ScriptOnScreen.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>


namespace {

// Where the script said the title was, from its line "<tag> x y width height".
QRect placeOf(const QByteArray &output, const QString &tag)
{
    const QRegularExpression line(tag + QStringLiteral(" (-?\\d+) (-?\\d+) (\\d+) (\\d+)"));
    const QRegularExpressionMatch found = line.match(QString::fromUtf8(output));
    if (!found.hasMatch())
        return {};
    return QRect(found.captured(1).toInt(), found.captured(2).toInt(), found.captured(3).toInt(),
                 found.captured(4).toInt());
}

// How many pixels of the area are far darker (ink) or far lighter than its corner, and that corner's
// lightness: text is legible when enough of it stands apart on the side the appearance puts it.
struct Contrast
{
    int background = -1;
    int darker = 0;
    int lighter = 0;
};

Contrast contrastIn(const QImage &image, const QRect &area)
{
    Contrast contrast;
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return contrast;
    contrast.background = image.pixelColor(r.topLeft()).lightness();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const int lightness = image.pixelColor(x, y).lightness();
            if (lightness <= contrast.background - 100)
                ++contrast.darker;
            else if (lightness >= contrast.background + 100)
                ++contrast.lighter;
        }
    return contrast;
}

} // namespace

class TestRealBinaryAppearance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const std::optional<QString> missing = ScriptOnScreen::missing(
                {QStringLiteral("xdotool"), QStringLiteral("xwd"), QStringLiteral("xwdtopnm"), QStringLiteral("pnmtopng")}))
            QSKIP(qPrintable(*missing));
    }

    void sheetTitleFollowsTheDesktopTurningLight()
    {
        QTemporaryDir home;
        const BackendFixture::User user = BackendFixture::signedInUser(QStringLiteral("portal-switch"));
        const QString board = BackendFixture::sql("INSERT INTO public.planner_boards (user_id, title) VALUES "
                                                  "($1::uuid, 'Main channel') RETURNING id",
                                                  {user.id.toUtf8()})
                                  .value(0)
                                  .value(0);
        BackendFixture::sql("INSERT INTO public.planner_cards (board_id, user_id, title, position, status, "
                            "archived_at) VALUES ($1::uuid, $2::uuid, 'Old vlog', 0, 'archived', now())",
                            {board.toUtf8(), user.id.toUtf8()});

        // No appearance chosen in the program: it follows the desktop.
        QProcessEnvironment env = ProgramOnScreen::signedIn(home, user, {});
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        const QString dark = pictures + QStringLiteral("/appearance-switch-real-dark.png");
        const QString light = pictures + QStringLiteral("/appearance-switch-real-light.png");
        QFile::remove(dark);
        QFile::remove(light);
        env.insert(QStringLiteral("PROGRAM"), qEnvironmentVariable("OLVAR_PLANNER_PROGRAM"));
        env.insert(QStringLiteral("DARK_PNG"), dark);
        env.insert(QStringLiteral("LIGHT_PNG"), light);
        env.insert(QStringLiteral("PORTAL"),
                   qEnvironmentVariable("OLVAR_SOURCE_DIR") + QStringLiteral("/tests/Support/settings_portal.py"));
        ScriptOnScreen run;
        QVERIFY(run.start(env, QSize(1400, 900), QStringLiteral("appearance_switch.py")));
        run.waitForFinished(300000);
        const QByteArray output = run.finish();
        qInfo().noquote() << output;
        QVERIFY2(run.succeeded(), "the switch did not run: see its account above");

        const QRect before = placeOf(output, QStringLiteral("DARK_TITLE"));
        const QRect after = placeOf(output, QStringLiteral("LIGHT_TITLE"));
        QVERIFY2(!before.isEmpty() && !after.isEmpty(), "the title's place was not reported");
        const Contrast inDark = contrastIn(QImage(dark), before);
        const Contrast inLight = contrastIn(QImage(light), after);
        qInfo() << "dark: background" << inDark.background << "lighter" << inDark.lighter << "| light: background"
                << inLight.background << "darker" << inLight.darker;
        QVERIFY2(inDark.background >= 0 && inDark.background <= 80, "the sheet did not open dark");
        QVERIFY2(inDark.lighter >= 30, "the title is not light on the dark sheet");
        QVERIFY2(inLight.background >= 180, "the sheet did not turn light");
        QVERIFY2(inLight.darker >= 30, "the title is not dark on the light sheet");
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryAppearance)
#include "tst_realbinaryappearance.moc"
