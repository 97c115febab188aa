/*
 * Checks how a backend configuration is put together from its sources, which addresses it accepts,
 * and when two users count as equal. The resolution tests hand in the sources themselves: a lambda
 * in place of the environment, an INI file, and a JSON file in a temporary folder. The folder is
 * shared by the tests, so a test that needs the JSON file writes it again before resolving. Slots
 * ending in _data supply the rows that Qt Test feeds, one at a time, to the slot of the same name.
 */
#include "OlvarData/Backend/OlvarUser.h"
#include "OlvarData/Backend/SupabaseConfig.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestSupabaseConfig : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // WriteOnly truncates, so a call replaces what an earlier one wrote under the same path. The
    // QFile closes as the function returns, which gets the JSON onto disk before the caller
    // resolves.
    QString writeInfo(const QJsonObject &info)
    {
        const QByteArray json = QJsonDocument(info).toJson();
        const QString path = m_dir.filePath("info.json");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(json);
        return path;
    }

private slots:
    void eachValueTakesTheFirstSourceThatGivesOne()
    {
        // The file gives all three values, so a result that differs from it shows that a stronger
        // source won.
        const QString info = writeInfo({{"url", "http://127.0.0.1:7001"},
                                        {"publishableKey", "sb_publishable_local"},
                                        {"webApiUrl", "http://127.0.0.1:7002"}});
        QSettings settings(m_dir.filePath("settings.ini"), QSettings::IniFormat);
        settings.setValue("olvar.webApiURL", "https://planner.example.com");
        QHash<QString, QString> env{{"OLVAR_PUBLISHABLE_KEY", "sb_publishable_env"}, {"OLVAR_BACKEND_URL", ""}};

        SupabaseConfig::Sources sources;
        sources.environment = [&env](const char *name) -> std::optional<QString> {
            // Tells a missing variable from an empty one: OLVAR_BACKEND_URL is in the map and
            // comes back as an optional holding an empty string, the case the last comparison
            // needs.
            if (!env.contains(name))
                return std::nullopt;
            return env.value(name);
        };
        sources.settings = &settings;
        sources.localBackendInfoPath = info;
        const SupabaseConfig config = SupabaseConfig::resolve(sources);

        QCOMPARE(config.anonKey, QStringLiteral("sb_publishable_env")); // environment
        QCOMPARE(config.apiBaseURL, QUrl("https://planner.example.com")); // settings file
        QCOMPARE(config.url, QUrl("http://127.0.0.1:7001")); // an empty variable counts as unset
    }

    void withNothingConfiguredItPointsAtLoopbackWithoutAKey()
    {
        SupabaseConfig::Sources sources;
        sources.localBackendInfoPath = m_dir.filePath("missing.json");
        const SupabaseConfig config = SupabaseConfig::resolve(sources);
        QCOMPARE(config.url, SupabaseConfig::loopbackURL());
        QCOMPARE(config.apiBaseURL, SupabaseConfig::loopbackURL());
        QVERIFY(config.anonKey.isEmpty());
    }

    void tokensGoOnlyOverTlsOrToThisMachine_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("https") << "https://abc.example.co" << true;
        QTest::newRow("loopback v4") << "http://127.0.0.1:54321" << true;
        QTest::newRow("loopback v6") << "http://[::1]:8080" << true;
        QTest::newRow("localhost") << "http://localhost:3000" << true;
        // The refused rows break one condition each: plain http to a remote host, a loopback host
        // under the wrong scheme, and https with an empty host.
        QTest::newRow("plain http elsewhere") << "http://abc.example.co" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << false;
        QTest::newRow("no host") << "https:///rest" << false;
    }
    void tokensGoOnlyOverTlsOrToThisMachine()
    {
        QFETCH(QString, url);
        QFETCH(bool, acceptable);
        QCOMPARE(SupabaseConfig::isAcceptableEndpoint(QUrl(url)), acceptable);
    }

    // The workspace switcher sends people to this host: the local backend's pages need its port.
    void theWebSiteHostKeepsThePortItIsServedOn_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::newRow("hosted") << "https://planner.example.com/" << "planner.example.com";
        QTest::newRow("local backend") << "http://127.0.0.1:54321" << "127.0.0.1:54321";
        // QUrl::host() gives an IPv6 address without brackets, so they must be put back; otherwise
        // the colon before 8080 would read as part of the address.
        QTest::newRow("loopback v6") << "http://[::1]:8080" << "[::1]:8080";
    }
    void theWebSiteHostKeepsThePortItIsServedOn()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        SupabaseConfig config;
        config.apiBaseURL = QUrl(url);
        QCOMPARE(config.webSiteHost(), host);
    }

    void aPlainHttpAddressElsewhereFallsThroughToTheNextSource()
    {
        const QString info = writeInfo({{"url", "http://127.0.0.1:7001"}});
        SupabaseConfig::Sources sources;
        sources.environment = [](const char *name) -> std::optional<QString> {
            if (qstrcmp(name, "OLVAR_BACKEND_URL") == 0)
                return QStringLiteral("http://backend.example.com");
            return std::nullopt;
        };
        sources.localBackendInfoPath = info;
        // Has to be registered before resolve() runs. Qt Test fails the test if the message never
        // comes, so the warning is checked as well as the fallback.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ignoring the address http://backend.example.com"));
        QCOMPARE(SupabaseConfig::resolve(sources).url, QUrl("http://127.0.0.1:7001"));
    }

    void usersDifferByEveryField()
    {
        // The parentheses around each braced value keep the preprocessor from splitting the macro
        // argument at the comma.
        QVERIFY((OlvarUser{"u1", QString("a@x.io")}) == (OlvarUser{"u1", QString("a@x.io")}));
        QVERIFY((OlvarUser{"u1", QString("a@x.io")}) != (OlvarUser{"u1", QString("b@x.io")}));
        QVERIFY((OlvarUser{"u1", std::nullopt}) != (OlvarUser{"u1", QString("a@x.io")}));
    }
};

QTEST_GUILESS_MAIN(TestSupabaseConfig)
#include "tst_supabaseconfig.moc"
