#include "OlvarApp/Shell/WidgetAutostart.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestWidgetAutostart : public QObject
{
    Q_OBJECT

    // A settings folder of the suite's own: the screen suites share the test mode's one.
    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QVERIFY(WidgetAutostart::entryPath().startsWith(m_config.path()));
    }

    void switchesTheUsersEntry()
    {
        QVERIFY(!WidgetAutostart::isEnabled());
        QVERIFY(WidgetAutostart::setEnabled(true));
        QVERIFY(WidgetAutostart::isEnabled());
        QFile entry(WidgetAutostart::entryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray text = entry.readAll();
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("Exec=\"" + WidgetAutostart::program().toUtf8() + "\"\n"));
        QVERIFY(WidgetAutostart::setEnabled(false));
        QVERIFY(!WidgetAutostart::isEnabled());
        QVERIFY(WidgetAutostart::setEnabled(false));
    }

    void programPathsAreQuoted_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("exec");
        QTest::newRow("plain") << "/usr/bin/olvar-planner-widgets" << QByteArray("Exec=\"/usr/bin/olvar-planner-widgets\"");
        QTest::newRow("space") << "/opt/My Apps/w" << QByteArray("Exec=\"/opt/My Apps/w\"");
        QTest::newRow("reserved") << "/o/$x`y\"z" << QByteArray("Exec=\"/o/\\\\$x\\\\`y\\\\\"z\"");
        QTest::newRow("backslash") << "/o/a\\b" << QByteArray("Exec=\"/o/a\\\\\\\\b\"");
    }
    void programPathsAreQuoted()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, exec);
        QVERIFY2(WidgetAutostart::entryText(program).contains(exec + '\n'), WidgetAutostart::entryText(program));
    }
};

QTEST_GUILESS_MAIN(TestWidgetAutostart)
#include "tst_widgetautostart.moc"
