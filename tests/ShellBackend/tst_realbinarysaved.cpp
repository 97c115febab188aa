// The real program under Xvfb with forty saved ideas: the Saved section as a grid and as a list
// with an idea open in the inspector, and the new-idea sheet over the grid, light and dark,
// photographed from the display once the ideas have come in.


#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramOnScreen.h"

#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

namespace {

// Forty ideas of every kind; answers the id of the one the inspector shows.
QString seed(const User &user)
{
    const QByteArray me = user.id.toUtf8();
    sql("INSERT INTO public.planner_tags (user_id, name, color) VALUES ($1::uuid, 'Gear', 'blue'), "
        "($1::uuid, 'Lighting', 'amber'), ($1::uuid, 'Travel', 'green'), ($1::uuid, 'Sponsors', 'purple')",
        {me});
    sql("INSERT INTO public.planner_ideas (user_id, title, note, platform, is_read, is_favorited, is_archived, "
        "tag_ids, created_at) "
        "SELECT $1::uuid, (ARRAY['Desk setup tour', 'Ten lighting tips for small rooms on a budget', 'Studio tour', "
        "'Q&A with viewers', 'Behind the scenes of the March shoot', ''])[1 + n % 6] || CASE WHEN n > 5 THEN ' ' || n "
        "ELSE '' END, "
        "CASE WHEN n % 3 = 0 THEN 'A note about lenses, light and the order of the shots.' ELSE '' END, "
        "(ARRAY['youtube', 'tiktok', 'instagram', NULL, 'podcast'])[1 + n % 5], n % 4 = 0, n % 7 = 0, n = 39, "
        "ARRAY(SELECT id::text FROM public.planner_tags WHERE user_id = $1::uuid ORDER BY name LIMIT n % 4), "
        "now() - n * interval '5 hours' FROM generate_series(0, 39) n",
        {me});
    return sql("SELECT id FROM public.planner_ideas WHERE user_id = $1::uuid AND title = 'Desk setup tour'", {me})
        .value(0)
        .value(0);
}

} // namespace

class TestRealBinarySaved : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xwd", "xwdtopnm", "pnmtopng"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }

    void savedOnScreen_data()
    {
        QTest::addColumn<QString>("shot");
        QTest::addColumn<QString>("appearance");
        for (const char *shot : {"visual", "list", "sheet"})
            for (const char *appearance : {"light", "dark"})
                QTest::addRow("%s %s", shot, appearance) << QString::fromLatin1(shot) << QString::fromLatin1(appearance);
    }
    void savedOnScreen()
    {
        QFETCH(QString, shot);
        QFETCH(QString, appearance);
        QTemporaryDir home;
        const User user = signedInUser(QStringLiteral("saved-shot"));
        const QString opened = seed(user);
        const QProcessEnvironment env = ProgramOnScreen::signedIn(
            home, user,
            {{QStringLiteral("olvar.appearance"), appearance},
             {QStringLiteral("olvar.savedViewMode"), shot == QLatin1String("list") ? "list" : "visual"}});

        ProgramOnScreen program;
        const QString link = shot == QLatin1String("sheet") ? QStringLiteral("olvarplanner://saved/new")
                                                            : QStringLiteral("olvarplanner://saved/idea/") + opened;
        QVERIFY(program.start(env, QSize(1440, 900),
                              {QStringLiteral("-qwindowgeometry"), QStringLiteral("1440x900+0+0"), link}));

        int still = 0;
        const QImage image = program.settled(still);
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        const QString picture = pictures + QStringLiteral("/saved-real-%1-%2.png").arg(shot, appearance);
        image.save(picture);
        program.stop();

        QVERIFY2(!image.isNull(), qPrintable(picture));
        QCOMPARE(image.size(), QSize(1440, 900));
        // The sheet opens with its idea field focused; on a slow sanitizer build its caret and the
        // sheet's first paints can keep the display from holding still, and the picture is kept
        // all the same. The grid and list must settle.
        if (shot != QLatin1String("sheet"))
            QVERIFY2(still >= 3, "the window never settled");
    }
};

QTEST_GUILESS_MAIN(TestRealBinarySaved)
#include "tst_realbinarysaved.moc"
