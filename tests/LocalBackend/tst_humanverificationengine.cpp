#include "tests/LocalBackend/BackendFixture.h"
#include "tests/Support/AwaitTask.h"

#include "Platform/HumanVerification/EngineGraphics.h"
#include "Platform/HumanVerification/EngineLogging.h"
#include "Platform/HumanVerificationEngine/EngineSandbox.h"
#include "Platform/HumanVerification/TurnstileMessage.h"
#include "Platform/HumanVerificationEngine/TurnstileSolver.h"

#include <QApplication>
#include <QWebEngineView>
#include <QWidget>

#include <unistd.h>

using namespace BackendFixture;

namespace {

// What reaches the log past the engine's quieting, for the whole run.
QStringList &engineLogPassed()
{
    static QStringList lines;
    return lines;
}

QtMessageHandler engineLogNext = nullptr;

void engineLogRecord(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    engineLogPassed().append(message);
    if (engineLogNext)
        engineLogNext(type, context, message);
}

// The engine's notices that there is no graphics card to use, each printed at every check.
const QStringList engineGraphicsNotices{
    QStringLiteral("Qt WebEngine seems to be initialized from a plugin. Please set Qt::AA_ShareOpenGLContexts using "
                   "QCoreApplication::setAttribute and QSGRendererInterface::OpenGLRhi using "
                   "QQuickWindow::setGraphicsApi before constructing QGuiApplication."),
    QStringLiteral("WebEngineContext used before QtWebEngineCore::initialize() or OpenGL context creation failed."),
    QStringLiteral("No suitable graphics backend found"),
    QStringLiteral("QXcbIntegration: Cannot create platform OpenGL context, neither GLX nor EGL are enabled"),
};

} // namespace

// The real web engine runs the verification page against the local stand-in's widget script.
class TestHumanVerificationEngine : public QObject
{
    Q_OBJECT

    static TurnstilePage page(const QString &siteKey)
    {
        return TurnstilePage{QUrl(info().url), QUrl(info().url), siteKey};
    }

private slots:
    void initTestCase()
    {
        // The test's own log handler came after the application's set-up: a record of what
        // reaches it goes beneath the quieting again, which each call puts on top.
        engineLogNext = qInstallMessageHandler(engineLogRecord);
        EngineLogging::quiet();
    }

    void messagesThatEndASolve_data()
    {
        QTest::addColumn<QVariant>("body");
        QTest::addColumn<QString>("outcome"); // "token:…", "failed:…" or "" (ignored)
        QTest::newRow("token") << QVariant(QVariantMap{{"token", "abc"}}) << "token:abc";
        QTest::newRow("token wins over error")
            << QVariant(QVariantMap{{"token", "abc"}, {"error", "x"}}) << "token:abc";
        QTest::newRow("error") << QVariant(QVariantMap{{"error", "110100"}}) << "failed:110100";
        QTest::newRow("empty token alone") << QVariant(QVariantMap{{"token", ""}}) << "";
        QTest::newRow("numeric error") << QVariant(QVariantMap{{"error", 3}}) << "";
        QTest::newRow("not a dictionary") << QVariant(QStringLiteral("token")) << "";
        QTest::newRow("overlong token") << QVariant(
            QVariantMap{{"token", QString(TurnstileMessage::longestToken + 1, u'a')}})
                                        << "";
        QTest::newRow("overlong error") << QVariant(
            QVariantMap{{"error", QString(TurnstileMessage::longestError + 1, u'e')}})
                                        << "";
    }
    void messagesThatEndASolve()
    {
        QFETCH(QVariant, body);
        QFETCH(QString, outcome);
        const auto result = TurnstileMessage::accept(body);
        QString seen;
        if (result) {
            if (const auto *token = std::get_if<QString>(&*result))
                seen = QStringLiteral("token:") + *token;
            else
                seen = QStringLiteral("failed:") + std::get<TurnstileError>(*result).reported();
        }
        QCOMPARE(seen, outcome);
    }

    void engineSandboxAsRoot_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<bool>("disableSet");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("endsProcess");
        QTest::newRow("a user") << false << false << QByteArray() << QStringList{"olvar-planner"} << false;
        QTest::newRow("root, sandbox on")
            << true << false << QByteArray("--disable-gpu") << QStringList{"olvar-planner"} << true;
        QTest::newRow("root, sandbox off by variable")
            << true << true << QByteArray() << QStringList{"olvar-planner"} << false;
        QTest::newRow("root, sandbox off among the flags")
            << true << false << QByteArray("--disable-gpu  --no-sandbox") << QStringList{"olvar-planner"} << false;
        QTest::newRow("root, sandbox off as an argument")
            << true << false << QByteArray() << QStringList{"olvar-planner", "--webEngineArgs", "--no-sandbox"}
            << false;
        QTest::newRow("root, a flag that only looks alike")
            << true << false << QByteArray("--no-sandboxing") << QStringList{"olvar-planner"} << true;
    }
    void engineSandboxAsRoot()
    {
        QFETCH(bool, root);
        QFETCH(bool, disableSet);
        QFETCH(QByteArray, flags);
        QFETCH(QStringList, arguments);
        QFETCH(bool, endsProcess);
        QCOMPARE(EngineSandbox::wouldEndProcess(root, disableSet, flags, arguments), endsProcess);
    }

    void engineLogQuietUnlessALevelIsChosen_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QByteArray>("quiet");
        QTest::newRow("none") << QByteArray() << QByteArray("--log-level=3");
        QTest::newRow("others kept")
            << QByteArray("--no-sandbox") << QByteArray("--no-sandbox --log-level=3");
        QTest::newRow("a level of the developer's") << QByteArray("--log-level=0 --enable-logging=stderr")
                                                     << QByteArray("--log-level=0 --enable-logging=stderr");
    }
    void engineLogQuietUnlessALevelIsChosen()
    {
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, quiet);
        QCOMPARE(EngineLogging::quietFlags(flags), quiet);
    }

    void errorDescriptions()
    {
        QCOMPARE(TurnstileError::failed(QStringLiteral("x")).description(), QStringLiteral("Verification failed (x)."));
        QCOMPARE(TurnstileError::timeout().description(),
                 QStringLiteral("Verification timed out. Check your connection and try again."));
    }

    void siteKeysThroughTheRealPage_data()
    {
        QTest::addColumn<QString>("siteKey");
        QTest::addColumn<QString>("expected"); // "token", the failure's description, or "timeout"
        QTest::newRow("always passes") << "1x00000000000000000000AA"
                                       << "token";
        QTest::newRow("always fails") << "2x00000000000000000000AB"
                                      << "Verification failed (challenge-failed).";
        QTest::newRow("never answers") << "3x00000000000000000000FF"
                                       << "timeout";
    }
    void siteKeysThroughTheRealPage()
    {
        QFETCH(QString, siteKey);
        QFETCH(QString, expected);
        QWidget window;
        window.resize(400, 300);
        window.show();
        TurnstileSolver solver(page(siteKey));
        const double timeout = expected == QLatin1String("timeout") ? 4 : 60;
        QCoro::Task<QString> solving = solver.solve(timeout);
        // The page runs in an almost invisible view inside the window while the solve lasts.
        QVERIFY(solver.isRunning());
        QVERIFY(solver.webView());
        QCOMPARE(solver.webView()->window(), &window);
        QCOMPARE(solver.webView()->size(), QSize(1, 1));
        QString token;
        QString failure;
        try {
            token = await(std::move(solving));
        } catch (const TurnstileError &error) {
            failure = error.kind() == TurnstileError::Kind::Timeout ? QStringLiteral("timeout") : error.description();
        }
        QVERIFY(!solver.isRunning());
        QVERIFY(!solver.webView());
        QVERIFY(window.findChildren<QWebEngineView *>().isEmpty());
        if (expected == QLatin1String("token")) {
            QVERIFY2(!token.isEmpty(), qPrintable(failure));
            // A real token: the service's check passes it once.
            QFile secretFile(info().dataDir + QStringLiteral("/captcha-secret"));
            QVERIFY(secretFile.open(QIODevice::ReadOnly));
            const Reply check
                = request("POST", info().url + QStringLiteral("/turnstile/v0/siteverify"),
                          QJsonDocument(QJsonObject{{"secret", QString::fromLatin1(secretFile.readAll().trimmed())},
                                                    {"response", token}})
                              .toJson());
            QCOMPARE(check.object().value("success").toBool(), true);
        } else {
            QCOMPARE(failure, expected);
        }
    }

    // The engine's graphics notices go; every other line, even one that names the same things,
    // still reaches the log.
    void engineGraphicsNoticesAloneAreQuiet_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("passes");
        for (const QString &notice : engineGraphicsNotices)
            QTest::newRow(qPrintable(notice.left(40))) << notice << false;
        QTest::newRow("another warning") << QStringLiteral("Couldn't load boards.") << true;
        QTest::newRow("a notice quoted inside another")
            << QStringLiteral("sign-in: No suitable graphics backend found was seen") << true;
        QTest::newRow("OpenGL named otherwise") << QStringLiteral("OpenGL context creation failed for the preview") << true;
    }
    void engineGraphicsNoticesAloneAreQuiet()
    {
        QFETCH(QString, line);
        QFETCH(bool, passes);
        const qsizetype before = engineLogPassed().size();
        qWarning().noquote() << line;
        const bool passed = engineLogPassed().mid(before).contains(line);
        // The run's record keeps only what the engine itself printed.
        engineLogPassed().resize(before);
        QCOMPARE(passed, passes);
    }

    void aSecondSolveWhileRunningIsRefused()
    {
        TurnstileSolver solver(page(QStringLiteral("3x00000000000000000000FF")));
        QCoro::Task<QString> first = solver.solve(2);
        bool refused = false;
        try {
            (void)await(solver.solve(2));
        } catch (const TurnstileError &) {
            refused = true;
        }
        QVERIFY(refused);
        // The first caller is not left waiting: its own time-out still ends it.
        QVERIFY_THROWS_EXCEPTION(TurnstileError, await(std::move(first)));
    }

    // Last, once the pages above have run: none of the engine's graphics notices reached the log,
    // whether the machine has a graphics card or not (the suite runs on the offscreen platform,
    // which has none).
    void theRunsPrintedNoGraphicsNotice()
    {
        TurnstileSolver solver(page(QStringLiteral("1x00000000000000000000AA")));
        QVERIFY(!await(solver.solve(60)).isEmpty());
        // The engine ends some of its lines with a line break of its own.
        for (const QString &line : std::as_const(engineLogPassed()))
            QVERIFY2(!engineGraphicsNotices.contains(line.trimmed()), qPrintable(line));
    }
};

int main(int argc, char *argv[])
{
    // The engine's sandbox refuses to run as root, as tests in containers do.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // As the application prepares it.
    EngineLogging::quiet();
    EngineGraphics::prepare();
    QApplication app(argc, argv);
    TestHumanVerificationEngine test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_humanverificationengine.moc"
