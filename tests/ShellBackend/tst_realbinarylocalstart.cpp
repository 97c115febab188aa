#include "tests/LocalBackend/BackendFixture.h"
#include "tests/ShellBackend/TypedSignIn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <libpq-fe.h>

#include <unistd.h>

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The command line the installed desktop entry runs, as run.sh writes it for this program, with
// no link handed over (the %u of an entry opened from the menu stays empty).
QString desktopEntryCommand(const QString &program)
{
    QFile entry(qEnvironmentVariable("OLVAR_SOURCE_DIR") + "/OlvarApp/desktop/olvar-planner.desktop.in");
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    for (const QString &line : QString::fromUtf8(entry.readAll()).split(u'\n')) {
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5)
                .replace(QLatin1String("@OLVAR_PLANNER_PROGRAM@"), program)
                .remove(QLatin1String("%u"))
                .trimmed();
    }
    return {};
}

// One value a statement answers on a database; empty when it cannot be reached.
QString valueOn(const QByteArray &database, const char *statement, const QByteArray &parameter = {})
{
    if (database.isEmpty())
        return {};
    PGconn *conn = PQconnectdb(database.constData());
    const char *values[] = {parameter.constData()};
    PGresult *result = PQexecParams(conn, statement, parameter.isNull() ? 0 : 1, nullptr, values, nullptr, nullptr, 0);
    const QString value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0
        ? QString::fromUtf8(PQgetvalue(result, 0, 0))
        : QString();
    PQclear(result);
    PQfinish(conn);
    return value;
}

QJsonObject readInfo(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

// The real program opened as its desktop entry opens it, after a logout or a reboot: the local
// backend it runs against is not running. The program starts it (as run.sh would) and says so
// meanwhile; a sign-in typed into its window then works against that backend. A normal start and
// sign-in leave nothing on the terminal below a warning.
class TestRealBinaryLocalStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const QString tool = TypedSignIn::missingTool(); !tool.isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
    }

    void theProgramStartsTheBackendItUses()
    {
        QTemporaryDir home;
        const QDir dir(home.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "OLVAR_BACKEND_URL",
                                 "OLVAR_PUBLISHABLE_KEY", "OLVAR_WEB_API_URL", "QT_LOGGING_RULES"})
            env.remove(QLatin1String(name));
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        QDir().mkpath(dir.filePath("runtime"));
        QFile::setPermissions(dir.filePath("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("OLVAR_GROUP_DIR", dir.filePath("group"));
        // The persistent backend of this home, on ports of its own; as root its cluster lives in a
        // folder of the postgres user's, here inside the home.
        env.insert("OLVAR_LOCAL_BACKEND_PORT", QString::number(freePort()));
        env.insert("OLVAR_LOCAL_MEDIA_PORT", QString::number(freePort()));
        env.insert("OLVAR_LOCAL_BACKEND_CLUSTERS", dir.filePath("clusters"));
        if (geteuid() == 0)
            env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        env.insert("ASAN_OPTIONS", "detect_leaks=0:new_delete_type_mismatch=0");
        // Every line the program logs says its level, so that the terminal can be judged.
        env.insert("QT_MESSAGE_PATTERN", "%{type}|%{category}|%{message}");

        const QString program = qEnvironmentVariable("OLVAR_PLANNER_PROGRAM");
        const QString state = dir.filePath("data/olvar-planner/local-backend");
        const QString script = QFileInfo(program).dir().filePath("../LocalBackend/local-backend.sh");
        const auto stop = qScopeGuard([&] {
            QProcess stopping;
            stopping.setProcessEnvironment(env);
            stopping.start(script, {"stop"});
            stopping.waitForFinished(60000);
        });

        const QString email = BackendFixture::uniqueEmail(QStringLiteral("local-start"));
        const QString password = QStringLiteral("typed at the keyboard");
        env.insert("PROGRAM", desktopEntryCommand(program));
        QVERIFY(!env.value("PROGRAM").isEmpty());
        env.insert("EMAIL", email);
        env.insert("PASSWORD", password);
        env.insert("USER_READY", dir.filePath("user-ready"));
        const QString waiting = dir.filePath("waiting.png");
        env.insert("WAITING_PNG", waiting);
        // The first picture shows the window while the backend starts; typing waits for the account.
        env.insert("BEFORE_TYPING", "xwd -root | xwdtopnm 2>/dev/null | pnmtopng >\"$WAITING_PNG\"; "
                                    "for i in $(seq 1 1200); do [ -f \"$USER_READY\" ] && break; sleep 0.25; done");
        const TypedSignIn::Pictures shots = TypedSignIn::prepare(env, home.path(), dir.path(), "local-start");

        // Once the program has the backend up, an account with a confirmed address is made on it.
        QByteArray database;
        bool accountMade = false;
        const auto makeAccount = [&] {
            if (accountMade)
                return;
            const QJsonObject info = readInfo(state + "/info.json");
            if (info.isEmpty())
                return;
            database = info.value("databaseUrl").toString().toUtf8();
            const QJsonObject credentials{{"email", email}, {"password", password}};
            const BackendFixture::Reply signup = BackendFixture::request(
                "POST", info.value("url").toString() + "/auth/v1/signup",
                QJsonDocument(credentials).toJson(QJsonDocument::Compact),
                {{"apikey", info.value("publishableKey").toString().toUtf8()}});
            QCOMPARE(signup.status, 200);
            valueOn(database, "UPDATE auth.users SET email_confirmed_at = now() WHERE email = $1 RETURNING id",
                    email.toUtf8());
            accountMade = true;
            QFile ready(dir.filePath("user-ready"));
            QVERIFY(ready.open(QIODevice::WriteOnly));
        };
        const TypedSignIn::Outcome outcome = TypedSignIn::run(
            env, 0,
            [&] {
                return valueOn(database,
                               "SELECT count(*) FROM auth.sessions s JOIN auth.users u ON u.id = s.user_id "
                               "WHERE u.email = $1",
                               email.toUtf8())
                    .toInt();
            },
            makeAccount);
        QVERIFY(outcome.started);
        QVERIFY2(accountMade, outcome.output.constData());
        QVERIFY2(outcome.signedIn, outcome.output.constData());
        QVERIFY2(outcome.cleanExit, outcome.output.constData());

        // The program's terminal: warnings and errors only, each a line of the log.
        QFile log(env.value("APP_LOG"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        static const QRegularExpression quiet(QStringLiteral("\\A(warning|critical|fatal)\\|"));
        QStringList chatter;
        for (const QString &line : QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            if (!quiet.match(line).hasMatch())
                chatter.append(line);
        }
        QVERIFY2(chatter.isEmpty(), qPrintable(chatter.join(u'\n')));

        // The backend it started keeps running, with the user's data kept durably.
        QCOMPARE(valueOn(database, "SHOW fsync"), QStringLiteral("on"));
        QVERIFY(!QImage(waiting).isNull());
        QVERIFY(!QImage(shots.mainWindow).isNull());
        const QString pictures = qEnvironmentVariable("OLVAR_PICTURES_DIR");
        if (!pictures.isEmpty()) {
            QDir().mkpath(pictures);
            for (const auto &[from, to] : {std::pair{waiting, QStringLiteral("local-start-waiting.png")},
                                           std::pair{shots.signIn, QStringLiteral("local-start-signin.png")},
                                           std::pair{shots.mainWindow, QStringLiteral("local-start-main-window.png")}}) {
                QFile::remove(pictures + u'/' + to);
                QFile::copy(from, pictures + u'/' + to);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestRealBinaryLocalStart)
#include "tst_realbinarylocalstart.moc"
