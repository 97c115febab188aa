// A card script's share link as its editors change it through the web API.
#include "BackendFixture.h"
#include "WorkspaceCard.h"

using BackendFixture::one;

namespace {

BackendFixture::Reply changeShare(const BackendFixture::User &user, const QString &card, const QByteArray &method,
                                  const QByteArray &body = {})
{
    return BackendFixture::request(method, BackendFixture::info().url + "/api/planner/cards/" + card + "/share", body,
                                   {{"Authorization", "Bearer " + user.accessToken}});
}

QString tokenOf(const BackendFixture::Reply &reply)
{
    return reply.object().value("data").toObject().value("token").toString();
}

} // namespace

class TestShareLinks : public QObject
{
    Q_OBJECT

private slots:
    // Changing the link's settings keeps its token; sharing again after stopping makes a new one,
    // and the old one opens nothing.
    void sharingAgainMakesANewLink()
    {
        const BackendFixture::User owner = BackendFixture::signedInUser("share-owner");
        const QString card = BackendFixture::workspaceCard(owner, BackendFixture::signedInUser("share-viewer"));
        const QString first = tokenOf(changeShare(owner, card, "PUT", R"({"access":"edit","isActive":true})"));
        QVERIFY(!first.isEmpty());
        QCOMPARE(tokenOf(changeShare(owner, card, "PUT", R"({"access":"view","isActive":true})")), first);

        QCOMPARE(changeShare(owner, card, "DELETE").status, 200);
        const QString second = tokenOf(changeShare(owner, card, "PUT", R"({"access":"view","isActive":true})"));
        QVERIFY(!second.isEmpty());
        QVERIFY(second != first);
        QCOMPARE(one("SELECT count(*) FROM public.planner_script_share_links WHERE token = $1", {first.toUtf8()}), "0");

        // Turned off and on by its settings alone, the link is new again.
        QCOMPARE(changeShare(owner, card, "PUT", R"({"access":"view","isActive":false})").status, 200);
        QVERIFY(tokenOf(changeShare(owner, card, "PUT", R"({"access":"view","isActive":true})")) != second);
    }

    // "Last edited through the link" tells of edits made through the link, not of its settings.
    void changingTheSettingsIsNoEditThroughTheLink()
    {
        const BackendFixture::User owner = BackendFixture::signedInUser("share-settings");
        const QString card = BackendFixture::workspaceCard(owner, BackendFixture::signedInUser("share-settings-v"));
        const QJsonObject shared
            = changeShare(owner, card, "PUT", R"({"access":"edit","isActive":true})").object().value("data").toObject();
        QVERIFY(shared.value("link_edited_at").isNull());
        QVERIFY(shared.value("link_edited_by_name").isNull());
        BackendFixture::sql("UPDATE public.planner_script_shares SET link_edited_at = '2026-01-02T03:04:05Z', "
                            "link_edited_by_name = 'Visitor' WHERE card_id = $1",
                            {card.toUtf8()});
        QCOMPARE(changeShare(owner, card, "PUT", R"({"access":"comment","isActive":true})").status, 200);
        QCOMPARE(changeShare(owner, card, "DELETE").status, 200);
        QCOMPARE(one("SELECT extract(epoch FROM link_edited_at)::bigint || ' ' || link_edited_by_name "
                     "FROM public.planner_script_shares WHERE card_id = $1",
                     {card.toUtf8()}),
                 QStringLiteral("1767323045 Visitor"));
    }
};

QTEST_GUILESS_MAIN(TestShareLinks)
#include "tst_sharelinks.moc"
