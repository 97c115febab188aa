/*
 * Serves a small SearchIndex on a private session bus and questions it the way GNOME Shell does: a
 * first search, a narrower one, the details of a result and its activation. Provider and caller
 * share one thread but use separate connections, so the calls are asynchronous and the event loop
 * runs until the reply is there. A second test checks that an index is kept on disk and readable
 * by its owner's account only.
 */
#include "Platform/DesktopSearch/GnomeSearchProvider.h"
#include "Platform/DesktopSearch/SearchIndex.h"

#include "tests/Support/PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestGnomeSearchProvider : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void servesTheIndexOverDBus()
    {
        PrivateSessionBus bus;
        if (!bus.isRunning())
            QSKIP("dbus-daemon is not available");
        SearchIndex index(m_dir.filePath(QStringLiteral("index.json")));
        // Both titles contain "tour", but only card-1 has the keyword vlog, which is what the
        // narrower search relies on.
        index.index({{QStringLiteral("card-1"),
                      QStringLiteral("com.olvar.planner.card"),
                      QStringLiteral("Studio tour"),
                      QStringLiteral("YouTube \u00B7 walk through the set"),
                      {QStringLiteral("vlog")},
                      QStringLiteral("b1")},
                     {QStringLiteral("idea-2"),
                      QStringLiteral("com.olvar.planner.idea"),
                      QStringLiteral("Tour merch"),
                      {},
                      {},
                      {}}});
        GnomeSearchProvider provider(index);
        QVERIFY(provider.registerOn(bus.connect()));
        QSignalSpy activated(&provider, &GnomeSearchProvider::resultActivated);

        // The Shell's side of the conversation, on its own connection.
        QDBusConnection shell = bus.connect();
        // The provider answers from this thread, so the Shell's side asks without blocking it.
        const auto ask = [&](const QString &method, const QList<QVariant> &args) {
            QDBusMessage message
                = QDBusMessage::createMethodCall(GnomeSearchProvider::serviceName(), GnomeSearchProvider::objectPath(),
                                                 QStringLiteral("org.gnome.Shell.SearchProvider2"), method);
            message.setArguments(args);
            QDBusPendingCall call = shell.asyncCall(message);
            // After ten seconds without an answer an empty message is returned; its type is
            // invalid, so the checks on the reply fail and the test does not hang.
            if (!QTest::qWaitFor([&] { return call.isFinished(); }, 10000))
                return QDBusMessage();
            return call.reply();
        };
        // The term is in capitals while the titles are not, so finding both entries shows that
        // case is ignored.
        const QDBusReply<QStringList> initial
            = ask(QStringLiteral("GetInitialResultSet"), {QStringList{QStringLiteral("TOUR")}});
        QVERIFY(initial.isValid());
        QCOMPARE(initial.value(), QStringList({QStringLiteral("card-1"), QStringLiteral("idea-2")}));
        // The earlier results are passed back in, and a result stays only if it matches both
        // terms, so idea-2 drops out.
        const QDBusReply<QStringList> narrowed
            = ask(QStringLiteral("GetSubsearchResultSet"),
                  {initial.value(), QStringList{QStringLiteral("tour"), QStringLiteral("vlog")}});
        QCOMPARE(narrowed.value(), QStringList{QStringLiteral("card-1")});

        const QDBusMessage metas = ask(QStringLiteral("GetResultMetas"), {QStringList{QStringLiteral("card-1")}});
        QCOMPARE(metas.type(), QDBusMessage::ReplyMessage);
        QList<QVariantMap> list;
        // The reply holds an array of dictionaries, which Qt hands over still packed in a
        // QDBusArgument; it has to be streamed out into a typed list.
        metas.arguments().first().value<QDBusArgument>() >> list;
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().value(QStringLiteral("name")).toString(), QStringLiteral("Studio tour"));
        QCOMPARE(list.first().value(QStringLiteral("id")).toString(), QStringLiteral("card-1"));

        // The arguments are the result's id, the search terms and a timestamp, which must be
        // unsigned to fit the method's signature.
        ask(QStringLiteral("ActivateResult"), {QStringLiteral("card-1"), QStringList(), uint(0)});
        QTRY_COMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toString(), QStringLiteral("card-1"));
    }

    void indexPersistsAndIsPrivate()
    {
        const QString path = m_dir.filePath(QStringLiteral("persist.json"));
        {
            // The inner scope destroys this index before the file is opened again, so the entry
            // counted below can only come from disk.
            SearchIndex index(path);
            index.index({{QStringLiteral("idea-1"), QStringLiteral("d"), QStringLiteral("t"), {}, {}, {}}});
        }
        QCOMPARE(SearchIndex(path).size(), 1);
        // The mask keeps just the read rights of the group and of others, and both must be absent.
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }
};

QTEST_GUILESS_MAIN(TestGnomeSearchProvider)
#include "tst_gnomesearchprovider.moc"
