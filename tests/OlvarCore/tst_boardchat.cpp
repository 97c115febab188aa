/*
 * Checks how a board chat message is read from a database row, written back, and questioned
 * through its computed members. The decoding rows each edit one column of a complete row and say
 * whether the result still decodes. The encoding test goes the other way with a full and a bare
 * message. Approval status values and the identity of reaction groups are tested on their own.
 */
#include "OlvarCore/Model/PlannerBoardChatMessage.h"

#include "RecordTestSupport.h"

#include <QTest>

using namespace RecordTest;

namespace {
// A row with each column of the message filled in. The encoding test also takes its keys as the
// full set a message may write, so a new column has to be added here too.
const QJsonObject &messageRow()
{
    static const QJsonObject row
        = object("{'id': 'm1', 'board_id': 'b1', 'organization_id': 'o1', 'user_id': 'u1', 'body_text': 'Ship it?',"
                 "'message_type': 'approval_request', 'related_card_id': 'c1', 'parent_message_id': 'm0',"
                 "'approval_status': 'approved', 'approval_resolver_id': 'u2', 'approval_resolved_at': 't2',"
                 "'approval_note': 'ok', 'edited_at': 't1', 'deleted_at': 't3', 'pinned_at': 't4',"
                 "'pinned_by_user_id': 'u3', 'created_at': 't0'}");
    return row;
}

// A message with its optional fields empty, so that a test can set one and see what depends on it.
PlannerBoardChatMessage bareMessage(const QString &type)
{
    return PlannerBoardChatMessage("m1", "b1", std::nullopt, "u1", "hi", type, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt, "t0");
}
} // namespace

class TestBoardChat : public QObject
{
    Q_OBJECT

private slots:
    void decoding_data()
    {
        addEditColumns();
        // Sets the id to the value it already has, so this row tests the unedited message.
        QTest::newRow("complete") << "id" << QJsonValue("m1") << true;
        QTest::newRow("extra column") << "reactions_count" << QJsonValue(3) << true;
        QTest::newRow("missing created_at") << "created_at" << missing << false;
        QTest::newRow("null body_text") << "body_text" << QJsonValue() << false;
        QTest::newRow("missing organization") << "organization_id" << missing << true;
        // Null and a missing key both mean no status. The status is a closed set, though: other
        // text, or other letter case, fails the whole message.
        QTest::newRow("null status") << "approval_status" << QJsonValue() << true;
        QTest::newRow("missing status") << "approval_status" << missing << true;
        QTest::newRow("status in other case") << "approval_status" << QJsonValue("Approved") << false;
        QTest::newRow("unknown status") << "approval_status" << QJsonValue("waiting") << false;
        // Unlike the status, the message type is open text, so a type this code does not know
        // still decodes.
        QTest::newRow("custom message type") << "message_type" << QJsonValue("system") << true;
        QTest::newRow("number for text") << "approval_note" << QJsonValue(1) << false;
    }
    void decoding() { verifyEdit<PlannerBoardChatMessage>(messageRow()); }

    void encoding()
    {
        // The extra column is accepted on reading and dropped on writing, which is why the keys
        // below equal those of the unedited row.
        const auto full = Json::decodeValue<PlannerBoardChatMessage>(edited(messageRow(), "reactions_count", 3));
        QCOMPARE(full.approvalStatus, ChatApprovalStatus::Approved);
        QCOMPARE(keys(encoded(full)), keys(messageRow()));
        QCOMPARE(Json::decodeValue<PlannerBoardChatMessage>(encoded(full)), full);
        // Equal messages must hash alike, or lookups in a QHash or QSet would miss them.
        QCOMPARE(qHash(Json::decodeValue<PlannerBoardChatMessage>(encoded(full))), qHash(full));

        QCOMPARE(keys(encoded(bareMessage("text"))),
                 keySet({"id", "board_id", "user_id", "body_text", "message_type", "created_at"}));
    }

    void computedMembersLookAtOneFieldEach()
    {
        PlannerBoardChatMessage m = bareMessage("approval_request");
        QVERIFY(m.isApproval());
        QVERIFY(m.isRoot());
        QVERIFY(!m.isPinned());
        QVERIFY(!m.isEdited());

        m = bareMessage("text");
        // Being an approval depends on the message type alone, compared with exact case: a status
        // on a text message does not make it one.
        m.approvalStatus = ChatApprovalStatus::Pending;
        QVERIFY(!m.isApproval());
        QVERIFY(!bareMessage("Approval_Request").isApproval());

        m.parentMessageId = QString(); // present though empty: a reply
        QVERIFY(!m.isRoot());
        m.editedAt = QString();
        QVERIFY(m.isEdited());
        // Knowing who pinned a message is not enough. Only pinnedAt decides, and a deletion time
        // does not cancel the pin.
        m.pinnedByUserId = QString("u2");
        QVERIFY(!m.isPinned());
        m.deletedAt = QString("t9");
        m.pinnedAt = QString("t8");
        QVERIFY(m.isPinned());
    }

    void approvalStatusRawValues()
    {
        QCOMPARE(fromRaw<ChatApprovalStatus>(u"pending"), ChatApprovalStatus::Pending);
        QCOMPARE(fromRaw<ChatApprovalStatus>(u"rejected"), ChatApprovalStatus::Rejected);
        // Raw values match by exact case, and anything else gives nullopt instead of a default.
        QCOMPARE(fromRaw<ChatApprovalStatus>(u"Pending"), std::nullopt);
        QCOMPARE(toRaw(ChatApprovalStatus::Approved), "approved");
    }

    void reactionGroupsCompareEveryField()
    {
        QVERIFY(ChatReactionGroup("👍", 2, true) != ChatReactionGroup("👍", 2, false));
        QCOMPARE(ChatReactionGroup("👍", 2, true), ChatReactionGroup("👍", 2, true));
        // The id leaves out the count and the flag, so a group keeps its identity while these
        // change, although equality compares them.
        QCOMPARE(ChatReactionGroup("👍", 2, true).id(), ChatReactionGroup("👍", 5, false).id());
    }
};

QTEST_GUILESS_MAIN(TestBoardChat)
#include "tst_boardchat.moc"
