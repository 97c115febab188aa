// The real program under Xvfb with a seeded week of tasks: the Tasks section, then with its month
// calendar open, then with a task open in the editor, light and dark, photographed from the
// display once each has settled.

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarData/Todos/TodosStore.h"

#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/ProgramOnScreen.h"

#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace BackendFixture;

namespace {

void seed(const User &user)
{
    const QByteArray me = user.id.toUtf8();
    const auto day = [](int offset) {
        return DateKey::shift(TodosStore::currentDayKey(), offset, DateKey::gregorianLocal()).toUtf8();
    };
    sql("INSERT INTO public.planner_todos (user_id, title, description, planned_for_date, sort_order, priority, "
        "completed_at) VALUES "
        "($1::uuid, 'Film the intro', 'Two takes, the second one slower', $2::date, 0, 3, NULL), "
        "($1::uuid, 'Email the sponsor about the March deliverables', '', $2::date, 1, 0, NULL), "
        "($1::uuid, 'Edit the b-roll', '', $2::date, 2, 1, NULL), ($1::uuid, 'Buy batteries', '', $2::date, 3, 0, now()), "
        "($1::uuid, 'Send the invoice', '', $3::date, 0, 2, NULL), ($1::uuid, 'Draft the script', '', $4::date, 0, 0, NULL), "
        "($1::uuid, 'Book the studio', '', $5::date, 0, 0, NULL)",
        {me, day(0), day(-2), day(1), day(3)});
}

// Where the calendar button and, with the calendar open, the first OPEN row sit in a 1,440 by 900
// window.
const QPoint calendarToggle(280, 48);
const QPoint firstRow(800, 515);

} // namespace

class TestRealBinaryTasks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtopng"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }

    void tasksOnScreen_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void tasksOnScreen()
    {
        QFETCH(QString, appearance);
        const int width = 1440;
        QTemporaryDir home;
        const User user = signedInUser(QStringLiteral("tasks-shot"));
        seed(user);
        const QProcessEnvironment env
            = ProgramOnScreen::signedIn(home, user, {{QStringLiteral("olvar.appearance"), appearance}});

        ProgramOnScreen program;
        QVERIFY(program.start(env, QSize(width, 900),
                              {QStringLiteral("-qwindowgeometry"), QStringLiteral("%1x900+0+0").arg(width),
                               QStringLiteral("olvarplanner://tasks")}));

        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR", QDir::tempPath());
        QDir().mkpath(pictures);
        QStringList failures;
        const auto shoot = [&](const QString &name) {
            int still = 0;
            const QImage image = program.settled(still);
            const QString picture = pictures + QStringLiteral("/tasks-real-%1-%2.png").arg(name, appearance);
            image.save(picture);
            if (image.isNull() || image.width() != width || still < 3)
                failures.append(picture);
        };
        shoot(QStringLiteral("week"));
        program.click(calendarToggle);
        shoot(QStringLiteral("calendar"));
        program.click(firstRow);
        shoot(QStringLiteral("editor"));
        program.stop();

        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryTasks)
#include "tst_realbinarytasks.moc"
