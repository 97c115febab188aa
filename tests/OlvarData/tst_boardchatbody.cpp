// The chat's pure parts: the rich-text body built from a text and its mentions, the row a send
// inserts, reaction grouping and toggling, and the sentences of refused approval decisions.

#include "OlvarData/BoardChat/ChatMessageBody.h"
#include "OlvarData/BoardChat/ChatReactions.h"
#include "OlvarData/BoardChat/ChatRepository.h"
#include "OlvarData/BoardChat/ChatStore.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// A compact picture of the children: "t:<text>" for text nodes, "m:<userId or everyone>" for mentions.
QStringList shape(const QJsonArray &children)
{
    QStringList parts;
    for (const QJsonValue &node : children) {
        const QJsonObject object = node.toObject();
        if (object.value("type").toString() == QLatin1String("mention")) {
            const QJsonObject target = object.value("target").toObject();
            parts.append(QStringLiteral("m:")
                         + (target.value("kind").toString() == QLatin1String("everyone") ? QStringLiteral("everyone")
                                                                                           : target.value("userId").toString()));
        } else {
            parts.append(QStringLiteral("t:") + object.value("text").toString());
        }
    }
    return parts;
}

} // namespace

class BoardChatBodyTest : public QObject
{
    Q_OBJECT

private slots:
    void children_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<ChatMention>>("mentions");
        QTest::addColumn<QStringList>("expected");

        const ChatMention design = ChatMention::user("m1", "Design");
        const ChatMention lead = ChatMention::user("m2", "Design Lead");
        const QList<ChatMention> both{design, lead, ChatMention::everyone()};

        QTest::newRow("no mentions keep every @ as text") << "Hi @Design" << QList<ChatMention>() << QStringList{"t:Hi @Design"};
        QTest::newRow("empty text with a mention") << "" << QList<ChatMention>{design} << QStringList{"t:"};
        QTest::newRow("worked example")
            << "Hi @Design Lead and @everyone!" << both
            << QStringList{"t:Hi ", "m:m2", "t: and ", "m:everyone", "t:!"};
        QTest::newRow("longest token wins") << "@Design Lead" << both << QStringList{"m:m2"};
        QTest::newRow("token inside a longer word") << "@Design Leads" << both << QStringList{"m:m2", "t:s"};
        QTest::newRow("no word boundary needed") << "ask@Design" << both << QStringList{"t:ask", "m:m1"};
        QTest::newRow("case counts") << "@design" << both << QStringList{"t:@design"};
        QTest::newRow("line break stays in the text") << "one\ntwo @Design" << both << QStringList{"t:one\ntwo ", "m:m1"};
        QTest::newRow("deleted token makes no node") << "nobody here" << both << QStringList{"t:nobody here"};
        // "José" typed with a combining accent still names the member whose label is precomposed.
        QTest::newRow("canonically equal characters match")
            << QString::fromUtf8("hey @Jose\xCC\x81!") << QList<ChatMention>{ChatMention::user("m3", QString::fromUtf8("Jos\xC3\xA9"))}
            << QStringList{"t:hey ", "m:m3", "t:!"};
        // A token is matched on whole characters: an accent on its last letter makes another name.
        QTest::newRow("a combining mark after the token breaks the match")
            << QString::fromUtf8("@Jo\xCC\x81") << QList<ChatMention>{ChatMention::user("m4", "Jo")}
            << QStringList{QString::fromUtf8("t:@Jo\xCC\x81")};
    }

    void children()
    {
        QFETCH(QString, text);
        QFETCH(QList<ChatMention>, mentions);
        QFETCH(QStringList, expected);
        QCOMPARE(shape(ChatMessageBody::children(text, mentions)), expected);
    }

    void mentionNodesCarryTheirTarget()
    {
        const QJsonArray body = ChatMessageBody::document("@Ana @everyone",
                                                          {ChatMention::user("u1", "Ana"), ChatMention::everyone()});
        QCOMPARE(body.size(), 1);
        const QJsonObject paragraph = body.first().toObject();
        QCOMPARE(paragraph.value("type").toString(), QStringLiteral("paragraph"));
        const QJsonArray children = paragraph.value("children").toArray();
        const QJsonObject user = children.at(0).toObject();
        QCOMPARE(user.value("target").toObject(),
                 (QJsonObject{{"kind", "user"}, {"userId", "u1"}, {"label", "Ana"}}));
        QCOMPARE(user.value("children").toArray(), (QJsonArray{QJsonObject{{"text", ""}}}));
        QVERIFY(!children.at(1).toObject().contains("type")); // the blank between is a text node
        QCOMPARE(children.at(2).toObject().value("target").toObject(),
                 (QJsonObject{{"kind", "everyone"}, {"label", "everyone"}}));
    }

    void messageRowKeys()
    {
        const QJsonObject plain = ChatRepository::messageRow("b1", std::nullopt, "u1", "hi", {}, std::nullopt,
                                                             std::nullopt, false);
        QVERIFY(plain.value("organization_id").isNull());
        QVERIFY(plain.contains("organization_id"));
        QVERIFY(!plain.contains("parent_message_id"));
        QVERIFY(!plain.contains("related_card_id"));
        QVERIFY(!plain.contains("approval_status"));
        QCOMPARE(plain.value("message_type").toString(), QStringLiteral("text"));
        QCOMPARE(plain.value("body_text").toString(), QStringLiteral("hi"));

        const QJsonObject approval = ChatRepository::messageRow("b1", QString("o1"), "u1", "", {}, QString("p1"),
                                                                QString("c1"), true);
        QCOMPARE(approval.value("message_type").toString(), QStringLiteral("approval_request"));
        QCOMPARE(approval.value("approval_status").toString(), QStringLiteral("pending"));
        QCOMPARE(approval.value("parent_message_id").toString(), QStringLiteral("p1"));
        QCOMPARE(approval.value("related_card_id").toString(), QStringLiteral("c1"));
    }

    void resolveParamsLeaveOutAMissingNote()
    {
        QCOMPARE(ResolveApprovalParams({"m1", ChatApprovalStatus::Approved, std::nullopt}).toJson().keys(),
                 (QStringList{"p_message_id", "p_status"}));
        QCOMPARE(ResolveApprovalParams({"m1", ChatApprovalStatus::Rejected, QString("no")}).toJson(),
                 (QJsonObject{{"p_message_id", "m1"}, {"p_status", "rejected"}, {"p_note", "no"}}));
    }

    void reactionsGroupByMessageAndEmoji()
    {
        const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D");
        const QString party = QString::fromUtf8("\xF0\x9F\x8E\x89");
        const QString heart = QString::fromUtf8("\xE2\x9D\xA4");
        const ChatReactionMap groups = ChatReactions::grouped(
            {{"m1", "u1", thumbs}, {"m1", "me", thumbs}, {"m1", "u2", party}, {"m2", "u1", heart}}, "me");
        QCOMPARE(groups.value("m1"), (QList<ChatReactionGroup>{{party, 1, false}, {thumbs, 2, true}}));
        QCOMPARE(groups.value("m2"), (QList<ChatReactionGroup>{{heart, 1, false}}));
        QVERIFY(!groups.contains("m3"));
    }

    void toggling()
    {
        const QList<ChatReactionGroup> start{{"b", 1, false}, {"d", 1, true}};
        ChatReactions::Toggle added = ChatReactions::toggled(start, "a");
        QCOMPARE(added.groups, (QList<ChatReactionGroup>{{"a", 1, true}, {"b", 1, false}, {"d", 1, true}}));
        QVERIFY(!added.removal);
        ChatReactions::Toggle joined = ChatReactions::toggled(start, "b");
        QCOMPARE(joined.groups, (QList<ChatReactionGroup>{{"b", 2, true}, {"d", 1, true}}));
        ChatReactions::Toggle taken = ChatReactions::toggled(start, "d");
        QCOMPARE(taken.groups, (QList<ChatReactionGroup>{{"b", 1, false}}));
        QVERIFY(taken.removal);
        QVERIFY(ChatReactions::toggled({{"x", 1, true}}, "x").groups.isEmpty());
    }

    void approvalFailures_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("own, any case") << "42501: You cannot resolve YOUR OWN request" << "You can't approve your own request.";
        QTest::newRow("member") << "only workspace members can resolve this request"
                                << "Only workspace members can resolve this.";
        QTest::newRow("other") << "timed out" << "Couldn't update the approval.";
    }

    void approvalFailures()
    {
        QFETCH(QString, description);
        QFETCH(QString, sentence);
        QCOMPARE(ChatStore::approvalFailureText(description), sentence);
    }
};

QTEST_GUILESS_MAIN(BoardChatBodyTest)
#include "tst_boardchatbody.moc"
